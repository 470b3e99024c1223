/*
 * Creates and removes the private working folder of each backup run. create_staging_dir makes the
 * shared "backup-staging" folder, makes sure it is a real directory on the same device as the data
 * directory, then creates a UUID-named folder for the run. The StagingDir it returns owns that
 * folder and deletes its whole tree on release, on reassignment or at destruction.
 */
#include "backup/staging.hpp"

#include "files/file_entries.hpp"
#include "platform/file_system.hpp"
#include "platform/random.hpp"

namespace tavrel::backup {

StagingDir& StagingDir::operator=(StagingDir&& other) noexcept {
  // The self-move check matters because release() runs first: without it, moving an object into
  // itself would delete the folder and then clear the path it still needs.
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

void StagingDir::release() noexcept {
  // An empty path means nothing is owned (a default or moved-from object), so there is nothing to
  // remove.
  if (path_.empty()) return;
  files::remove_tree(path_.native());
  path_.clear();
}

Result<StagingDir, BackupError> create_staging_dir(const std::filesystem::path& data_dir) {
  const std::filesystem::path staging = data_dir / kStagingFolderName;
  if (!files::make_directories(staging.native(), platform::kPrivateFolderMode)) return fail(BackupError::Storage);

  // The entry is inspected without following links, so a symbolic link named "backup-staging"
  // shows up as a non-directory kind and is rejected as INVALID on the next line.
  auto info = files::entry_info_no_follow(staging.native());
  if (!info || info->kind == files::EntryKind::Missing) return fail(BackupError::Storage);
  if (info->kind != files::EntryKind::Directory) return fail(BackupError::Invalid);
  // A folder on another file system than its parent is a mount point: refused like a link.
  auto parent = files::entry_info(data_dir.native());
  if (!parent) return fail(BackupError::Storage);
  if (parent->device != info->device) return fail(BackupError::Invalid);

  // Each run gets its own random folder under the shared one, so concurrent creations and
  // verifications never share files.
  std::filesystem::path run = staging / platform::new_uuid_v4();
  if (!files::make_directory(run.native(), platform::kPrivateFolderMode)) return fail(BackupError::Storage);
  return StagingDir(std::move(run));
}

}  // namespace tavrel::backup
