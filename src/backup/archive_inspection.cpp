/*
 * Runs a restore's inspect-hold-claim handshake. inspect_archive authorises the caller, lets them
 * pick an archive and resolves it. It hashes and verifies the archive, writes two audit rows and
 * builds a token with the answer. hold_inspection stores the pending restore in runtime.pending,
 * and claim_inspection takes it out once, for the same token, user and session. Every step on
 * runtime.pending goes through its lock, and failing to obtain the lock is reported as Busy.
 */
#include "backup/archive_inspection.hpp"

#include "backup/archive_format.hpp"
#include "backup/archive_verification.hpp"
#include "backup/backup_access.hpp"
#include "backup/backup_creation.hpp"
#include "backup/database_checks.hpp"
#include "backup/file_hashing.hpp"
#include "platform/file_system.hpp"
#include "platform/random.hpp"

namespace tavrel::backup {

Result<void, BackupError> drop_inspection(invoke::BackupRuntime& runtime) {
  auto held = runtime.pending.lock();
  if (!held) return fail(BackupError::Busy);
  held.value()->reset();
  return {};
}

Result<std::optional<InspectionOutcome>, BackupError> inspect_archive(const database::Database& database,
                                                                      invoke::ShellServices& shell,
                                                                      const std::string& session_id,
                                                                      const std::string& user_id) {
  // One counted operation from here to the end, the dialog included.
  auto connection = database::connect(database);
  // A connection failure is reported as Busy, not as a storage error.
  if (!connection) return fail(BackupError::Busy);
  auto& sql = connection.value().connection;
  if (auto allowed = authorize_backup_command(sql, session_id, user_id); !allowed) return fail(allowed.error());

  invoke::FileDialogRequest request;
  request.kind = invoke::FileDialogRequest::Kind::Open;
  request.filters.push_back(invoke::FileFilter{kBackupFilterName, {kBackupFilterExtension}});
  auto chosen = shell.show_file_dialog(request);
  // A cancelled or empty choice succeeds with no outcome, which hold_inspection turns into a
  // cleared slot and a null answer.
  if (!chosen || chosen->empty()) return std::optional<InspectionOutcome>{};
  auto chosen_path = dialog_path(chosen->front());
  if (!chosen_path) return fail(chosen_path.error());
  // A picked link is resolved once, here: the digest, the verification and the restore all read the
  // file it named, opened without following a link as every archive read is.
  auto resolved = platform::canonical_path(chosen_path->native());
  if (!resolved) return fail(BackupError::Storage);
  const std::filesystem::path path(std::move(resolved).value());

  // The digest, limited to kMaxArchiveBytes, is kept in the pending restore so that the file later
  // read can be matched against it.
  auto digest = hash_file_limited(path.native(), path.native(), kMaxArchiveBytes);
  if (!digest) return fail(digest.error());
  auto staged = verify_backup_archive(database.data_dir, path);
  if (!staged) return fail(staged.error());
  const Manifest& manifest = staged->manifest;
  // Either audit row failing aborts before a token exists, so nothing can be held or claimed.
  if (auto row = write_backup_audit(sql, user_id, "RESTORE_INSPECTED", manifest.backup_id); !row) {
    return fail(row.error());
  }
  if (auto row = write_backup_audit(sql, user_id, "BACKUP_VERIFIED", manifest.backup_id); !row) {
    return fail(row.error());
  }
  const std::string token = platform::new_uuid_v4();
  auto known = known_schema_versions();
  if (!known) return fail(known.error());
  // Any difference from the known migration list, whether older or newer, is answered as
  // MIGRATION_REQUIRED.
  const bool current = manifest.schema_migrations == known.value();

  InspectionOutcome outcome;
  outcome.held = invoke::PendingRestore{token, path.native(), digest->sha256, user_id, session_id};
  outcome.answer = Json::object();
  outcome.answer["token"] = token;
  outcome.answer["manifest"] = manifest_to_json(manifest);
  outcome.answer["compatibility"] = current ? "CURRENT" : "MIGRATION_REQUIRED";
  // This is unconditional because every verification failure has already returned.
  outcome.answer["integrity"] = "PASS";
  return std::optional<InspectionOutcome>(std::move(outcome));
  // The staging folder of the verification goes here, then the connection closes.
}

Result<Json, BackupError> hold_inspection(invoke::BackupRuntime& runtime, std::optional<InspectionOutcome> outcome) {
  auto held = runtime.pending.lock();
  if (!held) return fail(BackupError::Busy);
  if (!outcome) {
    held.value()->reset();
    return Json(nullptr);
  }
  **held = std::move(outcome->held);
  return std::move(outcome->answer);
}

Result<invoke::PendingRestore, BackupError> claim_inspection(invoke::BackupRuntime& runtime, const std::string& user_id,
                                                             const std::string& token, const std::string& session_id) {
  auto held = runtime.pending.lock();
  if (!held) return fail(BackupError::Busy);
  std::optional<invoke::PendingRestore> taken = std::move(**held);
  // The slot is emptied before any check, so a token works once: a mismatched claim also discards
  // the inspection, and any later claim gets Invalid.
  held.value()->reset();
  if (!taken) return fail(BackupError::Invalid);
  if (taken->token != token || taken->user_id != user_id || taken->session_id != session_id) {
    return fail(BackupError::Forbidden);
  }
  return std::move(taken).value();
}

}  // namespace tavrel::backup
