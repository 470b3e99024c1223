#pragma once

// The single-instance lock of a data directory: an exclusive advisory lock on one file, held for
// the life of the process and freed for a re-executed image (the descriptor is close-on-exec).

#include <filesystem>
#include <memory>

#include "core/result.hpp"

namespace tavrel::platform {

// The open handle of the lock file; closes it (freeing the lock) when the last owner goes.
class InstanceLock {
 public:
  explicit InstanceLock(int fd) : fd_(fd) {}
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Opens (creating when missing) `lock_path` and takes its lock without waiting. The file is never
// truncated, read or written. Fails with the system's text (another instance holds the lock, or
// the file cannot be opened).
Result<std::shared_ptr<InstanceLock>> acquire_instance_lock(const std::filesystem::path& lock_path);

}  // namespace tavrel::platform
