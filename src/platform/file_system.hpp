#pragma once

// The thin POSIX file layer under the native-file helpers. Every fallible operation that moves
// bytes or names (open, read, write, sync, rename, unlink) goes through it, so that tests can make
// the N-th such operation fail with a chosen errno, or make writes short.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/file_descriptor.hpp"

namespace tavrel::platform {

// Everything the application creates is private to its user, whatever the umask.
inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// A NUL byte cannot be part of a path handed to the system.
inline bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// ---- Fault injection (tests) ----

struct FileFaultPlan {
  // The 1-based number, counted from arming, of the operation that fails; 0 never fails.
  std::uint64_t fail_at = 0;
  // The errno the failing operation reports.
  int error = 5;  // EIO
  // When set, every write moves at most one byte (the write loop must carry on).
  bool short_writes = false;
  // When set, only the reads of an entry's attributes (entry_info, entry_info_no_follow) count
  // towards `fail_at`: the Nth such read fails.
  bool only_attribute_reads = false;
};

// Arms a plan for the whole process and resets the operation count. Not for production paths.
void arm_file_faults(const FileFaultPlan& plan);
void disarm_file_faults();
// Fallible operations counted since the last arming (lets a test find every N worth trying).
std::uint64_t file_operations_since_armed();
// Counts one fallible operation of this layer against the armed plan: the errno it must fail with,
// or 0 (used by the layer's other files). `attribute_read` marks a read of an entry's attributes.
int take_injected_fault(bool attribute_read = false);

// Arms a plan for the lifetime of the object.
class ScopedFileFaults {
 public:
  explicit ScopedFileFaults(const FileFaultPlan& plan) { arm_file_faults(plan); }
  ScopedFileFaults(const ScopedFileFaults&) = delete;
  ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;
  ~ScopedFileFaults() { disarm_file_faults(); }
};

// ---- Operations: each returns the errno of a failure as the error value ----

// open(2) with O_CLOEXEC added. A path holding a NUL byte is refused with EINVAL before any call.
Result<FileDescriptor, int> open_file(std::string_view path, int flags, mode_t mode = 0);
// Reads to the end of the file, but never more than `cap` bytes (EINTR retried).
Result<std::string, int> read_up_to(int fd, std::uint64_t cap);
// Writes every byte, carrying on after short writes and EINTR.
Result<void, int> write_all(int fd, std::string_view bytes);
// fsync(2): data and metadata.
Result<void, int> sync_file(int fd);
// Opens a folder and syncs it, so a name created, renamed or removed in it is durable.
Result<void, int> sync_directory(std::string_view path);
// rename(2); with `no_replace`, renameat2(RENAME_NOREPLACE) so an existing target is never replaced.
Result<void, int> rename_file(std::string_view from, std::string_view to, bool no_replace);
// unlink(2).
Result<void, int> remove_file(std::string_view path);

// lstat(2): whether a directory entry of that name exists, without following a link (a dangling
// link exists). Only ENOENT means it does not; any other failure is the error value.
Result<bool, int> entry_exists(std::string_view path);

// stat(2), following links: the size the file system reports for what `path` names. A path holding
// a NUL byte is refused with EINVAL before any call.
Result<std::uint64_t, int> followed_file_size(std::string_view path);

// realpath(3): the canonical absolute form with every link resolved. Needs the path to exist.
Result<std::string, int> canonical_path(std::string_view path);

}  // namespace tavrel::platform
