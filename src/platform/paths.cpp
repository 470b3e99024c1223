/*
 * Derives the application's per-user directories from the XDG base-directory variables, falling
 * back to fixed folders under the home directory, and appends kApplicationIdentifier to each.
 * Nothing is created or checked on disk here.
 */
#include "platform/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace tavrel::platform {

namespace {

Result<std::filesystem::path> home_directory() {
  // HOME wins only when absolute; otherwise the password entry of the real user id is used, also
  // only when absolute.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home);
  }
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return std::filesystem::path(entry->pw_dir);
  }
  return fail(std::string("Unable to resolve the home directory."));
}

// The XDG base directory named by `variable` (used only when it is an absolute path),
// else `fallback` under the home directory; then the application identifier.
Result<std::filesystem::path> xdg_directory(const char* variable, const char* fallback) {
  // A relative or empty value is ignored, so XDG_CONFIG_HOME=cfg falls back to the home
  // directory's .config.
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value) / kApplicationIdentifier;
  }
  auto home = home_directory();
  if (!home) return fail(home.error());
  return *home / fallback / kApplicationIdentifier;
}

}  // namespace

Result<std::filesystem::path> data_directory() { return xdg_directory("XDG_DATA_HOME", ".local/share"); }
Result<std::filesystem::path> local_data_directory() { return xdg_directory("XDG_STATE_HOME", ".local/state"); }
Result<std::filesystem::path> config_directory() { return xdg_directory("XDG_CONFIG_HOME", ".config"); }
Result<std::filesystem::path> cache_directory() { return xdg_directory("XDG_CACHE_HOME", ".cache"); }

Result<std::filesystem::path> absolute_path(const std::filesystem::path& path) {
  std::error_code error;
  // Resolves against the current working directory without reading the file system; links and ".."
  // components stay as written.
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return fail(error.message());
  return absolute;
}

}  // namespace tavrel::platform
