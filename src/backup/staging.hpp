#pragma once

// The private working folders of backup runs: "backup-staging" in the data directory holds one
// folder per running creation or verification, named by a new UUID and removed when its run ends.

#include <filesystem>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace tavrel::backup {

inline constexpr const char* kStagingFolderName = "backup-staging";

// Owns one run's staging folder: releasing it removes the folder with everything in it, never
// following a link; a failure to remove is ignored. Move-only.
class StagingDir {
 public:
  StagingDir() = default;
  explicit StagingDir(std::filesystem::path path) : path_(std::move(path)) {}
  StagingDir(const StagingDir&) = delete;
  StagingDir& operator=(const StagingDir&) = delete;
  StagingDir(StagingDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  StagingDir& operator=(StagingDir&& other) noexcept;
  ~StagingDir() { release(); }

  const std::filesystem::path& path() const { return path_; }
  // Removes the folder now.
  void release() noexcept;

 private:
  std::filesystem::path path_;
};

// Makes "backup-staging" in `data_dir` (with missing parents, folders private to the user), checks
// that it is a plain folder (a link or a mount point is INVALID), then creates a new folder named by
// a random UUID in it, never reusing one. File-system failures are STORAGE.
Result<StagingDir, BackupError> create_staging_dir(const std::filesystem::path& data_dir);

}  // namespace tavrel::backup
