/*
 * Writes the audit row for an administration action and attributes it to the user who owns the
 * current session. It reads the session state and refuses a poisoned state or an absent session.
 * It then looks up that session's user_id on the caller's connection and passes the row to the
 * shared audit writer, with "administration" as module and entity type and "{}" as metadata.
 */
#include "access/admin_audit.hpp"
#include "core/errors.hpp"
#include "database/audit_rows.hpp"
#include "database/sqlite.hpp"

namespace tavrel::access {

Status write_admin_audit(database::Connection& connection, CurrentSession& session, std::string_view action,
                         const std::optional<std::string>& target_id) {
  const SessionRead current = session.read();
  if (current.poisoned) return fail(std::string("Session indisponible."));
  if (!current.id) return fail(std::string(kAccessDenied));

  std::string actor;
  try {
    auto statement = connection.prepare("SELECT user_id FROM sessions WHERE id=?1");
    statement.bind(1, *current.id);
    // The session row must exist and its user_id must be stored as TEXT. A deleted session or a
    // NULL user_id gives the generic failure instead of an audit row with no actor.
    if (!statement.step() || sqlite3_column_type(statement.handle(), 0) != SQLITE_TEXT) {
      return fail(std::string(kRequestFailed));
    }
    actor = statement.get_text(0);
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  return database::audit_row(connection, actor, action, "administration", "administration", target_id, action, "{}");
}

}  // namespace tavrel::access
