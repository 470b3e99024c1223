/*
 * Decides whether one account change would remove the last active administrator. It reads the
 * account's current state, then the new role if one is given, and counts the other active
 * administrators only when the change would take this account out of that set.
 */
#include "access/user_safety.hpp"

#include "core/errors.hpp"
#include "database/sqlite.hpp"

namespace tavrel::access {

namespace {
constexpr const char* kUserNotFound = "Utilisateur introuvable.";
}  // namespace

Status check_user_safety(database::Connection& connection, std::string_view user_id,
                         const std::optional<std::string>& new_role_id, bool will_be_active) {
  bool active_now = false;
  bool administrator_now = false;
  try {
    auto statement =
        connection.prepare("SELECT u.is_active,r.name FROM users u JOIN roles r ON r.id=u.role_id WHERE u.id=?1");
    statement.bind(1, user_id);
    if (!statement.step()) return fail(std::string(kUserNotFound));
    active_now = statement.get_int64(0) != 0;
    administrator_now = statement.get_text(1) == "Administrator";
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }

  // With no new role the role stays the same, so administrator_after keeps the current value.
  bool administrator_after = administrator_now;
  if (new_role_id) {
    try {
      auto statement = connection.prepare("SELECT name='Administrator' FROM roles WHERE id=?1");
      statement.bind(1, *new_role_id);
      // A role id that matches no row fails as an operation error.
      if (!statement.step()) return fail(std::string(kOperationFailed));
      administrator_after = statement.get_int64(0) != 0;
    } catch (const database::SqliteError&) {
      return fail(std::string(kOperationFailed));
    }
  }

  // Example: setting the only active administrator inactive with no role change passes neither
  // early return. The other active administrators are then counted, and zero refuses the change.
  if (!(active_now && administrator_now)) return {};
  if (will_be_active && administrator_after) return {};

  try {
    auto statement = connection.prepare(
        "SELECT COUNT(*) FROM users u JOIN roles r ON r.id=u.role_id WHERE u.is_active=1 AND "
        "r.name='Administrator' AND u.id<>?1");
    statement.bind(1, user_id);
    if (!statement.step()) return fail(std::string(kOperationFailed));
    if (statement.get_int64(0) == 0) return fail(std::string(kLastAdministrator));
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
  return {};
}

}  // namespace tavrel::access
