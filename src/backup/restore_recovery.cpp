/*
 * Settles an interrupted restore at start-up and then clears what killed runs left behind. A
 * journal in the data directory drives the recovery. It must be at most 16,384 bytes, have the
 * exact shape and be version 1, and it names the operation folder. The commit marker then decides
 * between keeping the restored data and rolling each item back from "old". Only after the live
 * database passes a read-only integrity check is the journal removed and "new" deleted. The
 * cleanups of backup-staging and of unjournaled preparations run only after a successful recovery,
 * so they never touch the "new" of a journal still present.
 */
#include "backup/restore_recovery.hpp"

#include <string>
#include <vector>

#include "backup/database_checks.hpp"
#include "backup/file_moves.hpp"
#include "backup/restore_journal.hpp"
#include "backup/staging.hpp"
#include "database/audit_log.hpp"
#include "database/sqlite.hpp"
#include "files/file_entries.hpp"
#include "platform/file_system.hpp"

namespace tavrel::backup {

namespace {

constexpr const char* kPartialSuffix = ".partial";

// The previous database is never moved back beside a write-ahead log that holds data: the engine
// would replay that log onto the wrong file.
bool has_data_wal(const std::filesystem::path& db_path) {
  // A failed lookup counts as a log holding data, so an unreadable "-wal" also blocks the move. A
  // missing or empty log does not.
  auto info = files::entry_info_no_follow(db_path.native() + "-wal");
  return !info || (info->kind != files::EntryKind::Missing && info->size > 0);
}

Result<void, BackupError> check_database_file(const std::filesystem::path& db_path, int flags) {
  try {
    // An SQLite exception while opening or checking becomes INVALID. An integrity failure keeps
    // its own code.
    database::Connection connection = database::Connection::open(db_path.string(), flags);
    return check_database_integrity(connection);
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

// Can be run again after a crash. Once an item's kept copy has been moved back, a later run finds
// no kept copy and, since the item existed, leaves the live one alone. If a crash falls between
// the removal and the move, the kept copy remains; the next run's removal of the absent live entry
// succeeds, and the move follows.
Result<void, BackupError> roll_back(const std::filesystem::path& data_dir, const std::filesystem::path& operation,
                                    const Journal& journal) {
  for (std::size_t i = 0; i < kRestoreItems.size(); ++i) {
    const std::filesystem::path live = data_dir / kRestoreItems[i];
    const std::filesystem::path kept = operation / kOldFolderName / kRestoreItems[i];
    auto was_kept = item_exists(kept);
    if (!was_kept) return fail(was_kept.error());
    if (was_kept.value()) {
      // Only item 0, the database, has a write-ahead log. A log with data stops the rollback with
      // RECOVERY before the live database is touched.
      if (i == 0 && has_data_wal(live)) return fail(BackupError::Recovery);
      if (auto removed = remove_path_strict(live); !removed) return fail(removed.error());
      if (auto moved = move_file_write_through(kept, live); !moved) return fail(BackupError::Storage);
    } else if (!journal.existed[i]) {
      if (auto removed = remove_path_strict(live); !removed) return fail(removed.error());
    }
  }
  try {
    // The previous database is opened read-write to confirm it and to record the rollback in its
    // audit log with no user id.
    database::Connection connection =
        database::Connection::open((data_dir / kRestoreItems[0]).string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    if (auto sound = check_database_integrity(connection); !sound) return fail(sound.error());
    if (!database::write_audit_log(connection, std::nullopt, "RESTORE_ROLLBACK_COMPLETED", "backup", "restore",
                                   journal.id, "Previous dataset recovered", "{}")) {
      return fail(BackupError::Recovery);
    }
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
  return {};
}

bool marker_committed(const std::filesystem::path& operation) {
  auto file = files::open_for_reading((operation / kCommitMarkerName).native());
  if (!file) return false;
  // One byte more than "true" is read, so only an exact match counts. "true\n" reads five bytes
  // and fails, and a missing or unreadable marker also means not committed.
  auto bytes = platform::read_up_to(file->get(), kCommitMarker.size() + 1);
  return bytes && bytes.value() == kCommitMarker;
}

}  // namespace

Result<RecoveryOutcome, BackupError> recover_restore(const std::filesystem::path& data_dir) {
  const std::filesystem::path journal_path = data_dir / kRestoreJournalName;
  // Only "no such file" means there is no journal (a dangling link is one); any other error stops.
  auto present = platform::entry_exists(journal_path.native());
  if (!present) return fail(BackupError::Storage);
  if (!present.value()) return RecoveryOutcome::NothingToRecover;

  auto file = files::open_for_reading(journal_path.native());
  if (!file) return fail(BackupError::Storage);
  // Reading one byte past the limit tells an oversized journal apart: 16,385 bytes read gives
  // RECOVERY instead of a truncated parse.
  auto bytes = platform::read_up_to(file->get(), kMaxJournalBytes + 1);
  if (!bytes) return fail(BackupError::Storage);
  file->reset();
  if (bytes->size() > kMaxJournalBytes) return fail(BackupError::Recovery);
  auto journal = read_journal(bytes.value());
  // A journal of any other version is refused rather than interpreted.
  if (!journal || journal->version != kJournalVersion) return fail(BackupError::Recovery);
  auto operation = resolve_operation_dir(data_dir, journal->id);
  if (!operation) return fail(operation.error());

  const bool committed = marker_committed(operation.value());
  // Without an exact commit marker the previous data is put back, whatever stage the swap reached.
  if (!committed) {
    if (auto rolled = roll_back(data_dir, operation.value(), journal.value()); !rolled) return fail(rolled.error());
  }
  // Whichever dataset is now live is checked read-only before the journal goes, and a failure
  // leaves the journal for the next start.
  if (auto sound = check_database_file(data_dir / kRestoreItems[0], SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
      !sound) {
    return fail(sound.error());
  }
  // The journal is removed only after every check. The folder sync makes that removal survive a
  // crash.
  if (!platform::remove_file(journal_path.native())) return fail(BackupError::Storage);
  if (!platform::sync_directory(data_dir.native())) return fail(BackupError::Storage);
  const std::filesystem::path fresh = operation.value() / kNewFolderName;
  // A failed existence check also goes to remove_path_strict, which reports the actual error. If
  // this step fails after the journal is gone, the next start finds no journal, and
  // remove_unjournaled_preparations removes "new".
  if (auto fresh_present = platform::entry_exists(fresh.native()); !fresh_present || fresh_present.value()) {
    if (auto removed = remove_path_strict(fresh); !removed) return fail(removed.error());
  }
  return committed ? RecoveryOutcome::Finished : RecoveryOutcome::RolledBack;
}

void remove_stale_staging(const std::filesystem::path& data_dir) {
  const std::filesystem::path staging = data_dir / kStagingFolderName;
  auto info = files::entry_info_no_follow(staging.native());
  // Best effort throughout: a failed lookup or listing skips that entry or the whole step without
  // reporting.
  if (!info || info->kind != files::EntryKind::Directory) return;
  auto names = files::list_directory(staging.native());
  if (!names) return;
  for (const auto& name : names.value()) {
    const std::filesystem::path path = staging / name;
    auto kind = files::entry_info_no_follow(path.native());
    if (!kind) continue;
    const bool run_folder = kind->kind == files::EntryKind::Directory && is_canonical_uuid(name);
    const bool partial =
        kind->kind == files::EntryKind::RegularFile && name.size() > 8 && name.ends_with(kPartialSuffix);
    if (run_folder || partial) files::remove_tree(path.native());
  }
}

void remove_unjournaled_preparations(const std::filesystem::path& data_dir) {
  // A journal names the one operation whose "new" the recovery still needs.
  auto journal = platform::entry_exists((data_dir / kRestoreJournalName).native());
  // An error while checking for the journal also stops the cleanup, the same as a journal being
  // present.
  if (!journal || journal.value()) return;
  const std::filesystem::path root = data_dir / kRecoveryFolderName;
  auto root_info = files::entry_info_no_follow(root.native());
  if (!root_info || root_info->kind != files::EntryKind::Directory) return;
  auto names = files::list_directory(root.native());
  if (!names) return;
  for (const auto& name : names.value()) {
    if (!is_canonical_uuid(name)) continue;
    const std::filesystem::path operation = root / name;
    auto folder = files::entry_info_no_follow(operation.native());
    // An operation folder that is not a plain folder on the same file system as backup-recovery is
    // skipped whole.
    if (!folder || folder->kind != files::EntryKind::Directory || folder->device != root_info->device) continue;
    const std::filesystem::path fresh = operation / kNewFolderName;
    auto prepared = files::entry_info_no_follow(fresh.native());
    // A "new" on another file system is a mount point: never entered.
    if (prepared && prepared->kind == files::EntryKind::Directory && prepared->device == folder->device) {
      files::remove_tree(fresh.native());
    }
    const std::filesystem::path unmoved = operation / kPreparedJournalName;
    auto journal_file = files::entry_info_no_follow(unmoved.native());
    if (journal_file && journal_file->kind == files::EntryKind::RegularFile) {
      (void)platform::remove_file(unmoved.native());
    }
  }
}

Status recover_interrupted_restore(const std::filesystem::path& data_dir) {
  // The cleanups run only after a successful recovery. A failure returns at once and leaves
  // everything for the next start.
  if (auto recovered = recover_restore(data_dir); !recovered) {
    return fail(std::string(display_text(recovered.error())));
  }
  remove_stale_staging(data_dir);
  remove_unjournaled_preparations(data_dir);
  return {};
}

}  // namespace tavrel::backup
