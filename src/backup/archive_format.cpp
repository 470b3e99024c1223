/*
 * Checks backup archive member paths. A path is first checked whole, for its length, colons,
 * backslashes and control or malformed bytes. It is then split at each "/" and every component is
 * checked for length, dot names, trailing characters, forbidden characters and device-name stems.
 * A managed path must also start with the assets or reports prefix.
 */
#include "backup/archive_format.hpp"

#include <array>

#include "core/unicode_text.hpp"

namespace tavrel::backup {

namespace {

// Colons, backslashes and control characters are refused for the whole path before splitting, and
// "/" is the separator.
constexpr std::string_view kForbiddenInComponent = "<>\"|?*";

// Device names of Windows, refused as the stem of any component whatever its extension.
constexpr std::array<std::string_view, 30> kDeviceNames{
    "CON",  "PRN",  "AUX",  "NUL",  "CONIN$", "CONOUT$", "COM1", "COM2", "COM3", "COM4",
    "COM5", "COM6", "COM7", "COM8", "COM9",   "LPT1",    "LPT2", "LPT3", "LPT4", "LPT5",
    "LPT6", "LPT7", "LPT8", "LPT9", "COM¹",   "COM²",    "COM³", "LPT¹", "LPT²", "LPT³"};

bool is_device_name(std::string_view component) {
  // The stem ends at the first full stop, so "nul.txt" and "con.tar.gz" are refused as NUL and
  // CON.
  const std::string_view stem = component.substr(0, component.find('.'));
  const std::string upper = core::full_uppercase(stem);
  for (std::string_view name : kDeviceNames) {
    if (upper == name) return true;
  }
  return false;
}

bool valid_component(std::string_view component) {
  // Empty components come from a leading, trailing or doubled slash: "/a", "a/" and "a//b" are all
  // refused.
  if (component.empty() || component.size() > kMaxComponentBytes) return false;
  if (component == "." || component == "..") return false;
  if (component.back() == ' ' || component.back() == '.') return false;
  if (component.find_first_of(kForbiddenInComponent) != std::string_view::npos) return false;
  return !is_device_name(component);
}

}  // namespace

Result<void, BackupError> validate_archive_path(std::string_view path) {
  if (path.empty() || path.size() > kMaxPathBytes) return fail(BackupError::Invalid);
  if (path.find_first_of(":\\") != std::string_view::npos) return fail(BackupError::Invalid);
  // Also refuses bytes that are not well-formed UTF-8.
  if (core::has_control_character(path)) return fail(BackupError::Invalid);
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    // With no further slash, npos takes the rest of the path. For example, "assets/logo.png"
    // yields "assets", then "logo.png".
    const std::string_view component = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!valid_component(component)) return fail(BackupError::Invalid);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return {};
}

Result<void, BackupError> validate_managed_path(std::string_view path) {
  if (auto valid = validate_archive_path(path); !valid) return valid;
  // The prefixes include the slash, so "assetsX/a" is refused. "assets/" alone has already failed,
  // on its empty last component.
  if (!path.starts_with(kAssetsPrefix) && !path.starts_with(kReportsPrefix)) return fail(BackupError::Invalid);
  return {};
}

}  // namespace tavrel::backup
