#include "files/file_errors.hpp"

#include <cerrno>

namespace tavrel::files {

std::string map_file_error(int error, FileDirection direction) {
  switch (error) {
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:  // a lease or lock held by another process (EWOULDBLOCK is the same value)
      return kFileInUse;
    case ENOENT:
    case ENOTDIR:
      return kFileNotFound;
    case EACCES:
    case EPERM:
      return kFilePermissionDenied;
    case EEXIST:
      return kFileExists;
    case EINVAL:
      return kInvalidPath;
    default:
      return direction == FileDirection::Read ? kFileReadError : kFileWriteError;
  }
}

}  // namespace tavrel::files
