// Backup commands. get_backup_history is synchronous; the backup, the inspection and the restore
// run their work (file dialogs included) on the worker pool.

#include "backup/backup_commands.hpp"

#include "backup/archive_inspection.hpp"
#include "backup/backup_access.hpp"
#include "backup/backup_creation.hpp"
#include "backup/restore.hpp"
#include "invoke/command_table.hpp"

namespace tavrel::commands {

void register_backup_commands(CommandTable& table) {
  table.add_sync("get_backup_history", params(database(), session(), text("userId")),
                 [](db::Database& database, app::Session& session, std::string user_id) {
                   return backup::get_backup_history(database, session, user_id);
                 });

  table.add_async_prepared(
      "create_backup", BackupError::Storage, params(app_handle(), database_copy(), text("userId")),
      [](app::AppContext& app, db::Database database, std::string user_id) -> Result<WorkItem<Json, BackupError>,
                                                                                      BackupError> {
        auto session_id = app::backup_session_id(app.session);
        if (!session_id) return fail(session_id.error());
        app::ShellServices* shell = &app.shell;
        return WorkItem<Json, BackupError>{
            [shell, database = std::move(database), session_id = session_id.value(),
             user_id = std::move(user_id)]() -> Result<Json, BackupError> {
              auto manifest = backup::create_backup(database, *shell, session_id, user_id);
              if (!manifest) return fail(manifest.error());
              if (!manifest.value()) return Json(nullptr);
              return backup::manifest_to_json(*manifest.value());
            },
            nullptr};
      });

  using Inspected = std::optional<backup::InspectionOutcome>;
  table.add_async_prepared(
      "inspect_backup", BackupError::Storage, params(app_handle(), database_copy(), text("userId")),
      [](app::AppContext& app, db::Database database, std::string user_id) -> Result<WorkItem<Inspected, BackupError>,
                                                                                      BackupError> {
        // Every call first drops the inspection held so far, whatever follows.
        if (auto dropped = backup::drop_inspection(app.backup_runtime); !dropped) return fail(dropped.error());
        auto session_id = app::backup_session_id(app.session);
        if (!session_id) return fail(session_id.error());
        app::ShellServices* shell = &app.shell;
        app::BackupRuntime* runtime = &app.backup_runtime;
        return WorkItem<Inspected, BackupError>{
            [shell, database = std::move(database), session_id = session_id.value(), user_id = std::move(user_id)] {
              return backup::inspect_archive(database, *shell, session_id, user_id);
            },
            [runtime](Result<Inspected, BackupError>&& outcome) {
              if (!outcome) return app::InvokeAnswer{false, coded_error(outcome.error())};
              return answer_from(backup::hold_inspection(*runtime, std::move(outcome).value()));
            }};
      });

  table.add_async_prepared(
      "restore_backup", BackupError::Storage,
      params(app_handle(), database_copy(), text("userId"), text("token")),
      [](app::AppContext& app, db::Database database, std::string user_id,
         std::string token) -> Result<WorkItem<backup::RestoreResult, BackupError>, BackupError> {
        auto session_id = app::backup_session_id(app.session);
        if (!session_id) return fail(session_id.error());
        // From here on the inspection is consumed, whatever happens.
        auto claimed = backup::claim_inspection(app.backup_runtime, user_id, token, session_id.value());
        if (!claimed) return fail(claimed.error());
        return WorkItem<backup::RestoreResult, BackupError>{
            [database = std::move(database), inspection = std::move(claimed).value(), user_id = std::move(user_id),
             session_id = session_id.value()] {
              return backup::run_restore(database, inspection, user_id, session_id);
            },
            nullptr};
      });
}

}  // namespace tavrel::commands
