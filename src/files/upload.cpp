#include "files/upload.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <cerrno>

#include "core/unicode_text.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"

namespace tavrel::files {

namespace {

constexpr std::size_t kMaxReferenceBytes = 128;

constexpr std::array<std::string_view, 3> kImageExtensions = {"png", "jpg", "jpeg"};
constexpr std::array<std::string_view, 6> kDocumentExtensions = {"pdf", "png", "jpg", "jpeg", "doc", "docx"};

constexpr std::array<std::string_view, 22> kReservedDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool is_reference_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

CopiedUpload& CopiedUpload::operator=(CopiedUpload&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    kept_ = other.kept_;
    other.kept_ = true;
  }
  return *this;
}

void CopiedUpload::discard() noexcept {
  if (kept_) return;
  kept_ = true;
  (void)platform::remove_file(path_);  // a failure to delete is ignored
}

Status sanitize_file_reference(std::string_view value) {
  const auto refuse = [] { return Status(fail(std::string(kInvalidFileReference))); };
  if (value.empty() || value.size() > kMaxReferenceBytes) return refuse();
  for (const char c : value) {
    if (!is_reference_character(c)) return refuse();  // slashes, colons, blanks and non-ASCII included
  }
  if (value.back() == '.' || value.back() == ' ') return refuse();
  const std::string_view stem = value.substr(0, value.find('.'));
  const std::string upper_stem = ascii_upper(stem);
  for (const std::string_view reserved : kReservedDeviceNames) {
    if (upper_stem == reserved) return refuse();
  }
  if (value == "." || value == "..") return refuse();
  return {};
}

Result<std::string> validate_source_file(std::string_view path, UploadKind kind) {
  // The extension is judged from the text alone, so a refused format is reported even for a
  // file that does not exist.
  std::optional<std::string> extension;
  if (const auto split = platform::split_file_name(path)) {
    if (auto raw = platform::file_extension(split->name); raw && core::is_valid_utf8(*raw))
      extension = platform::ascii_lower(*raw);
  }
  bool allowed = false;
  if (extension && !extension->empty()) {
    if (kind == UploadKind::Images) {
      for (const std::string_view candidate : kImageExtensions) allowed = allowed || *extension == candidate;
    } else {
      for (const std::string_view candidate : kDocumentExtensions) allowed = allowed || *extension == candidate;
    }
  }
  if (!allowed) return fail(std::string(kFormatNotAllowed));

  if (platform::has_nul_byte(path)) return fail(std::string(kFileUnavailable));
  const std::string text(path);
  struct stat info {};
  if (::stat(text.c_str(), &info) != 0) return fail(std::string(kFileUnavailable));
  // Only a regular file passes: a folder, a FIFO or a device is refused like an oversized file.
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kMaxUploadBytes) {
    return fail(std::string(kFileInvalidOrTooLarge));
  }
  return *extension;
}

Result<CopiedUpload> copy_upload_file(std::string_view root, std::string_view source, std::string_view destination) {
  const auto refuse = [] { return Result<CopiedUpload>(fail(std::string(kUnableToSaveFile))); };
  if (platform::has_nul_byte(destination) || platform::has_nul_byte(source) || platform::has_nul_byte(root))
    return refuse();

  const auto split = platform::split_file_name(destination);
  if (!split || split->parent.empty()) return refuse();
  auto parent = platform::canonical_path(split->parent);
  if (!parent) return refuse();
  auto canonical_root = platform::canonical_path(root);
  if (!canonical_root) return refuse();
  if (!platform::is_same_or_inside(*parent, *canonical_root)) return refuse();

  // Exclusive creation: whatever already stands there is left untouched.
  auto target = platform::open_file(destination, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, platform::kPrivateFileMode);
  if (!target) return refuse();
  CopiedUpload copy{std::string(destination)};  // from here on any failure removes the new file
  if (::fchmod(target->get(), platform::kPrivateFileMode) != 0) return refuse();

  // The source's links are resolved once; the resolved file is then opened without following a
  // link swapped in since, and without blocking on a FIFO; only a regular file is read.
  auto resolved = platform::canonical_path(source);
  if (!resolved) return refuse();
  auto input = platform::open_file(*resolved, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (!input) return refuse();
  struct stat info {};
  if (::fstat(input->get(), &info) != 0 || !S_ISREG(info.st_mode)) return refuse();
  auto bytes = platform::read_up_to(input->get(), kMaxUploadBytes + 1);
  input->reset();
  if (!bytes || bytes->size() > kMaxUploadBytes) return refuse();  // read error or "upload size limit"

  if (!platform::write_all(target->get(), *bytes)) return refuse();
  if (!platform::sync_file(target->get())) return refuse();
  if (::close(target->release()) != 0) return refuse();
  (void)platform::sync_directory(*parent);
  return Result<CopiedUpload>(std::move(copy));
}

}  // namespace tavrel::files
