#include "platform/private_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "core/os_error.hpp"
#include "platform/marker_file.hpp"

namespace tavrel::platform {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr mode_t kGroupAndOther = 077;

Failure<std::string> path_failure(const std::string& what, const fs::path& path, int error) {
  return fail(what + " " + path.string() + ": " + os_error_text(error));
}

bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

// Gives an open entry `mode` exactly unless it has it already.
int set_mode(int fd, mode_t mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if ((st.st_mode & 07777) == mode) return 0;
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// What the marker file holds.
constexpr std::string_view kPassMarkerText = "private modes: the whole folder was tightened\n";

// Whether every folder and file directly in `root` (of its file system) is closed to group and
// others. Any entry that cannot be read counts as loose: the whole walk then looks at it.
bool top_level_is_private(int root_fd, dev_t device) {
  const int dir_fd = ::openat(root_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return false;
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return false;
  }
  bool private_entries = true;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      private_entries = false;
      break;
    }
    if (S_ISDIR(st.st_mode) && st.st_dev != device) continue;  // another file system: left alone
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    if ((st.st_mode & kGroupAndOther) != 0) {
      private_entries = false;
      break;
    }
    errno = 0;
  }
  if (errno != 0) private_entries = false;
  ::closedir(dir);
  return private_entries;
}

// Replaces whatever stands at the marker's name by a new marker file, 0600.
int write_pass_marker(int root_fd) {
  if (::unlinkat(root_fd, kPrivateModesMarkerName, 0) != 0 && errno != ENOENT) {
    // An (empty) folder in its place goes too; anything else stays and is named.
    if (errno != EISDIR || ::unlinkat(root_fd, kPrivateModesMarkerName, AT_REMOVEDIR) != 0) return errno;
  }
  return write_marker_file(root_fd, kPrivateModesMarkerName, kPassMarkerText);
}

}  // namespace

Status create_private_folder(const fs::path& folder) {
  if (folder.empty() || has_nul(folder)) return fail(os_error_text(EINVAL));
  // Every missing folder on the way is made here too, and private: a first file that needs
  // "assets/documents/<id>" leaves no "assets" or "documents" with the umask's modes.
  fs::path reached;
  for (const fs::path& part : folder) {
    reached /= part;
    if (part.empty()) continue;
    struct stat st {};
    if (::stat(reached.c_str(), &st) == 0) continue;  // an existing folder is left as it is
    if (errno != ENOENT) return fail(os_error_text(errno));
    if (::mkdir(reached.c_str(), kFolderMode) != 0) {
      if (errno == EEXIST) continue;
      return fail(os_error_text(errno));
    }
    // Made here: the umask may have narrowed the owner's own bits.
    const int fd = ::open(reached.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(os_error_text(errno));
    const int changed = set_mode(fd, kFolderMode);
    ::close(fd);
    if (changed != 0) return fail(os_error_text(changed));
  }
  return {};
}

Status create_private_file(const fs::path& file) {
  if (file.empty() || has_nul(file)) return fail(os_error_text(EINVAL));
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    if (errno == EEXIST) return {};
    return fail(os_error_text(errno));
  }
  const int changed = set_mode(fd, kFileMode);
  ::close(fd);
  if (changed != 0) return fail(os_error_text(changed));
  return {};
}

Status tighten_private_tree(const fs::path& root) {
  if (root.empty() || has_nul(root)) return fail(os_error_text(EINVAL));
  // The root itself may be a link to a folder of its user's choosing; nothing under it is followed.
  struct stat root_stat {};
  if (::stat(root.c_str(), &root_stat) != 0) return path_failure("Unable to read", root, errno);
  if (!S_ISDIR(root_stat.st_mode)) return path_failure("Unable to make private", root, ENOTDIR);

  const auto tighten = [](const fs::path& path, const struct stat& st, int flags) -> Status {
    if ((st.st_mode & kGroupAndOther) == 0) return {};
    const mode_t mode = st.st_mode & 07700;
    int changed = ::fchmodat(AT_FDCWD, path.c_str(), mode, flags);
    // Without the system's no-follow form: the entry was just seen not to be a link.
    if (changed != 0 && errno == EOPNOTSUPP) changed = ::fchmodat(AT_FDCWD, path.c_str(), mode, 0);
    if (changed != 0 && errno != ENOENT) return path_failure("Unable to make private", path, errno);
    return {};
  };
  if (auto done = tighten(root, root_stat, 0); !done) return done;

  std::error_code error;
  fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
  if (error) return fail("Unable to read " + root.string() + ": " + error.message());
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) return fail("Unable to read " + root.string() + ": " + error.message());
    const fs::path& path = walk->path();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return path_failure("Unable to read", path, errno);
    }
    if (S_ISDIR(st.st_mode) && st.st_dev != root_stat.st_dev) {
      walk.disable_recursion_pending();
      continue;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;  // links, sockets, pipes: left alone
    if (auto done = tighten(path, st, AT_SYMLINK_NOFOLLOW); !done) return done;
  }
  if (error) return fail("Unable to read " + root.string() + ": " + error.message());
  return {};
}

Status keep_private_tree(const fs::path& root) {
  if (root.empty() || has_nul(root)) return fail(os_error_text(EINVAL));
  const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return path_failure("Unable to read", root, errno);
  struct stat root_stat {};
  bool trusted = false;
  if (::fstat(root_fd, &root_stat) == 0 && (root_stat.st_mode & kGroupAndOther) == 0) {
    trusted = has_marker_file(root_fd, kPrivateModesMarkerName, kPassMarkerText, MarkerOwnership::PrivateToUser) &&
              top_level_is_private(root_fd, root_stat.st_dev);
  }
  if (trusted) {
    ::close(root_fd);
    return {};
  }
  if (auto tightened = tighten_private_tree(root); !tightened) {
    ::close(root_fd);
    return tightened;
  }
  const int written = write_pass_marker(root_fd);
  ::close(root_fd);
  if (written != 0) return path_failure("Unable to write", root / kPrivateModesMarkerName, written);
  return {};
}

Status remove_if_not_writable(const fs::path& file, LeftContent content) {
  if (file.empty() || has_nul(file)) return fail(os_error_text(EINVAL));
  const int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  const int open_error = errno;
  if (open_error == ENOENT) return {};
  // Only a refusal of the file itself makes it go; any other failure is reported.
  if (open_error != EACCES && open_error != EPERM && open_error != ELOOP) {
    return path_failure("Unable to open", file, open_error);
  }
  if (content == LeftContent::Data) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return errno == ENOENT ? Status{} : path_failure("Unable to read", file, errno);
    if (S_ISREG(st.st_mode) && st.st_size > 0) return path_failure("Unable to open", file, open_error);
  }
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return path_failure("Unable to remove", file, errno);
  return {};
}

}  // namespace tavrel::platform
