/*
 * Answers whether a user still has a required password change pending by reading one EXISTS flag,
 * mapping a missing result or any SQLite error to the auth storage error.
 */
#include "access/password_change.hpp"

#include "core/errors.hpp"

namespace tavrel::access {

Result<bool> is_password_change_required(database::Connection& connection, std::string_view user_id) {
  try {
    auto statement =
        connection.prepare("SELECT EXISTS(SELECT 1 FROM password_changes WHERE user_id=?1 AND required=1)");
    statement.bind(1, user_id);
    if (!statement.step()) return fail(map_auth_storage_error());
    return statement.get_int64(0) != 0;
  } catch (const database::SqliteError&) {
    return fail(map_auth_storage_error());
  }
}

}  // namespace tavrel::access
