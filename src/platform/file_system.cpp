/*
 * Wraps POSIX file calls so a test can make the n-th fallible operation fail or kill the process.
 * Each wrapped call first goes through injected_failure, which counts it against the armed plan
 * under one mutex. An atomic flag lets unarmed calls skip the lock. The plan can also force 1-byte
 * writes. The stat-based queries at the end count nothing.
 */
#include "platform/file_system.hpp"
#include "platform/crash_points.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

namespace tavrel::platform {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// The plan and the running count, guarded by the mutex; count restarts at zero on every arm.
struct FaultState {
  std::mutex mutex;
  FileFaultPlan plan;
  bool armed = false;
  std::uint64_t count = 0;
};

FaultState& faults() {
  static FaultState state;
  return state;
}

// Read without the lock, so an unarmed process never takes the mutex.
std::atomic<bool> g_armed{false};
// Set by arm_crash_at: the planned operation kills the process instead of failing.
std::atomic<bool> g_crash{false};

// Counts one fallible operation; answers the errno it must fail with, or 0.
int injected_failure(bool attribute_read = false) {
  if (!g_armed.load(std::memory_order_relaxed)) return 0;
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  if (!state.armed) return 0;
  // Under only_attribute_reads, other operations are not counted at all.
  if (state.plan.only_attribute_reads && !attribute_read) return 0;
  ++state.count;
  // Only the operation whose count equals fail_at fails (1-based); later ones succeed again.
  if (state.count != state.plan.fail_at) return 0;
  if (g_crash.load(std::memory_order_relaxed)) ::raise(SIGKILL);
  // Returns the plan's errno for the caller to report as if the system call had failed.
  return state.plan.error;
}

bool short_writes() {
  if (!g_armed.load(std::memory_order_relaxed)) return false;
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  return state.armed && state.plan.short_writes;
}

}  // namespace

// g_armed is raised last, after the plan and count are in place.
void arm_file_faults(const FileFaultPlan& plan) {
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  state.plan = plan;
  state.armed = true;
  state.count = 0;
  g_crash.store(false);
  g_armed.store(true);
}

// Arms an ordinary plan, then turns its one planned failure into SIGKILL.
void arm_crash_at(std::uint64_t operation) {
  FileFaultPlan plan;
  plan.fail_at = operation;
  arm_file_faults(plan);
  g_crash.store(true);
}

void disarm_file_faults() {
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  state.armed = false;
  g_crash.store(false);
  g_armed.store(false);
}

// Lets code outside this file count its own operations against the same plan.
int take_injected_fault(bool attribute_read) { return injected_failure(attribute_read); }

std::uint64_t file_operations_since_armed() {
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  return state.count;
}

// The fault check runs before open, so an injected failure creates nothing; O_CLOEXEC is always
// added, and EINTR is retried.
Result<FileDescriptor, int> open_file(std::string_view path, int flags, mode_t mode) {
  if (has_nul(path)) return fail(EINVAL);
  if (const int error = injected_failure(); error != 0) return fail(error);
  const std::string text(path);
  int fd;
  do {
    fd = ::open(text.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(errno);
  return FileDescriptor(fd);
}

// Reads until end of file or until `cap` bytes. With a cap of 50 on a 100-byte file it returns 50
// bytes and stops without looking further.
Result<std::string, int> read_up_to(int fd, std::uint64_t cap) {
  // The buffer is sized from the file: a regular file comes in one read, and a second one sees its
  // end in the same buffer. Anything else (or a file that grew since) goes on in doubling steps.
  std::uint64_t first = kReadChunk;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
    // For a 100-byte file the buffer is 101: the first read fills 100, and the next one returns 0
    // into the spare byte.
    first = static_cast<std::uint64_t>(info.st_size) + 1;
  }
  std::string bytes;
  std::size_t filled = 0;
  while (filled < cap) {
    // Every read attempt is one counted operation, including the one that finds end of file.
    if (const int error = injected_failure(); error != 0) return fail(error);
    if (filled == bytes.size()) {
      // Growth after the first buffer is max(2 × filled, filled + 64 KiB): 64 KiB, then 128 KiB,
      // then 256 KiB.
      const std::uint64_t wanted = filled == 0 ? first : std::max<std::uint64_t>(2 * filled, filled + kReadChunk);
      bytes.resize(static_cast<std::size_t>(std::min(wanted, cap)));
    }
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

// Loops over partial writes and retries EINTR, counting one operation per write attempt.
Result<void, int> write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  // A zero-length file still passes through one counted step, so a fault can hit it too.
  do {
    if (const int error = injected_failure(); error != 0) return fail(error);
    if (done == bytes.size()) break;
    std::size_t want = bytes.size() - done;
    // Short-write mode sends one byte at a time, so a 100-byte buffer takes 100 counted writes.
    if (short_writes()) want = 1;
    const ssize_t put = ::write(fd, bytes.data() + done, want);
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(put);
  } while (done < bytes.size());
  return {};
}

Result<void, int> sync_file(int fd) {
  if (const int error = injected_failure(); error != 0) return fail(error);
  if (::fsync(fd) != 0) return fail(errno);
  return {};
}

// Counts two operations: opening the folder and syncing it.
Result<void, int> sync_directory(std::string_view path) {
  auto dir = open_file(path, O_RDONLY | O_DIRECTORY);
  if (!dir) return fail(dir.error());
  return sync_file(dir->get());
}

Result<void, int> rename_file(std::string_view from, std::string_view to, bool no_replace) {
  if (has_nul(from) || has_nul(to)) return fail(EINVAL);
  if (const int error = injected_failure(); error != 0) return fail(error);
  const std::string source(from);
  const std::string target(to);
  // RENAME_NOREPLACE makes an existing target fail with EEXIST, where rename would replace it.
  const int rc = no_replace ? ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)
                            : ::rename(source.c_str(), target.c_str());
  if (rc != 0) return fail(errno);
  return {};
}

Result<void, int> remove_file(std::string_view path) {
  if (has_nul(path)) return fail(EINVAL);
  if (const int error = injected_failure(); error != 0) return fail(error);
  const std::string text(path);
  if (::unlink(text.c_str()) != 0) return fail(errno);
  return {};
}

// Uses lstat, so a dangling symlink exists; this query counts no fault operation.
Result<bool, int> entry_exists(std::string_view path) {
  if (has_nul(path)) return fail(EINVAL);
  if (path.empty()) return fail(ENOENT);
  const std::string text(path);
  struct stat info {};
  if (::lstat(text.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  return fail(errno);
}

// Uses stat, so a symlink reports its target's size.
Result<std::uint64_t, int> followed_file_size(std::string_view path) {
  if (has_nul(path)) return fail(EINVAL);
  if (path.empty()) return fail(ENOENT);
  const std::string text(path);
  struct stat info {};
  if (::stat(text.c_str(), &info) != 0) return fail(errno);
  return static_cast<std::uint64_t>(info.st_size);
}

Result<std::string, int> canonical_path(std::string_view path) {
  if (has_nul(path)) return fail(EINVAL);
  if (path.empty()) return fail(ENOENT);
  const std::string text(path);
  // realpath allocates the result, which the unique_ptr frees with free.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(text.c_str(), nullptr), &::free);
  if (!resolved) return fail(errno);
  return std::string(resolved.get());
}

}  // namespace tavrel::platform
