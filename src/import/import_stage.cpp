/*
 * Finds the process's staged import again for a token, user and session, dropping it once too old.
 * Also checks that a caller may import an entity: the command guard under "bulk_import", then the
 * entity's import permission. The connection guard overloads open their own connection for that
 * check, and one of them takes the stage's own fields.
 */
#include "import/import_stage.hpp"

#include "access/command_guard.hpp"
#include "access/rbac.hpp"
#include "import/import_errors.hpp"

namespace tavrel::import {

namespace {

constexpr std::string_view kGuardCommand = "bulk_import";

}  // namespace

Result<ImportStage*> find_import_stage(std::shared_ptr<ImportStage>& slot, std::string_view token,
                                       std::string_view user_id, std::string_view session_id,
                                       std::chrono::steady_clock::time_point now) {
  // An empty slot, a lapsed stage and a mismatch all answer the same code.
  if (!slot) return fail(std::string(kImportExpired));
  // The age is truncated to whole seconds, so a stage 900.9 seconds old counts as 900 and still
  // passes.
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - slot->staged_at).count();
  if (age > kStageLifetimeSeconds) {
    // Only expiry clears the slot; a mismatch leaves the stage in place for its owner.
    slot.reset();
    return fail(std::string(kImportExpired));
  }
  if (slot->token != token || slot->user_id != user_id || slot->session_id != session_id) {
    return fail(std::string(kImportExpired));
  }
  return slot.get();
}

Status require_import_permission(database::Connection& connection, const std::string& session_id,
                                 const std::string& user_id, ImportEntity entity) {
  // The guard is given arguments holding only the user id.
  invoke::ArgsJson args = invoke::ArgsJson::object();
  args["userId"] = user_id;
  // A guard failure is returned as it is, and the permission is then not checked.
  if (auto authorized = access::authorize_command(connection, session_id, kGuardCommand, args); !authorized) {
    return authorized;
  }
  if (!access::require_permission(connection, user_id, import_permission(entity))) {
    return fail(std::string(kImportForbidden));
  }
  return {};
}

Status import_connection_guard(const database::Database& database, const std::string& session_id,
                               const std::string& user_id, ImportEntity entity) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  return require_import_permission(connection->connection, session_id, user_id, entity);
}

Status import_connection_guard(const database::Database& database, const ImportStage& stage) {
  return import_connection_guard(database, stage.session_id, stage.user_id, stage.entity);
}

}  // namespace tavrel::import
