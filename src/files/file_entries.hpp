#pragma once

// Directory entries and positioned I/O for the code that copies whole folders and archives:
// attributes read without following links, folders made with private modes, block reads and
// writes at an offset, the free space of a file system, and the removal of a folder tree that
// never follows a link. The byte-moving and name-making operations count in the fault plan of
// file_system.hpp; clean-up (remove_tree) does not, so a failure sweep can check that nothing of a
// failed run is left behind.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/file_system.hpp"

namespace tavrel::files {

enum class EntryKind { Missing, RegularFile, Directory, SymbolicLink, Other };

struct EntryInfo {
  EntryKind kind = EntryKind::Missing;
  dev_t device = 0;  // the file system the entry lives on (a change marks a mount point)
  std::uint64_t size = 0;
};

// lstat(2): the entry itself, a link not followed. ENOENT and ENOTDIR give kind Missing; any other
// failure is the error value.
Result<EntryInfo, int> entry_info_no_follow(std::string_view path);
// stat(2): links followed (for a folder the program was handed as is, such as the data directory).
Result<EntryInfo, int> entry_info(std::string_view path);

// Opens a file for reading without following a link at its last component; non-blocking, so a
// FIFO put in its place never blocks the caller (check the kind with open_file_info).
Result<platform::FileDescriptor, int> open_for_reading(std::string_view path);
// Creates a new file for writing with `mode`; fails when any entry of that name exists (a link
// included, never followed).
Result<platform::FileDescriptor, int> create_new_file(std::string_view path, mode_t mode);

// The names of a folder's entries ("." and ".." left out), in the order the system lists them. The
// folder itself is opened without following a link at its last component.
Result<std::vector<std::string>, int> list_directory(std::string_view path);

// mkdir(2) of one folder with `mode`; an existing entry is the error EEXIST.
Result<void, int> make_directory(std::string_view path, mode_t mode);
// Every missing folder of `path`, each with `mode`; existing folders are kept as they are.
Result<void, int> make_directories(std::string_view path, mode_t mode);

// One read(2) of at most `size` bytes (EINTR retried); 0 at the end of the file.
Result<std::size_t, int> read_block(int fd, char* buffer, std::size_t size);
// pread(2) until `size` bytes are read or the file ends; the number of bytes read.
Result<std::size_t, int> read_at(int fd, std::uint64_t offset, char* buffer, std::size_t size);
// pwrite(2) of every byte at `offset`.
Result<void, int> write_at(int fd, std::uint64_t offset, std::string_view bytes);
// fstat(2) of an open file: its size and kind.
Result<EntryInfo, int> open_file_info(int fd);

// statvfs(3): the bytes an unprivileged writer may still use on the file system of `path`.
Result<std::uint64_t, int> available_bytes(std::string_view path);

// Tests: makes available_bytes answer `bytes` while the object lives.
class ScopedAvailableBytes {
 public:
  explicit ScopedAvailableBytes(std::uint64_t bytes);
  ScopedAvailableBytes(const ScopedAvailableBytes&) = delete;
  ScopedAvailableBytes& operator=(const ScopedAvailableBytes&) = delete;
  ~ScopedAvailableBytes();
};

// Removes `path` and, when it is a folder, everything in it, with openat/unlinkat: a link inside is
// removed as a link, never followed, and no other file system is entered. Best effort: what cannot
// be removed stays; true when nothing is left.
bool remove_tree(std::string_view path);

}  // namespace tavrel::files
