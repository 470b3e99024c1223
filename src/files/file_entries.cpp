/*
 * Thin POSIX wrappers that report failures as errno values: entry inspection with or without
 * following links, exclusive file creation, folder creation, reads and writes that retry on EINTR,
 * free-space queries and link-safe tree removal. Most of them first ask
 * platform::take_injected_fault and answer that error instead of calling the system. A missing
 * path is answered as a default EntryInfo, not as an error. The free-space answer can be forced
 * through a process-wide atomic override that ScopedAvailableBytes sets and clears.
 */
#include "files/file_entries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/file_system.hpp"

namespace tavrel::files {

namespace {

// Sockets, FIFOs and device files all fall under Other.
EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::RegularFile;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::SymbolicLink;
  return EntryKind::Other;
}

EntryInfo info_of(const struct stat& st) {
  // The device number is kept so callers can tell when an entry lies on another file system.
  return EntryInfo{kind_of(st.st_mode), st.st_dev, static_cast<std::uint64_t>(st.st_size)};
}

// `follow` chooses stat, which describes a link's target, over lstat, which describes the link
// itself.
Result<EntryInfo, int> stat_entry(std::string_view path, bool follow) {
  if (platform::has_nul(path)) return fail(EINVAL);
  if (const int error = platform::take_injected_fault(true); error != 0) return fail(error);
  const std::string text(path);
  struct stat st {};
  const int rc = follow ? ::stat(text.c_str(), &st) : ::lstat(text.c_str(), &st);
  if (rc != 0) {
    // ENOENT and ENOTDIR both mean nothing stands at the path, for example "file.txt/x", so a
    // default EntryInfo is answered instead of an error.
    if (errno == ENOENT || errno == ENOTDIR) return EntryInfo{};
    return fail(errno);
  }
  return info_of(st);
}

// All ones marks "no override", so forcing that exact value cannot be told apart from clearing the
// override.
constexpr std::uint64_t kNoOverride = ~std::uint64_t{0};
std::atomic<std::uint64_t> g_available_override{kNoOverride};

// Empties the folder open as `dir_fd` (which it takes over) without following links or leaving
// its file system. True when the folder is empty afterwards.
bool empty_directory(int dir_fd, dev_t device) {
  // fdopendir takes ownership of the descriptor only when it succeeds, so on failure it has to be
  // closed here.
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return false;
  }
  bool emptied = true;
  // All names are collected before any removal, so unlinking does not disturb the readdir walk.
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(dir)) {
    const std::string_view name(item->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  const int fd = ::dirfd(dir);
  for (const std::string& name : names) {
    struct stat st {};
    // The entry is examined without following links, so a link to a folder is unlinked as a link.
    // An entry that has vanished in the meantime (ENOENT) still counts as emptied.
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      emptied = emptied && errno == ENOENT;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (st.st_dev != device) {
        emptied = false;  // a mount point: never entered, never removed
        continue;
      }
      // O_NOFOLLOW and O_DIRECTORY make the open fail if the entry was swapped for a link after
      // fstatat. The short-circuit removes the child folder only once its recursive emptying has
      // succeeded.
      const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0 || !empty_directory(child, device) || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) {
        emptied = false;
      }
    } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
      emptied = false;
    }
  }
  ::closedir(dir);
  // closedir has already closed the descriptor taken over at the start.
  return emptied;
}

}  // namespace

Result<EntryInfo, int> entry_info_no_follow(std::string_view path) { return stat_entry(path, false); }

Result<platform::FileDescriptor, int> open_for_reading(std::string_view path) {
  // O_NONBLOCK stops the open from waiting on a FIFO with no writer.
  return platform::open_file(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
}

Result<platform::FileDescriptor, int> create_new_file(std::string_view path, mode_t mode) {
  // O_EXCL makes the creation fail with EEXIST when anything already stands at the path, even a
  // dangling link.
  auto file = platform::open_file(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (!file) return file;
  // The umask may have taken bits away; the file gets exactly `mode`.
  if (::fchmod(file->get(), mode) != 0) return fail(errno);
  return file;
}

Result<EntryInfo, int> entry_info(std::string_view path) { return stat_entry(path, true); }

Result<void, int> make_directory(std::string_view path, mode_t mode) {
  if (platform::has_nul(path)) return fail(EINVAL);
  if (const int error = platform::take_injected_fault(); error != 0) return fail(error);
  const std::string text(path);
  // mkdir fails with EEXIST on an existing entry; make_directories tolerates that, a direct caller
  // does not.
  if (::mkdir(text.c_str(), mode) != 0) return fail(errno);
  // The umask may have taken bits away; the folder gets exactly `mode`.
  if (::chmod(text.c_str(), mode) != 0) return fail(errno);
  return {};
}

Result<void, int> make_directories(std::string_view path, mode_t mode) {
  if (platform::has_nul(path) || path.empty()) return fail(EINVAL);
  std::size_t position = 0;
  while (position != std::string_view::npos) {
    // Each '/' after the first character ends a prefix to check. For "a/b/c" the prefixes are "a",
    // "a/b" and then "a/b/c" once find returns npos. A leading "/" alone is never checked.
    position = path.find('/', position + 1);
    const std::string_view prefix = path.substr(0, position);
    // Doubled or trailing slashes give prefixes such as "a/", which are skipped.
    if (prefix.empty() || prefix.back() == '/') continue;
    auto info = entry_info(prefix);
    if (!info) return fail(info.error());
    if (info->kind == EntryKind::Directory) continue;
    if (info->kind != EntryKind::Missing) return fail(ENOTDIR);
    // An entry created between the check and mkdir (EEXIST) is taken as done.
    if (auto made = make_directory(prefix, mode); !made && made.error() != EEXIST) return made;
  }
  return {};
}

Result<std::size_t, int> read_block(int fd, char* buffer, std::size_t size) {
  if (const int error = platform::take_injected_fault(); error != 0) return fail(error);
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    // A single read can return fewer bytes than asked; 0 means end of file.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(errno);
  }
}

Result<std::size_t, int> read_at(int fd, std::uint64_t offset, char* buffer, std::size_t size) {
  if (const int error = platform::take_injected_fault(); error != 0) return fail(error);
  std::size_t done = 0;
  // pread is repeated until `size` bytes arrive or end of file, so a short count means the file
  // ended first.
  while (done < size) {
    const ssize_t got = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

Result<void, int> write_at(int fd, std::uint64_t offset, std::string_view bytes) {
  if (const int error = platform::take_injected_fault(); error != 0) return fail(error);
  std::size_t done = 0;
  // pwrite is repeated until every byte is written, retrying after EINTR.
  while (done < bytes.size()) {
    const ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(put);
  }
  return {};
}

Result<EntryInfo, int> open_file_info(int fd) {
  if (const int error = platform::take_injected_fault(); error != 0) return fail(error);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  return info_of(st);
}

Result<std::uint64_t, int> available_bytes(std::string_view path) {
  if (platform::has_nul(path)) return fail(EINVAL);
  if (const int error = platform::take_injected_fault(); error != 0) return fail(error);
  // The override is consulted after the injected fault and before statvfs.
  if (const std::uint64_t forced = g_available_override.load(); forced != kNoOverride) return forced;
  const std::string text(path);
  struct statvfs fs {};
  if (::statvfs(text.c_str(), &fs) != 0) return fail(errno);
  // f_bavail counts the blocks free to unprivileged users, measured in f_frsize. When the product
  // would overflow, for example 2^40 blocks of 2^30 bytes, the largest value is answered instead.
  const std::uint64_t blocks = fs.f_bavail;
  const std::uint64_t block_size = fs.f_frsize;
  if (block_size != 0 && blocks > ~std::uint64_t{0} / block_size) return ~std::uint64_t{0};
  return blocks * block_size;
}

ScopedAvailableBytes::ScopedAvailableBytes(std::uint64_t bytes) { g_available_override.store(bytes); }
// The destructor clears the override instead of restoring an earlier one, so nested scopes do not
// stack.
ScopedAvailableBytes::~ScopedAvailableBytes() { g_available_override.store(kNoOverride); }

Result<std::vector<std::string>, int> list_directory(std::string_view path) {
  if (platform::has_nul(path)) return fail(EINVAL);
  // O_NOFOLLOW makes a link at `path` fail instead of being listed through.
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    const int error = errno;
    ::close(fd);
    return fail(error);
  }
  std::vector<std::string> names;
  // readdir answers null both at the end and on failure; errno is reset before each call so the
  // two can be told apart.
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(folder);
  if (error != 0) return fail(error);
  return names;
}

bool remove_tree(std::string_view path) {
  if (platform::has_nul(path) || path.empty()) return false;
  const std::string text(path);
  struct stat st {};
  // A path that is already missing counts as removed.
  if (::lstat(text.c_str(), &st) != 0) return errno == ENOENT;
  // Anything other than a folder, a link included, is unlinked itself.
  if (!S_ISDIR(st.st_mode)) return ::unlink(text.c_str()) == 0;
  const int fd = ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool emptied = empty_directory(fd, st.st_dev);
  // rmdir is tried even when emptying was incomplete, but the answer is true only when both
  // succeeded.
  return ::rmdir(text.c_str()) == 0 && emptied;
}

}  // namespace tavrel::files
