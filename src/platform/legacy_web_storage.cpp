#include "platform/legacy_web_storage.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_descriptor.hpp"
#include "platform/marker_file.hpp"

namespace tavrel::platform {

namespace {

constexpr const char* kUnsafePath = "Legacy storage cleanup refused an unsafe path.";
constexpr std::string_view kMarkerName = "legacy-auth-local-storage-purged-v1";
constexpr std::string_view kMarkerText = "tavrel-local-storage-purge-v1-complete\n";
static_assert(kMarkerText.size() == 39);
constexpr const char* kProfileChain[] = {"EBWebView", "Default", "Local Storage"};

Failure<std::string> refuse() { return fail(std::string(kUnsafePath)); }

Failure<std::string> os_error(int error) { return fail(std::generic_category().message(error)); }

enum class EntryKind { Directory, File };

struct EntryMetadata {
  EntryKind kind = EntryKind::File;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
};

// Reads an entry without following links. Empty when the entry does not exist; a refusal for a
// symbolic link, a mount point or an entry on another file system than the root (`root_device`).
Result<std::optional<EntryMetadata>> storage_entry_metadata(int dir_fd, const char* name,
                                                            std::optional<dev_t> root_device) {
  struct statx info {};
  if (::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE, &info) != 0) {
    if (errno == ENOENT) return std::optional<EntryMetadata>();
    return os_error(errno);
  }
  if (S_ISLNK(info.stx_mode)) return refuse();
  if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return refuse();
  }
  const dev_t device = makedev(info.stx_dev_major, info.stx_dev_minor);
  if (root_device && device != *root_device) return refuse();
  EntryMetadata meta;
  meta.kind = S_ISDIR(info.stx_mode) ? EntryKind::Directory : EntryKind::File;
  meta.device = device;
  meta.inode = info.stx_ino;
  meta.size = static_cast<off_t>(info.stx_size);
  return std::optional<EntryMetadata>(meta);
}

// True when `path` equals `root` or lies below it, compared component by component.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Resolves `path` to its canonical form and checks that it lies inside the canonical root.
Status check_contained(const std::filesystem::path& path, const std::filesystem::path& canonical_root) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    if (errno == ENOENT) return refuse();
    return os_error(errno);
  }
  if (!is_within(std::filesystem::path(resolved), canonical_root)) return refuse();
  return {};
}

// Opens a directory entry of `dir_fd` without following a link and checks that it is still the
// entry whose metadata was read (nothing was swapped in between).
Result<FileDescriptor> open_directory(int dir_fd, const char* name, const EntryMetadata& expected) {
  FileDescriptor fd(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) return refuse();
    return os_error(errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return os_error(errno);
  if (info.st_dev != expected.device || info.st_ino != expected.inode) return refuse();
  return fd;
}

// The names in a directory, in listing order, without "." and "..".
Result<std::vector<std::string>> list_directory(int dir_fd) {
  const int copy = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return os_error(errno);
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    const int error = errno;
    ::close(copy);
    return os_error(error);
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return os_error(error);
  return names;
}

// A walk over one entry of an open directory. `path` is the entry's full path (for the
// containment check); `dir_fd` is its parent.
struct TreeWalk {
  std::filesystem::path canonical_root;
  dev_t root_device = 0;

  // Checks the whole tree below and including the entry before anything is removed.
  Status inspect(int dir_fd, const std::string& name, const std::filesystem::path& path) const {
    auto meta = storage_entry_metadata(dir_fd, name.c_str(), root_device);
    if (!meta) return fail(meta.error());
    if (!meta.value()) return refuse();  // the tree changed under the check
    if (auto contained = check_contained(path, canonical_root); !contained) return contained;
    if (meta.value()->kind == EntryKind::File) return {};

    auto fd = open_directory(dir_fd, name.c_str(), *meta.value());
    if (!fd) return fail(fd.error());
    auto names = list_directory(fd->get());
    if (!names) return fail(names.error());
    for (const std::string& child : *names) {
      if (auto checked = inspect(fd->get(), child, path / child); !checked) return checked;
    }
    return {};
  }

  // Removes the entry and everything below it, depth first.
  Status remove(int dir_fd, const std::string& name, const std::filesystem::path& path) const {
    auto meta = storage_entry_metadata(dir_fd, name.c_str(), root_device);
    if (!meta) return fail(meta.error());
    if (!meta.value()) return {};
    if (auto contained = check_contained(path, canonical_root); !contained) return contained;

    if (meta.value()->kind == EntryKind::File) {
      if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) return os_error(errno);
      return {};
    }
    {
      auto fd = open_directory(dir_fd, name.c_str(), *meta.value());
      if (!fd) return fail(fd.error());
      auto names = list_directory(fd->get());
      if (!names) return fail(names.error());
      for (const std::string& child : *names) {
        if (auto removed = remove(fd->get(), child, path / child); !removed) return removed;
      }
    }
    if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return os_error(errno);
    return {};
  }
};

}  // namespace

Status purge_legacy_web_storage(const std::filesystem::path& local_data_dir) {
  if (!local_data_dir.is_absolute()) return refuse();
  if (local_data_dir.native().find('\0') != std::string::npos) return refuse();

  // The root: created when absent, refused when it is anything but a real directory.
  auto root_meta = storage_entry_metadata(AT_FDCWD, local_data_dir.c_str(), std::nullopt);
  if (!root_meta) return fail(root_meta.error());
  if (!root_meta.value()) {
    std::error_code error;
    std::filesystem::create_directories(local_data_dir, error);
    if (error) return fail(error.message());
  } else if (root_meta.value()->kind != EntryKind::Directory) {
    return refuse();
  }

  char resolved[PATH_MAX];
  if (::realpath(local_data_dir.c_str(), resolved) == nullptr) return os_error(errno);
  const std::filesystem::path canonical_root(resolved);

  FileDescriptor root_fd(::open(canonical_root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root_fd.get() < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return refuse();
    return os_error(errno);
  }
  struct stat root_info {};
  if (::fstat(root_fd.get(), &root_info) != 0) return os_error(errno);
  const dev_t root_device = root_info.st_dev;

  // The completion marker: a valid one means there is nothing to do.
  const std::string marker(kMarkerName);
  auto marker_meta = storage_entry_metadata(root_fd.get(), marker.c_str(), root_device);
  if (!marker_meta) return fail(marker_meta.error());
  if (marker_meta.value()) {
    if (marker_meta.value()->kind == EntryKind::Directory) return refuse();
    if (has_marker_file(root_fd.get(), marker.c_str(), kMarkerText, MarkerOwnership::AnyOwnerAndMode)) return {};
    if (::unlinkat(root_fd.get(), marker.c_str(), 0) != 0) return os_error(errno);
  }

  // Down the profile chain, one real directory at a time.
  const TreeWalk walk{canonical_root, root_device};
  std::vector<FileDescriptor> chain;
  int parent = root_fd.get();
  std::filesystem::path path = canonical_root;
  bool reached_storage = false;
  for (std::size_t level = 0; level < std::size(kProfileChain); ++level) {
    const char* name = kProfileChain[level];
    auto meta = storage_entry_metadata(parent, name, root_device);
    if (!meta) return fail(meta.error());
    if (!meta.value()) break;
    if (meta.value()->kind != EntryKind::Directory) return refuse();
    path /= name;
    if (level + 1 == std::size(kProfileChain)) {
      reached_storage = true;
      break;
    }
    auto fd = open_directory(parent, name, *meta.value());
    if (!fd) return fail(fd.error());
    chain.push_back(std::move(*fd));
    parent = chain.back().get();
  }

  if (reached_storage) {
    const std::string name = kProfileChain[std::size(kProfileChain) - 1];
    if (auto inspected = walk.inspect(parent, name, path); !inspected) return inspected;
    if (auto removed = walk.remove(parent, name, path); !removed) return removed;
  }

  // Nothing may be left at the local storage's place, whatever it is.
  const std::filesystem::path storage = canonical_root / "EBWebView" / "Default" / "Local Storage";
  struct stat left {};
  if (::lstat(storage.c_str(), &left) == 0) return refuse();
  if (errno != ENOENT && errno != ENOTDIR) return os_error(errno);

  // The marker, made new and flushed (with its folder) to the disk.
  if (const int written = write_marker_file(root_fd.get(), marker.c_str(), kMarkerText); written != 0) {
    return os_error(written);
  }
  return {};
}

}  // namespace tavrel::platform
