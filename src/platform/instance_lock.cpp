#include "platform/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/os_error.hpp"

namespace tavrel::platform {

namespace {

constexpr mode_t kLockFileMode = 0600;  // private, as everything in the data directory

}  // namespace

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::shared_ptr<InstanceLock>> acquire_instance_lock(const std::filesystem::path& lock_path) {
  if (lock_path.native().find('\0') != std::string::npos) return fail(os_error_text(EINVAL));
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kLockFileMode);
  if (fd < 0) return fail(os_error_text(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lock_error = errno;
    ::close(fd);
    return fail(os_error_text(lock_error));
  }
  // Exactly 0600 whatever the umask it was made under (the file is never written: only its mode).
  struct stat st {};
  if (::fstat(fd, &st) != 0 || ((st.st_mode & 07777) != kLockFileMode && ::fchmod(fd, kLockFileMode) != 0)) {
    const int mode_error = errno;
    ::close(fd);
    return fail(os_error_text(mode_error));
  }
  return std::make_shared<InstanceLock>(fd);
}

}  // namespace tavrel::platform
