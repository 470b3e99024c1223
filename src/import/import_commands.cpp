// Commands of the import wizard. Each reads the current session id in its command task ("IMPORT_BUSY"
// or "IMPORT_FORBIDDEN" end it there) and runs its body as a work item on the pool, which answers a
// fixed code if it ends abnormally.

#include "import/import_commands.hpp"

#include "import/import_entity.hpp"
#include "import/import_errors.hpp"
#include "import/import_wizard.hpp"

namespace tavrel::import {

namespace {

using invoke::WorkItem;

// The result of a command's preparation step. It is either a work item that yields R or fails with
// a code string, or a failure string that ends the command before any work item exists.
template <typename R>
using Prepared = Result<WorkItem<R, std::string>, std::string>;

// Built in the command task from the app's import runtime. Each work item captures this slot and
// clock pair when it is prepared.
StageAccess stage_access(invoke::AppContext& app) {
  return StageAccess{app.import_runtime.slot, app.import_runtime.clock};
}

}  // namespace

// Six commands share one shape: name, fallback code, decoded arguments, then a preparation lambda.
// The fallback is IMPORT_INVALID_FILE for the file, configure and export commands, IMPORT_BUSY for
// cancel, and IMPORT_DATABASE for validate and commit.
void register_import_commands(invoke::CommandTable& table) {
  using invoke::params;

  // The entity argument arrives already decoded through EnumSpec<ImportEntity>, so only
  // "employees" or "departments" reach this lambda. The work item captures app by reference, so
  // the context must still be alive when the pool runs it.
  table.add_async_prepared(
      "select_import_file", std::string(kImportInvalidFile),
      params(invoke::app_handle(), invoke::database_copy(), invoke::text("userId"),
             invoke::enumeration<ImportEntity>("entity")),
      [](invoke::AppContext& app, database::Database database, std::string user_id,
         ImportEntity entity) -> Prepared<std::optional<Json>> {
        // A failure here returns the session error unchanged, and no work item is built.
        auto session_id = invoke::import_session_id(app.session);
        if (!session_id) return fail(std::move(session_id).error());
        // The database copy is moved into the item, and the session id is copied out of its Result
        // now. The body therefore never reads the session again.
        return WorkItem<std::optional<Json>, std::string>{
            [&app, database = std::move(database), stages = stage_access(app), session_id = *session_id,
             user_id = std::move(user_id), entity] {
              return select_import_file(app, database, stages, session_id, user_id, entity);
            },
            nullptr};
      });

  // Cancelling needs no database. It works only on the staged import reached through the stage
  // access, the session, the user and the token.
  table.add_async_prepared(
      "cancel_import", std::string(kImportBusy),
      params(invoke::app_handle(), invoke::text("userId"), invoke::text("token")),
      [](invoke::AppContext& app, std::string user_id, std::string token) -> Prepared<void> {
        // As in every command, the session check runs before anything is queued.
        auto session_id = invoke::import_session_id(app.session);
        if (!session_id) return fail(std::move(session_id).error());
        // The user id and the token are moved in. Only the stage access and session id are
        // captured from the preparation step.
        return WorkItem<void, std::string>{[stages = stage_access(app), session_id = *session_id,
                                            user_id = std::move(user_id), token = std::move(token)] {
                                             return cancel_import(stages, session_id, user_id, token);
                                           },
                                           nullptr};
      });

  // The sheet and delimiter arrive as plain text. Their checks happen in configure_import, inside
  // the work item.
  table.add_async_prepared(
      "configure_import", std::string(kImportInvalidFile),
      params(invoke::app_handle(), invoke::database_copy(), invoke::text("userId"), invoke::text("token"),
             invoke::text("sheet"), invoke::text("delimiter")),
      [](invoke::AppContext& app, database::Database database, std::string user_id, std::string token,
         std::string sheet, std::string delimiter) -> Prepared<Json> {
        auto session_id = invoke::import_session_id(app.session);
        if (!session_id) return fail(std::move(session_id).error());
        // Every string argument is moved into the item, leaving the lambda's parameters empty.
        return WorkItem<Json, std::string>{[database = std::move(database), stages = stage_access(app),
                                            session_id = *session_id, user_id = std::move(user_id),
                                            token = std::move(token), sheet = std::move(sheet),
                                            delimiter = std::move(delimiter)] {
                                             return configure_import(database, stages, session_id, user_id, token,
                                                                     sheet, delimiter);
                                           },
                                           nullptr};
      });

  // The mapping is decoded by import_mapping_argument before this lambda runs. A badly shaped
  // mapping therefore never reaches the work item.
  table.add_async_prepared(
      "validate_import", std::string(kImportDatabase),
      params(invoke::app_handle(), invoke::database_copy(), invoke::text("userId"), invoke::text("token"),
             import_mapping_argument("mapping")),
      [](invoke::AppContext& app, database::Database database, std::string user_id, std::string token,
         ImportMapping mapping) -> Prepared<core::WrittenJson> {
        // As in the other commands, the session is checked first.
        auto session_id = invoke::import_session_id(app.session);
        if (!session_id) return fail(std::move(session_id).error());
        // The item yields core::WrittenJson rather than Json.
        return WorkItem<core::WrittenJson, std::string>{
            [database = std::move(database), stages = stage_access(app), session_id = *session_id,
             user_id = std::move(user_id), token = std::move(token), mapping = std::move(mapping)] {
              return validate_import(database, stages, session_id, user_id, token, mapping);
            },
            nullptr};
      });

  // A failing commit falls back to IMPORT_DATABASE, like validation.
  table.add_async_prepared(
      "commit_import", std::string(kImportDatabase),
      params(invoke::app_handle(), invoke::database_copy(), invoke::text("userId"), invoke::text("token")),
      [](invoke::AppContext& app, database::Database database, std::string user_id,
         std::string token) -> Prepared<Json> {
        // A session refusal ends the command here, before anything is written.
        auto session_id = invoke::import_session_id(app.session);
        if (!session_id) return fail(std::move(session_id).error());
        return WorkItem<Json, std::string>{[database = std::move(database), stages = stage_access(app),
                                            session_id = *session_id, user_id = std::move(user_id),
                                            token = std::move(token)] {
                                             return commit_import(database, stages, session_id, user_id, token);
                                           },
                                           nullptr};
      });

  // The token is optional and is moved into the item as std::optional. Like select_import_file,
  // this item captures app by reference.
  table.add_async_prepared(
      "export_import_csv", std::string(kImportInvalidFile),
      params(invoke::app_handle(), invoke::database_copy(), invoke::text("userId"),
             invoke::enumeration<ImportEntity>("entity"), invoke::optional_text("token")),
      [](invoke::AppContext& app, database::Database database, std::string user_id, ImportEntity entity,
         std::optional<std::string> token) -> Prepared<bool> {
        auto session_id = invoke::import_session_id(app.session);
        if (!session_id) return fail(std::move(session_id).error());
        // The entity is copied by value alongside the moved strings.
        return WorkItem<bool, std::string>{[&app, database = std::move(database), stages = stage_access(app),
                                            session_id = *session_id, user_id = std::move(user_id), entity,
                                            token = std::move(token)] {
                                             return export_import_csv(app, database, stages, session_id, user_id,
                                                                      entity, token);
                                           },
                                           nullptr};
      });
}

}  // namespace tavrel::import
