/*
 * Produces the copy of the live database that goes into a backup. snapshot_database creates the
 * file privately, copies the source page by page with SQLite's online backup API, switches the
 * copy to a rollback journal and checks its integrity. sanitize_snapshot then works on a
 * connection to that copy. Inside one transaction it empties the recovery and session tables with
 * secure deletion on, and it rewrites the three stored file-path columns as paths relative to the
 * data directory. After the commit it vacuums the file. An SQLite exception or a refused path
 * becomes INVALID.
 */
#include "backup/snapshot.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backup/archive_format.hpp"
#include "backup/database_checks.hpp"
#include "files/file_entries.hpp"

namespace tavrel::backup {

namespace {

// The copy advances 256 pages per step, with a 5 ms pause between steps, so the source is held
// only briefly at a time.
constexpr int kPagesPerStep = 256;
constexpr mode_t kSnapshotFileMode = 0600;
constexpr std::chrono::milliseconds kPauseBetweenSteps{5};

struct StoredPathColumn {
  const char* select_sql;
  const char* update_sql;
};

// In this order: the company logo, employee photos, employee documents.
constexpr std::array<StoredPathColumn, 3> kStoredPathColumns{{
    {"SELECT id,logo_path FROM companies WHERE logo_path IS NOT NULL",
     "UPDATE companies SET logo_path=?1 WHERE id=?2"},
    {"SELECT id,photo_path FROM employees WHERE photo_path IS NOT NULL",
     "UPDATE employees SET photo_path=?1 WHERE id=?2"},
    {"SELECT id,file_path FROM employee_documents WHERE file_path IS NOT NULL",
     "UPDATE employee_documents SET file_path=?1 WHERE id=?2"},
}};

constexpr const char* kEmptyRecoveryTables =
    "PRAGMA secure_delete=ON; DELETE FROM recovery_owner; DELETE FROM recovery_requests; "
    "DELETE FROM vendor_recovery_requests; DELETE FROM vendor_recovery_clock;";
constexpr const char* kEmptySessions = "PRAGMA secure_delete=ON; DELETE FROM sessions;";
constexpr const char* kCompact = "VACUUM; PRAGMA journal_mode=DELETE;";

struct BackupDeleter {
  // Finishes a backup left unfinished by an early return from copy_pages.
  void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
};

Result<void, BackupError> copy_pages(database::Connection& source, database::Connection& destination) {
  std::unique_ptr<sqlite3_backup, BackupDeleter> backup(
      sqlite3_backup_init(destination.handle(), "main", source.handle(), "main"));
  if (!backup) return fail(BackupError::Invalid);
  for (;;) {
    const int rc = sqlite3_backup_step(backup.get(), kPagesPerStep);
    if (rc == SQLITE_DONE) break;
    // BUSY and LOCKED mean the source was in use, and the step is retried after the pause. Any
    // code other than OK, DONE, BUSY or LOCKED fails.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) return fail(BackupError::Invalid);
    std::this_thread::sleep_for(kPauseBetweenSteps);
  }
  // The handle is released from the unique_ptr first so that it is finished only once, and the
  // finish result itself is checked.
  if (sqlite3_backup_finish(backup.release()) != SQLITE_OK) return fail(BackupError::Invalid);
  return {};
}

// The components of a path as written: empty and "." components (from "//", "/./" or a trailing
// "/") carry no name and are left out; ".." is kept as text.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Runs while start <= size so that the last component is taken even without a trailing slash:
  // "/a//b/./c/" gives a, b, c.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = slash + 1;
  }
  return parts;
}

// The stored path relative to the data directory, "/"-separated, or INVALID.
Result<std::string, BackupError> relative_stored_path(const std::string& stored, const std::string& data_dir) {
  std::string relative;
  // An absolute path must lie strictly below the data directory, compared component by component.
  // With data_dir "/srv/data", "/srv/data/assets/x.png" gives "assets/x.png", while "/srv/data"
  // itself and "/srv/database/x" are refused.
  if (!stored.empty() && stored.front() == '/') {
    const std::vector<std::string> root = components(data_dir);
    const std::vector<std::string> parts = components(stored);
    if (parts.size() <= root.size() || !std::equal(root.begin(), root.end(), parts.begin())) {
      return fail(BackupError::Invalid);
    }
    for (std::size_t i = root.size(); i < parts.size(); ++i) {
      if (!relative.empty()) relative += '/';
      relative += parts[i];
    }
  } else {
    relative = stored;
  }
  // Backslashes become slashes before validate_managed_path judges the result, including any ".."
  // kept as text.
  std::replace(relative.begin(), relative.end(), '\\', '/');
  if (auto valid = validate_managed_path(relative); !valid) return fail(valid.error());
  return relative;
}

Result<void, BackupError> rewrite_paths(database::Connection& snapshot, const StoredPathColumn& column,
                                        const std::string& data_dir) {
  std::vector<std::pair<std::string, std::string>> rows;
  {
    // Every row is read and the SELECT finished, at the end of this block, before any UPDATE
    // touches the same table.
    database::Statement select = snapshot.prepare_uncached(column.select_sql);
    if (sqlite3_bind_parameter_count(select.handle()) != 0) return fail(BackupError::Invalid);
    while (select.step()) rows.emplace_back(select.get_text(0), select.get_text(1));
  }
  for (const auto& [id, stored] : rows) {
    auto relative = relative_stored_path(stored, data_dir);
    // The first path that cannot be made relative stops the rewrite with its error, and the caller
    // rolls the transaction back.
    if (!relative) return fail(relative.error());
    database::Statement update = snapshot.prepare_uncached(column.update_sql);
    // Parameter 1 is the new relative path and parameter 2 the row id, both bound as text.
    update.bind(1, *relative).bind(2, id).run();
  }
  return {};
}

Result<void, BackupError> sanitize_in_transaction(database::Connection& snapshot, const std::string& data_dir) {
  // secure_delete overwrites the deleted content, so emptied rows do not linger in free pages of
  // the copy.
  snapshot.exec(kEmptyRecoveryTables);
  snapshot.exec(kEmptySessions);
  for (const StoredPathColumn& column : kStoredPathColumns) {
    if (auto rewritten = rewrite_paths(snapshot, column, data_dir); !rewritten) return rewritten;
  }
  // COMMIT is reached only when all three columns have been rewritten. An early return leaves the
  // transaction open for the caller to roll back.
  snapshot.exec("COMMIT");
  return {};
}

void roll_back_if_open(database::Connection& snapshot) noexcept {
  // Does nothing outside a transaction, and a failing ROLLBACK is swallowed so that the original
  // error is the one returned.
  if (!snapshot.in_transaction()) return;
  try {
    snapshot.exec("ROLLBACK");
  } catch (const database::SqliteError&) {
  }
}

}  // namespace

Result<void, BackupError> snapshot_database(database::Connection& source, const std::filesystem::path& destination) {
  // Made here, private and new, so that the engine never creates it under the umask; its journal
  // takes the file's mode.
  if (!files::create_new_file(destination.native(), kSnapshotFileMode)) return fail(BackupError::Storage);
  // create_new_file has already failed with STORAGE if anything existed at the destination.
  try {
    database::Connection copy = database::Connection::open(destination.string(), kConnectionFlags);
    if (auto copied = copy_pages(source, copy); !copied) return copied;
    // journal_mode=DELETE leaves the copy without a write-ahead log beside it.
    copy.exec("PRAGMA journal_mode=DELETE; PRAGMA foreign_keys=ON;");
    return check_database_integrity(copy);
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

Result<void, BackupError> sanitize_snapshot(database::Connection& snapshot, const std::filesystem::path& data_dir) {
  try {
    // DEFERRED takes no lock until the first write.
    snapshot.exec("BEGIN DEFERRED");
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
  try {
    if (auto cleaned = sanitize_in_transaction(snapshot, data_dir.string()); !cleaned) {
      roll_back_if_open(snapshot);
      return cleaned;
    }
  } catch (const database::SqliteError&) {
    roll_back_if_open(snapshot);
    return fail(BackupError::Invalid);
  }
  try {
    // VACUUM cannot run inside a transaction, so it follows the commit. A failure here returns
    // INVALID but cannot undo the committed cleanup.
    snapshot.exec(kCompact);
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
  return {};
}

}  // namespace tavrel::backup
