/*
 * Moves ownership through release, which leaves -1 behind; reset therefore closes a descriptor at
 * most once.
 */
#include "platform/file_descriptor.hpp"

#include <unistd.h>

namespace tavrel::platform {

// The self-check keeps reset from closing the very descriptor about to be taken over.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int FileDescriptor::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void FileDescriptor::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tavrel::platform
