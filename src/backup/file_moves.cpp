/*
 * Moves one file with a rename and makes the move durable by syncing the destination folder and,
 * when it differs, the source folder; if either sync fails, the rename is undone.
 */
#include "backup/file_moves.hpp"

#include "platform/file_system.hpp"

namespace tavrel::backup {

namespace {

std::filesystem::path folder_of(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  // A bare file name has an empty parent, and "." makes the sync act on the working folder.
  return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

Result<void, BackupError> move_file_write_through(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
  if (!platform::rename_file(from.native(), to.native(), true)) return fail(BackupError::Storage);
  const std::filesystem::path target_folder = folder_of(to);
  const std::filesystem::path source_folder = folder_of(from);
  bool synced = static_cast<bool>(platform::sync_directory(target_folder.native()));
  if (synced && source_folder != target_folder) {
    synced = static_cast<bool>(platform::sync_directory(source_folder.native()));
  }
  if (!synced) {
    // The undo is best effort: its sync result is ignored, because STORAGE is returned either way.
    if (platform::rename_file(to.native(), from.native(), true)) {
      (void)platform::sync_directory(target_folder.native());
    }
    return fail(BackupError::Storage);
  }
  return {};
}

}  // namespace tavrel::backup
