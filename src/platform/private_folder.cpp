/*
 * Makes the configuration folder's parents, creates the folder itself with mode 0700 if needed,
 * and opens it without following a link, checking its kind and owner before clearing group and
 * other bits.
 */
#include "platform/private_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tavrel::platform {

Result<FileDescriptor, int> open_private_folder(const std::filesystem::path& folder) {
  if (folder.empty() || !folder.is_absolute()) return fail(EINVAL);
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (ec) return fail(ec.value());
  // An existing folder is accepted here and vetted through the descriptor below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno);
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return fail(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
  if (st.st_uid != ::geteuid()) return fail(EPERM);
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return fail(errno);
  return fd;
}

}  // namespace tavrel::platform
