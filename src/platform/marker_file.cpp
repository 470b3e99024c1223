/*
 * Checks for and writes marker files by name inside an already opened folder. has_marker_file
 * reports every problem, open and read failures included, as false; write_marker_file returns an
 * errno and removes a marker it made but could not finish.
 */
#include "platform/marker_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_descriptor.hpp"

namespace tavrel::platform {

namespace {
constexpr mode_t kMarkerMode = 0600;
}  // namespace

bool has_marker_file(int folder_fd, const char* name, std::string_view text, MarkerOwnership ownership) {
  FileDescriptor fd(::openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(text.size())) {
    return false;
  }
  if (ownership == MarkerOwnership::PrivateToUser &&
      (st.st_uid != ::geteuid() || (st.st_mode & 07777) != kMarkerMode)) {
    return false;
  }
  // One byte more than expected, so that a file grown meanwhile does not pass.
  std::string bytes(text.size() + 1, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done == text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

int write_marker_file(int folder_fd, const char* name, std::string_view text) {
  FileDescriptor fd(::openat(folder_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMarkerMode));
  if (!fd.valid()) return errno;
  int code = ::fchmod(fd.get(), kMarkerMode) == 0 ? 0 : errno;
  std::size_t done = 0;
  while (code == 0 && done < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write would never advance the loop, so it ends the loop as EIO.
    if (n <= 0) code = n < 0 ? errno : EIO;
    else done += static_cast<std::size_t>(n);
  }
  if (code == 0 && ::fsync(fd.get()) != 0) code = errno;
  // Releasing before closing catches close's own error, and the FileDescriptor cannot close the
  // descriptor a second time.
  if (code == 0 && ::close(fd.release()) != 0) code = errno;
  fd.reset();
  if (code == 0 && ::fsync(folder_fd) != 0) code = errno;
  // After a failure past the O_EXCL create, no partial marker is left, so a later
  // write_marker_file is not refused with EEXIST.
  if (code != 0) ::unlinkat(folder_fd, name, 0);
  return code;
}

}  // namespace tavrel::platform
