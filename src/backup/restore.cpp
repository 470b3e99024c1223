/*
 * Replaces a dataset with the contents of a verified backup archive. run_restore starts
 * maintenance, authorizes the user, checks the archive against the digest taken at inspection and
 * verifies it. stage_restore then calls apply_restore, which checkpoints the live database, saves
 * safety copies, finishes the prepared database, fills a "new" folder and places the journal in
 * the data directory. commit_restore swaps each item into place, and recover_restore, which runs
 * after every commit attempt, settles whether the swap is finished or rolled back. Any failure
 * inside apply_restore removes the whole operation folder.
 */
#include "backup/restore.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "backup/archive_format.hpp"
#include "backup/backup_access.hpp"
#include "backup/database_checks.hpp"
#include "backup/file_hashing.hpp"
#include "backup/file_moves.hpp"
#include "backup/restore_journal.hpp"
#include "backup/restore_recovery.hpp"
#include "backup/snapshot.hpp"
#include "core/unicode_text.hpp"
#include "database/audit_log.hpp"
#include "files/file_entries.hpp"
#include "platform/file_system.hpp"
#include "platform/private_files.hpp"
#include "platform/random.hpp"

namespace tavrel::backup {

namespace {

Result<void, BackupError> make_folder(const std::filesystem::path& path) {
  if (!files::make_directory(path.native(), platform::kPrivateFolderMode)) return fail(BackupError::Storage);
  return {};
}

// This is only used on paths that already fail, so rollback errors are swallowed and the original
// failure is the one reported.
void roll_back_quietly(database::Connection& connection) {
  try {
    if (connection.is_open() && connection.in_transaction()) connection.exec("ROLLBACK");
  } catch (const database::SqliteError&) {
  }
}

Result<void, BackupError> copy_file_limited(int source, int target, std::uint64_t limit, std::uint64_t& copied) {
  std::vector<char> block(kBlockBytes);
  for (;;) {
    auto read = files::read_block(source, block.data(), block.size());
    if (!read) return fail(BackupError::Storage);
    if (read.value() == 0) return {};
    // The check is written as limit - copied, which cannot underflow while copied stays at or
    // below limit, as this check ensures. With limit 100 and 90 bytes copied, a 20-byte read fails
    // with LIMIT and is not written.
    if (read.value() > limit - copied) return fail(BackupError::Limit);
    copied += read.value();
    if (!platform::write_all(target, std::string_view(block.data(), read.value()))) {
      return fail(BackupError::Storage);
    }
  }
}

Result<std::vector<std::string>, BackupError> list_folder(const std::filesystem::path& folder) {
  auto names = files::list_directory(folder.native());
  if (!names) return fail(BackupError::Storage);
  return std::move(names).value();
}

// Everything of the restore that leaves the live data as it is: safety copies, the prepared
// database, the "new" folder and the journal. Gives the path of "new".
Result<void, BackupError> apply_restore(const std::filesystem::path& data_dir, const std::filesystem::path& operation,
                                        StagedArchive& staged, const std::string& operation_id,
                                        const std::string& user_id) {
  const std::filesystem::path live_path = data_dir / kRestoreItems[0];
  const std::filesystem::path prepared_path = staged.staging.path() / std::string(kDatabaseMember);
  const std::filesystem::path safety = operation / kSafetyFolderName;
  {
    database::Connection live;
    database::Connection prepared;
    try {
      live = database::Connection::open(live_path.string(), kConnectionFlags);
      if (sqlite3_busy_timeout(live.handle(), kLiveBusyTimeoutMs) != SQLITE_OK) return fail(BackupError::Invalid);
      auto checkpoint = live.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
      if (!checkpoint.step()) return fail(BackupError::Invalid);
      // The first column of wal_checkpoint is its busy flag; a nonzero value means the log could
      // not be fully copied and truncated, so the restore stops with BUSY.
      if (checkpoint.get_int64(0) != 0) return fail(BackupError::Busy);
    } catch (const database::SqliteError&) {
      return fail(BackupError::Invalid);
    }
    if (auto copied = snapshot_database(live, safety / kRestoreItems[0]); !copied) return fail(copied.error());
    // One budget serves every folder: copy_tree_limited subtracts each copied file from it, so all
    // the safety copies together stay within kSafetyCopyBudget.
    std::uint64_t budget = kSafetyCopyBudget;
    for (std::size_t i = 1; i < kRestoreItems.size(); ++i) {
      auto present = item_exists(data_dir / kRestoreItems[i]);
      if (!present) return fail(present.error());
      if (!present.value()) continue;
      if (auto copied = copy_tree_limited(data_dir / kRestoreItems[i], safety / kRestoreItems[i], budget); !copied) {
        return fail(copied.error());
      }
    }
    try {
      prepared = database::Connection::open(prepared_path.string(), kConnectionFlags);
      prepared.exec("PRAGMA foreign_keys=ON; PRAGMA trusted_schema=OFF;");
      prepared.exec("BEGIN DEFERRED");
      // The logo rows are read in full, and the SELECT is closed before any UPDATE runs on the
      // same table.
      std::vector<std::pair<std::string, std::string>> logos;
      {
        auto rows = prepared.prepare("SELECT id,logo_path FROM companies WHERE logo_path IS NOT NULL");
        while (rows.step()) {
          // Both id and path must be stored as TEXT; any other type, including a NULL id, is
          // INVALID.
          if (sqlite3_column_type(rows.handle(), 0) != SQLITE_TEXT ||
              sqlite3_column_type(rows.handle(), 1) != SQLITE_TEXT) {
            roll_back_quietly(prepared);
            return fail(BackupError::Invalid);
          }
          logos.emplace_back(rows.get_text(0), rows.get_text(1));
        }
      }
      for (const auto& [id, stored] : logos) {
        if (!validate_managed_path(stored)) {
          roll_back_quietly(prepared);
          return fail(BackupError::Invalid);
        }
        // Stored paths are relative in the archive, so the restored row gets the data directory as
        // a prefix; for example, "/d" and "assets/l.png" give "/d/assets/l.png".
        const std::string absolute = data_dir.string() + "/" + stored;
        prepared.prepare("UPDATE companies SET logo_path=?1 WHERE id=?2").bind(1, absolute).bind(2, id).run();
      }
      auto known = user_exists(prepared, user_id);
      if (!known) {
        roll_back_quietly(prepared);
        return fail(known.error());
      }
      // When the user is absent from the restored data, the audit row is written without a user.
      const std::optional<std::string_view> audit_user =
          known.value() ? std::optional<std::string_view>(user_id) : std::nullopt;
      // The completion row goes into the prepared database inside the same transaction, so it
      // exists only in the restored dataset, and only if the commit succeeds.
      if (!database::write_audit_log(prepared, audit_user, "RESTORE_COMPLETED", "backup", "restore", operation_id,
                                     "Dataset restored; restart required", "{}")) {
        roll_back_quietly(prepared);
        return fail(BackupError::Storage);
      }
      prepared.exec("COMMIT");
      // Integrity is checked on the committed file, which includes the logo updates and the audit
      // row.
      if (auto sound = check_database_integrity(prepared); !sound) return fail(sound.error());
      // With journal_mode DELETE, the prepared file does not depend on -wal or -shm side files
      // when it is moved.
      prepared.exec("PRAGMA journal_mode=DELETE;");
    } catch (const database::SqliteError&) {
      roll_back_quietly(prepared);
      return fail(BackupError::Invalid);
    }
    // Both connections close before the side-file check, which needs the live connection to have
    // been the last one.
    prepared.close();
    live.close();
  }
  // The live connection was the last one: its write-ahead log must now be empty. Empty side files
  // go; a log that still holds data would be replayed onto the wrong file after the swap.
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string side = live_path.native() + suffix;
    auto info = files::entry_info_no_follow(side);
    if (!info) return fail(BackupError::Storage);
    // A missing side file is fine, and the -shm file is removed whatever its size.
    if (info->kind == files::EntryKind::Missing) continue;
    if (std::string_view(suffix) == "-wal" && info->size > 0) return fail(BackupError::Busy);
    if (!platform::remove_file(side)) return fail(BackupError::Storage);
  }

  const std::filesystem::path fresh = operation / kNewFolderName;
  if (auto made = make_folder(fresh); !made) return fail(made.error());
  if (!platform::rename_file(prepared_path.native(), (fresh / kRestoreItems[0]).native(), false)) {
    return fail(BackupError::Storage);
  }
  // Every item must exist in "new": a staged folder is moved in, and an absent one becomes an
  // empty folder, because commit_restore moves every item out of "new" unconditionally.
  for (std::size_t i = 1; i < kRestoreItems.size(); ++i) {
    const std::filesystem::path from = staged.staging.path() / kRestoreItems[i];
    auto staged_item = item_exists(from);
    if (!staged_item) return fail(staged_item.error());
    if (staged_item.value()) {
      if (!platform::rename_file(from.native(), (fresh / kRestoreItems[i]).native(), false)) {
        return fail(BackupError::Storage);
      }
    } else if (auto made = make_folder(fresh / kRestoreItems[i]); !made) {
      return fail(made.error());
    }
  }
  if (!platform::sync_directory(fresh.native())) return fail(BackupError::Storage);

  // The journal records, for each item, whether it exists in the data directory just before the
  // swap.
  Journal journal;
  journal.id = operation_id;
  for (std::size_t i = 0; i < kRestoreItems.size(); ++i) {
    auto present = item_exists(data_dir / kRestoreItems[i]);
    if (!present) return fail(present.error());
    journal.existed[i] = present.value();
  }
  const std::filesystem::path prepared_journal = operation / kPreparedJournalName;
  if (auto written = write_journal(prepared_journal, journal); !written) return fail(written.error());
  // The journal is written in the operation folder and then moved, so the data directory only
  // receives a fully written journal. Because the move does not replace, an existing journal in
  // the data directory fails with STORAGE.
  if (auto moved = move_file_write_through(prepared_journal, data_dir / kRestoreJournalName); !moved) {
    return fail(BackupError::Storage);
  }
  return {};
}

// The swap: each item into "old" (when present), then its new version into place; then the marker.
Result<void, BackupError> commit_restore(const std::filesystem::path& data_dir,
                                         const std::filesystem::path& operation) {
  // For each item, the live version goes to "old" before the new one takes its place. The first
  // failed move stops the swap and leaves later items untouched, and stage_restore hands that
  // half-done state to recovery.
  for (const char* item : kRestoreItems) {
    const std::filesystem::path live = data_dir / item;
    auto present = item_exists(live);
    if (!present) return fail(present.error());
    if (present.value()) {
      if (!move_file_write_through(live, operation / kOldFolderName / item)) return fail(BackupError::Storage);
    }
    if (!move_file_write_through(operation / kNewFolderName / item, live)) return fail(BackupError::Storage);
  }
  // The commit marker is written last, only after every item has been moved.
  return write_new_file_durably(operation / kCommitMarkerName, kCommitMarker);
}

}  // namespace

void to_json(Json& json, const RestoreResult& result) {
  json = Json::object();
  json["operationId"] = result.operation_id;
  json["restartRequired"] = true;
}

Result<bool, BackupError> user_exists(database::Connection& connection, const std::string& user_id) {
  try {
    auto statement = connection.prepare("SELECT EXISTS(SELECT 1 FROM users WHERE id=?1)");
    statement.bind(1, user_id);
    if (!statement.step()) return fail(BackupError::Invalid);
    return statement.get_int64(0) != 0;
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

Result<void, BackupError> copy_tree_limited(const std::filesystem::path& source, const std::filesystem::path& target,
                                            std::uint64_t& budget) {
  auto info = files::entry_info_no_follow(source.native());
  if (!info || info->kind == files::EntryKind::Missing) return fail(BackupError::Storage);
  if (info->kind != files::EntryKind::Directory) return fail(BackupError::Invalid);
  // The source folder must be on the same device as its parent, so a mount point is refused as
  // INVALID.
  auto parent = files::entry_info(source.parent_path().native());
  if (!parent) return fail(BackupError::Storage);
  if (parent->device != info->device) return fail(BackupError::Invalid);
  if (auto made = make_folder(target); !made) return fail(made.error());
  auto names = list_folder(source);
  if (!names) return fail(names.error());
  for (const std::string& name : names.value()) {
    // Each name must be valid UTF-8 and pass the archive path rule, so a safety copy holds only
    // names that an archive could carry.
    if (!core::is_valid_utf8(name) || !validate_archive_path(name)) return fail(BackupError::Invalid);
    const std::filesystem::path from = source / name;
    auto entry = files::entry_info_no_follow(from.native());
    if (!entry || entry->kind == files::EntryKind::Missing) return fail(BackupError::Storage);
    if (entry->kind == files::EntryKind::SymbolicLink) return fail(BackupError::Invalid);
    if (entry->kind == files::EntryKind::Directory) {
      if (auto copied = copy_tree_limited(from, target / name, budget); !copied) return fail(copied.error());
      continue;
    }
    if (entry->kind != files::EntryKind::RegularFile) return fail(BackupError::Invalid);
    auto out = files::create_new_file((target / name).native(), platform::kPrivateFileMode);
    if (!out) return fail(BackupError::Storage);
    auto in = files::open_for_reading(from.native());
    if (!in) return fail(BackupError::Storage);
    // The kind is checked again on the opened descriptor, so an entry that was replaced after the
    // first look is refused.
    auto opened = files::open_file_info(in->get());
    if (!opened || opened->kind != files::EntryKind::RegularFile) return fail(BackupError::Invalid);
    std::uint64_t copied = 0;
    // Each file may use the smaller of the budget that is left and kMaxManagedFileBytes; with 10
    // bytes left, a 20-byte file fails with LIMIT.
    const std::uint64_t limit = std::min(budget, kMaxManagedFileBytes);
    if (auto done = copy_file_limited(in->get(), out->get(), limit, copied); !done) return fail(done.error());
    budget -= copied;
    if (!platform::sync_file(out->get())) return fail(BackupError::Storage);
  }
  return {};
}

Result<RestoreResult, BackupError> stage_restore(const std::filesystem::path& data_dir, StagedArchive& staged,
                                                 const std::string& user_id) {
  const std::string operation_id = platform::new_uuid_v4();
  // The restored entries have not been through a start-up's whole walk: the next start walks again
  // (also when this restore stops half-way).
  const std::filesystem::path pass_marker = data_dir / platform::kPrivateModesMarkerName;
  // A marker that is already gone (ENOENT) is fine, and any other removal error is STORAGE.
  if (auto removed = platform::remove_file(pass_marker.native()); !removed && removed.error() != ENOENT) {
    return fail(BackupError::Storage);
  }
  const std::filesystem::path root = data_dir / kRecoveryFolderName;
  if (!files::make_directories(root.native(), platform::kPrivateFolderMode)) return fail(BackupError::Storage);
  auto info = files::entry_info_no_follow(root.native());
  if (!info || info->kind == files::EntryKind::Missing) return fail(BackupError::Storage);
  if (info->kind != files::EntryKind::Directory) return fail(BackupError::Invalid);
  const std::filesystem::path operation = root / operation_id;
  for (const auto& folder : {operation, operation / kOldFolderName, operation / kSafetyFolderName}) {
    if (auto made = make_folder(folder); !made) return fail(made.error());
  }
  if (auto applied = apply_restore(data_dir, operation, staged, operation_id, user_id); !applied) {
    (void)remove_path_strict(operation);
    return fail(applied.error());
  }
  auto committed = commit_restore(data_dir, operation);
  // Recovery runs whether or not the commit succeeded, and a failed recovery is reported as
  // RECOVERY.
  auto recovered = recover_restore(data_dir);
  if (!recovered) return fail(BackupError::Recovery);
  // The answer follows what the recovery left on disk, not the commit's own outcome: a marker whose
  // bytes were written but whose flush failed still reads "true", and the restore is then finished;
  // a marker that cannot be read back makes even a whole commit roll back.
  switch (recovered.value()) {
    case RecoveryOutcome::Finished:
      return RestoreResult{operation_id};
    case RecoveryOutcome::RolledBack:
      return fail(BackupError::Storage);
    case RecoveryOutcome::NothingToRecover:
      break;
  }
  if (!committed) return fail(BackupError::Storage);
  return RestoreResult{operation_id};
}

Result<RestoreResult, BackupError> run_restore(const database::Database& database,
                                               const invoke::PendingRestore& inspection, const std::string& user_id,
                                               const std::string& session_id) {
  // Without a maintenance session the restore does not start and answers BUSY.
  auto maintenance = database.maintenance->begin_maintenance();
  if (!maintenance) return fail(BackupError::Busy);
  auto opened = open_backup_connection(database.db_path);
  if (!opened) return fail(opened.error());
  if (auto allowed = authorize_backup_command(opened.value(), session_id, user_id); !allowed) {
    return fail(allowed.error());
  }

  // From here on every failure but RECOVERY is recorded as RESTORE_FAILED.
  std::optional<StagedArchive> staged;
  // All the steps after authorization run in one lambda, so its single result can be recorded as a
  // failure below in one place.
  auto body = [&]() -> Result<RestoreResult, BackupError> {
    auto digest = hash_file_limited(inspection.archive_path, inspection.archive_path, kMaxArchiveBytes);
    if (!digest) return fail(digest.error());
    // The file must be the one inspected, byte for byte.
    if (digest->sha256 != inspection.archive_digest) return fail(BackupError::Invalid);
    auto verified = verify_backup_archive(database.data_dir, inspection.archive_path);
    if (!verified) return fail(verified.error());
    staged.emplace(std::move(verified).value());
    if (auto row = write_backup_audit(opened.value(), user_id, "RESTORE_STARTED", staged->manifest.backup_id); !row) {
      return fail(row.error());
    }
    // The backup connection closes before staging, so the live connection that apply_restore opens
    // can be the last one on the database when its log is checked.
    opened.value().close();
    return stage_restore(database.data_dir, *staged, user_id);
  }();
  staged.reset();
  if (body) {
    database.maintenance->mark_restart_pending();
    return body;
  }
  // A RECOVERY failure also requires a restart, and it is returned without writing a
  // RESTORE_FAILED row.
  if (body.error() == BackupError::Recovery) {
    database.maintenance->mark_restart_pending();
    return fail(BackupError::Recovery);
  }
  opened.value().close();
  // The failure row goes through a fresh connection. If that connection cannot be opened the
  // result is INVALID, and if the row cannot be written, STORAGE replaces the original error.
  auto audit = open_backup_connection(database.db_path);
  if (!audit) return fail(BackupError::Invalid);
  if (!write_backup_audit(audit.value(), user_id, "RESTORE_FAILED", std::nullopt)) return fail(BackupError::Storage);
  return fail(body.error());
}

}  // namespace tavrel::backup
