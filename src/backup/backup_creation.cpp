/*
 * Runs a full backup. create_backup checks permission on a counted connection and closes it before
 * the save dialog. create_backup_archive then enters maintenance, opens its own direct connection
 * and checks permission again. It validates the target, snapshots the database into a staging
 * folder, hashes the managed files, writes and verifies the archive, and records two success rows.
 * After that second permission check, each failure is also audited as BACKUP_FAILED; when that row
 * cannot be written, STORAGE replaces the code. When the success rows cannot be recorded, the
 * published archive is removed, or RECOVERY is returned if removal fails.
 */
#include "backup/backup_creation.hpp"

#include <date/date.h>

#include <chrono>

#include "backup/archive_format.hpp"
#include "backup/archive_writer.hpp"
#include "backup/backup_access.hpp"
#include "backup/database_checks.hpp"
#include "backup/file_hashing.hpp"
#include "backup/managed_files.hpp"
#include "backup/snapshot.hpp"
#include "backup/staging.hpp"
#include "core/unicode_text.hpp"
#include "database/audit_log.hpp"
#include "platform/clock.hpp"
#include "platform/file_system.hpp"
#include "platform/random.hpp"

namespace tavrel::backup {

namespace {

// The snapshot's file name inside the staging folder; that file is also the source of the
// archive's database member.
constexpr const char* kSnapshotName = "snapshot.db";

// The instant's UTC date and time to the second, in the given layout.
std::string utc_seconds(const char* layout, std::chrono::system_clock::time_point now) {
  // The fraction is dropped by floor before formatting, so a time of 12:30:45.999 prints as
  // 12:30:45 and is never rounded up.
  return date::format(layout, std::chrono::floor<std::chrono::seconds>(now));
}

// Component-wise prefix test: true when each component of root matches folder at the same
// position. Example: root /data with folder /data/x gives true, and folder /data itself also gives
// true. Folder /database gives false, because "database" differs from "data", although a plain
// string prefix test would say true.
bool is_inside(const std::filesystem::path& folder, const std::filesystem::path& root) {
  auto f = folder.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // a trailing separator
    if (f == folder.end() || *f != *r) return false;
  }
  return true;
}

struct CheckedTarget {
  std::filesystem::path folder;  // resolved
  std::filesystem::path target;  // resolved folder + name
};

// The target rules, in their order: STORAGE for the folder and an existing target, INVALID for
// the name.
Result<CheckedTarget, BackupError> check_target(const std::filesystem::path& data_dir,
                                                const std::filesystem::path& target) {
  // A bare name such as "x.tavrel-backup" has no parent path, and a path ending in a separator has
  // no file name; both are refused.
  if (!target.has_parent_path() || !target.has_filename()) return fail(BackupError::Storage);
  auto folder = platform::canonical_path(target.parent_path().native());
  if (!folder) return fail(BackupError::Storage);
  auto data = platform::canonical_path(data_dir.native());
  if (!data) return fail(BackupError::Storage);
  const std::filesystem::path resolved_folder(folder.value());
  // The resolved folder is refused when it is the resolved data folder or lies anywhere beneath
  // it.
  if (is_inside(resolved_folder, std::filesystem::path(data.value()))) return fail(BackupError::Storage);
  const std::filesystem::path resolved = resolved_folder / target.filename();
  auto exists = platform::entry_exists(resolved.native());
  // A failed existence query is treated like an existing target; both give STORAGE.
  if (!exists || exists.value()) return fail(BackupError::Storage);
  const std::string name = target.filename().native();
  if (name.empty() || !core::is_valid_utf8(name)) return fail(BackupError::Invalid);
  if (!validate_archive_path(name)) return fail(BackupError::Invalid);
  // The name must end in the archive extension and have at least one character before it, so the
  // extension alone is refused.
  if (!name.ends_with(kArchiveExtension) || name.size() == kArchiveExtension.size()) return fail(BackupError::Invalid);
  return CheckedTarget{resolved_folder, resolved};
}

// Everything of the main phase between the target check and the archive; failures are audited by
// the caller.
Result<Manifest, BackupError> build_and_write(const database::Database& database, database::Connection& live,
                                              const CheckedTarget& target) {
  auto staging = create_staging_dir(database.data_dir);
  if (!staging) return fail(staging.error());
  const std::filesystem::path snapshot = staging->path() / kSnapshotName;
  // The snapshot is taken from the live connection; all later reads go through a separate
  // connection on the copy, so sanitizing changes only the copy.
  if (auto copied = snapshot_database(live, snapshot); !copied) return fail(copied.error());
  Manifest manifest;
  try {
    database::Connection copy = database::Connection::open(snapshot.string(), kConnectionFlags);
    if (auto clean = sanitize_snapshot(copy, database.data_dir); !clean) return fail(clean.error());
    auto set = collect_managed_files(copy);
    if (!set) return fail(set.error());
    for (const auto& [path, expected] : set.value()) {
      auto file = resolve_managed_file(database.data_dir, path);
      if (!file) return fail(file.error());
      auto entry = hash_file_limited(file->native(), path, kMaxManagedFileBytes);
      if (!entry) return fail(entry.error());
      // Only files with a recorded expectation are compared; one without is taken as hashed. A
      // size or digest differing from the expectation is reported as MISSING_FILE.
      if (expected && (expected->size != entry->size || expected->sha256 != entry->sha256)) {
        return fail(BackupError::MissingFile);
      }
      manifest.files.push_back(std::move(entry).value());
    }
    auto database_entry = hash_file_limited(snapshot.native(), kDatabaseMember, kMaxDatabaseBytes);
    if (!database_entry) return fail(database_entry.error());
    std::uint64_t total = database_entry->size;
    for (const Entry& entry : manifest.files) {
      // Written as size > limit − total so the test cannot overflow. Example: limit 100, total 90,
      // entry 20: 20 > 10, so LIMIT is returned before the sum is ever formed.
      if (entry.size > kMaxTotalBytes - total) return fail(BackupError::Limit);
      total += entry.size;
    }
    // Covers what the loop does not test: a database member that is over the limit on its own,
    // including when there are no managed files.
    if (total > kMaxTotalBytes) return fail(BackupError::Limit);
    auto versions = read_schema_versions(copy);
    if (!versions) return fail(versions.error());
    manifest.backup_version = kBackupVersion;
    manifest.product_id = kProductId;
    manifest.backup_id = platform::new_uuid_v4();
    manifest.created_at = utc_timestamp_now();
    manifest.app_version = kAppVersion;
    manifest.schema_migrations = std::move(versions).value();
    manifest.company = read_company_name(copy);
    manifest.backup_type = kBackupType;
    manifest.platform = kPlatform;
    manifest.database = std::move(database_entry).value();
    // The database member counts as one file on top of the managed ones, so an empty managed set
    // gives 1.
    manifest.total_files = manifest.files.size() + 1;
    manifest.total_bytes = total;
    // The copy's connection is closed before the archive writer reads the snapshot file.
    copy.close();
  } catch (const database::SqliteError&) {
    // Any engine error while opening, sanitizing or reading the copy becomes INVALID.
    return fail(BackupError::Invalid);
  }
  // The partial file is placed in the resolved target folder and named after the new backup id, so
  // the final move stays within one folder.
  const std::filesystem::path partial = partial_archive_path(target.folder, manifest.backup_id);
  auto written = write_backup_archive(manifest, partial, snapshot, database.data_dir, target.target);
  // On failure the writer has removed the partial file it created.
  if (!written) return fail(written.error());
  return manifest;
  // The staging folder goes here, on every way out.
}

// BACKUP_VERIFIED then BACKUP_CREATED in one transaction; INVALID when the transaction itself
// fails, STORAGE when a row cannot be written.
Result<void, BackupError> record_success(database::Connection& live, const std::string& user_id,
                                         const std::string& backup_id) {
  try {
    // A deferred transaction takes no write lock until its first write, which is the first audit
    // row.
    live.exec("BEGIN DEFERRED");
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
  for (const char* action : {"BACKUP_VERIFIED", "BACKUP_CREATED"}) {
    if (!database::write_audit_log(live, std::string_view(user_id), action, "backup", "backup",
                                   std::string_view(backup_id), action, "{}")) {
      try {
        // Rollback errors are ignored here; the caller gets STORAGE for the failed row either way.
        live.exec("ROLLBACK");
      } catch (const database::SqliteError&) {
      }
      return fail(BackupError::Storage);
    }
  }
  try {
    live.exec("COMMIT");
  } catch (const database::SqliteError&) {
    try {
      // After a failed COMMIT the transaction may or may not still be open, so the rollback is
      // attempted only while one is active.
      if (live.in_transaction()) live.exec("ROLLBACK");
    } catch (const database::SqliteError&) {
    }
    return fail(BackupError::Invalid);
  }
  return {};
}

}  // namespace

std::string proposed_backup_name() {
  // Seconds only, in UTC: two backups within one second propose the same name, and the target
  // check then refuses the existing file.
  return "Tavrel-" + utc_seconds("%Y%m%d-%H%M%S", platform::clock().now()) + ".tavrel-backup";
}

std::string utc_timestamp_now() {
  const auto now = platform::clock().now();
  // Keeps only the sub-second part of the time since the epoch, a value from 0 to 999999999.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() %
                     1'000'000'000;
  std::string text = utc_seconds("%Y-%m-%dT%H:%M:%S", now);
  if (nanos != 0) {
    // Adding 10^9 and dropping the leading 1 pads the value to nine digits. Example: 5000000 ns
    // gives "1005000000", then "005000000", which the test below shortens to "005".
    std::string fraction = std::to_string(1'000'000'000 + nanos).substr(1);
    if (nanos % 1'000'000 == 0) {
      fraction.resize(3);
    } else if (nanos % 1'000 == 0) {
      fraction.resize(6);
    }
    text += "." + fraction;
  }
  return text + "+00:00";
}

std::string read_company_name(database::Connection& connection) {
  try {
    auto statement = connection.prepare("SELECT name FROM companies LIMIT 1");
    // No row, a NULL and a non-text value all give ""; the first row the engine returns is used,
    // with no ordering.
    if (!statement.step() || sqlite3_column_type(statement.handle(), 0) != SQLITE_TEXT) return "";
    return statement.get_text(0);  // a name that is not UTF-8 cannot be read either: ""
  } catch (const database::SqliteError&) {
    return "";
  }
}

Result<std::filesystem::path, BackupError> dialog_path(const std::string& answer) {
  if (answer.empty() || answer.find('\0') != std::string::npos) return fail(BackupError::Storage);
  // Text starting with "file:" or holding "://" anywhere is a URI, not a path; any other text is
  // used as given, relative paths included.
  if (answer.starts_with("file:") || answer.find("://") != std::string::npos) return fail(BackupError::Storage);
  return std::filesystem::path(answer);
}

Result<Manifest, BackupError> create_backup_archive(const database::Database& database, const std::string& session_id,
                                                    const std::string& user_id, const std::filesystem::path& target) {
  // The maintenance bracket is held by `maintenance` for the rest of the call; when it cannot be
  // begun the answer is BUSY.
  auto maintenance = database.maintenance->begin_maintenance();
  if (!maintenance) return fail(BackupError::Busy);
  auto opened = open_backup_connection(database.db_path);
  if (!opened) return fail(opened.error());
  database::Connection& live = opened.value();
  // Permission is checked again on this direct connection; a refusal at this point is returned
  // without a failure row.
  if (auto allowed = authorize_backup_command(live, session_id, user_id); !allowed) return fail(allowed.error());

  // From here on every failure is recorded as BACKUP_FAILED.
  const auto audited_failure = [&](BackupError code, std::optional<std::string_view> backup_id) -> BackupError {
    // The failure row goes through the live connection; when it cannot be written, STORAGE
    // replaces the original code.
    if (!write_backup_audit(live, user_id, "BACKUP_FAILED", backup_id)) return BackupError::Storage;
    return code;
  };
  auto checked = check_target(database.data_dir, target);
  if (!checked) return fail(audited_failure(checked.error(), std::nullopt));
  auto manifest = build_and_write(database, live, checked.value());
  // No backup id is recorded here, because a failed build returns no manifest to take one from.
  if (!manifest) return fail(audited_failure(manifest.error(), std::nullopt));

  if (auto recorded = record_success(live, user_id, manifest->backup_id); !recorded) {
    // The archive was published but its rows are not there: it is taken back.
    if (!platform::remove_file(checked->target.native())) return fail(BackupError::Recovery);
    return fail(audited_failure(recorded.error(), manifest->backup_id));
  }
  // Closed explicitly only on success; on the failure paths `opened` still owns the connection
  // when the function returns.
  live.close();
  return manifest;
}

Result<std::optional<Manifest>, BackupError> create_backup(const database::Database& database,
                                                           invoke::ShellServices& shell, const std::string& session_id,
                                                           const std::string& user_id) {
  {
    auto connection = database::connect(database);
    if (!connection) return fail(BackupError::Busy);
    if (auto allowed = authorize_backup_command(connection.value().connection, session_id, user_id); !allowed) {
      return fail(allowed.error());
    }
    // Closed here: no operation stays counted while the dialog is open.
  }
  invoke::FileDialogRequest request;
  request.kind = invoke::FileDialogRequest::Kind::Save;
  request.filters.push_back(invoke::FileFilter{kBackupFilterName, {kBackupFilterExtension}});
  request.default_path = proposed_backup_name();
  auto chosen = shell.show_file_dialog(request);
  // No answer, or an answer with an empty list, is treated as a cancel: an empty optional, not an
  // error.
  if (!chosen || chosen->empty()) return std::optional<Manifest>{};
  // Only the first chosen path is used.
  auto path = dialog_path(chosen->front());
  if (!path) return fail(path.error());
  auto manifest = create_backup_archive(database, session_id, user_id, path.value());
  if (!manifest) return fail(manifest.error());
  return std::optional<Manifest>(std::move(manifest).value());
}

}  // namespace tavrel::backup
