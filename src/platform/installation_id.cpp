/*
 * Loads the installation identifier from the configuration folder, creating it first only when
 * fstatat finds no entry of that name. The folder comes from open_private_folder, and the file is
 * always read back through read_identifier relative to that folder's descriptor, so a file another
 * process created first is read the same way.
 */
#include "platform/installation_id.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/atomic_write.hpp"
#include "platform/private_folder.hpp"
#include "platform/random.hpp"

namespace tavrel::platform {

namespace {

constexpr std::size_t kUuidLength = 36;
// The file holds the UUID and one line feed; anything larger is not ours.
constexpr std::size_t kMaxFileSize = 64;

// Reads errno when called, so it must come straight after the failing call, before anything else
// can change errno.
std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

Result<std::string> read_identifier(int dir_fd) {
  FileDescriptor file(::openat(dir_fd, kInstallationIdFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return fail(system_error("Unable to open the installation identifier"));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(system_error("Unable to inspect the installation identifier"));
  // Refuses anything but a regular file owned by the effective user, with no group or other bits,
  // of at most 64 bytes; O_NOFOLLOW already refused a link, and O_NONBLOCK keeps a FIFO from
  // blocking the open.
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0 ||
      info.st_size > static_cast<off_t>(kMaxFileSize)) {
    return fail(std::string("The installation identifier file is not valid."));
  }
  // One byte beyond the cap, so a file that grew after fstat reads 65 bytes and fails the UUID
  // check instead of being cut to fit.
  char buffer[kMaxFileSize + 1];
  ssize_t total = 0;
  for (;;) {
    ssize_t count = ::read(file.get(), buffer + total, sizeof buffer - static_cast<std::size_t>(total));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return fail(system_error("Unable to read the installation identifier"));
    if (count == 0) break;
    total += count;
    if (static_cast<std::size_t>(total) == sizeof buffer) break;
  }
  std::string text(buffer, static_cast<std::size_t>(total));
  // Only one trailing line feed is dropped: 37 bytes become 36, but a CRLF ending keeps its
  // carriage return and fails.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!is_uuid_text(text)) return fail(std::string("The installation identifier file is not valid."));
  return text;
}

// Writes a new identifier atomically without ever replacing an existing file, so that a
// half-written identifier is never seen.
Status create_identifier(const std::filesystem::path& config_dir) {
  AtomicWriteOptions options;
  options.replace = ReplaceMode::NoReplace;
  options.mode = 0600;
  auto written = replace_file_atomically((config_dir / kInstallationIdFile).native(), new_uuid_v4() + "\n", options);
  // EEXIST means another process created the file after the fstatat probe; success is reported so
  // that file gets read.
  if (written || written.error() == EEXIST) return {};  // created meanwhile: read the one that exists
  return fail(std::string("Unable to store the installation identifier: ") + std::strerror(written.error()));
}

}  // namespace

bool is_uuid_text(const std::string& text) {
  if (text.size() != kUuidLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

Result<std::string> load_or_create_installation_id(const std::filesystem::path& config_dir) {
  auto dir = open_private_folder(config_dir);
  if (!dir) return fail(std::string("Unable to open the configuration folder: ") + std::strerror(dir.error()));

  struct stat info {};
  if (::fstatat(dir->get(), kInstallationIdFile, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return fail(system_error("Unable to inspect the installation identifier"));
    if (auto created = create_identifier(config_dir); !created) return fail(std::move(created).error());
  }
  return read_identifier(dir->get());
}

}  // namespace tavrel::platform
