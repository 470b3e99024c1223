// Backup commands. get_backup_history is synchronous; the backup, the inspection and the restore
// run their work (file dialogs included) on the worker pool.

#include "backup/backup_commands.hpp"

#include "backup/archive_inspection.hpp"
#include "backup/backup_access.hpp"
#include "backup/backup_creation.hpp"
#include "backup/restore.hpp"
#include "invoke/command_table.hpp"

namespace tavrel::backup {

void register_backup_commands(invoke::CommandTable& table) {
  // Runs on the calling thread; the user id comes from the "userId" argument, and the answer is
  // whatever get_backup_history returns.
  table.add_sync("get_backup_history", invoke::params(invoke::database(), invoke::session(), invoke::text("userId")),
                 [](database::Database& database, invoke::Session& session, std::string user_id) {
                   return backup::get_backup_history(database, session, user_id);
                 });

  table.add_async_prepared("create_backup", BackupError::Storage,
                           invoke::params(invoke::app_handle(), invoke::database_copy(), invoke::text("userId")),
                           [](invoke::AppContext& app, database::Database database,
                              std::string user_id) -> Result<invoke::WorkItem<Json, BackupError>, BackupError> {
                             // The preparing lambda runs before any work is queued, so a missing
                             // session id fails the call at once and nothing reaches the worker
                             // pool.
                             auto session_id = invoke::backup_session_id(app.session);
                             if (!session_id) return fail(session_id.error());
                             // The shell is captured by pointer into the app context, so that
                             // context must outlive the queued work.
                             invoke::ShellServices* shell = &app.shell;
                             return invoke::WorkItem<Json, BackupError>{
                                 [shell, database = std::move(database), session_id = session_id.value(),
                                  user_id = std::move(user_id)]() -> Result<Json, BackupError> {
                                   auto manifest = backup::create_backup(database, *shell, session_id, user_id);
                                   if (!manifest) return fail(manifest.error());
                                   // A cancelled save dialog comes back as an empty optional and
                                   // is answered as JSON null, not as an error.
                                   if (!manifest.value()) return Json(nullptr);
                                   return backup::manifest_to_json(*manifest.value());
                                 },
                                 nullptr};
                           });

  using Inspected = std::optional<backup::InspectionOutcome>;
  table.add_async_prepared(
      "inspect_backup", BackupError::Storage,
      invoke::params(invoke::app_handle(), invoke::database_copy(), invoke::text("userId")),
      [](invoke::AppContext& app, database::Database database,
         std::string user_id) -> Result<invoke::WorkItem<Inspected, BackupError>, BackupError> {
        // Every call first drops the inspection held so far, whatever follows.
        if (auto dropped = backup::drop_inspection(app.backup_runtime); !dropped) return fail(dropped.error());
        auto session_id = invoke::backup_session_id(app.session);
        if (!session_id) return fail(session_id.error());
        invoke::ShellServices* shell = &app.shell;
        // Only the completion step uses the runtime pointer, to store the inspection once the work
        // has finished.
        invoke::BackupRuntime* runtime = &app.backup_runtime;
        return invoke::WorkItem<Inspected, BackupError>{
            [shell, database = std::move(database), session_id = session_id.value(), user_id = std::move(user_id)] {
              return backup::inspect_archive(database, *shell, session_id, user_id);
            },
            [runtime](Result<Inspected, BackupError>&& outcome) {
              if (!outcome) return invoke::InvokeAnswer{false, coded_error(outcome.error())};
              return invoke::answer_from(backup::hold_inspection(*runtime, std::move(outcome).value()));
            }};
      });

  table.add_async_prepared(
      "restore_backup", BackupError::Storage,
      invoke::params(invoke::app_handle(), invoke::database_copy(), invoke::text("userId"), invoke::text("token")),
      [](invoke::AppContext& app, database::Database database, std::string user_id,
         std::string token) -> Result<invoke::WorkItem<backup::RestoreResult, BackupError>, BackupError> {
        auto session_id = invoke::backup_session_id(app.session);
        if (!session_id) return fail(session_id.error());
        // From here on the inspection is consumed, whatever happens.
        auto claimed = backup::claim_inspection(app.backup_runtime, user_id, token, session_id.value());
        // A refused claim fails the call before any work is queued.
        if (!claimed) return fail(claimed.error());
        return invoke::WorkItem<backup::RestoreResult, BackupError>{
            [database = std::move(database), inspection = std::move(claimed).value(), user_id = std::move(user_id),
             session_id = session_id.value()] {
              // The claimed inspection was moved into the work item, so the restore works on that
              // moved value together with the caller's user and session ids.
              return backup::run_restore(database, inspection, user_id, session_id);
            },
            nullptr};
      });
}

}  // namespace tavrel::backup
