/*
 * Resolves a user's effective permission codes with one query and checks single codes against
 * them. An active user whose active role is named Administrator holds every code in the
 * permissions table. Any other active user holds only the codes linked to the role through
 * role_permissions. require_active_permission adds an active-user test and reduces every failure
 * to a ServiceError. check_command_permission opens its own connection first.
 */
#include "access/rbac.hpp"

#include <algorithm>

namespace tavrel::access {

namespace {

// For an inactive user, an inactive role or an unknown id, the EXISTS is false for every row, so
// the result is empty rather than an error.
constexpr const char* kPermissionCodesSql =
    "SELECT p.code FROM permissions p WHERE EXISTS(\n"
    "      SELECT 1 FROM users u JOIN roles r ON r.id=u.role_id\n"
    "      WHERE u.id=?1 AND u.is_active=1 AND r.is_active=1 AND\n"
    "      (r.name='Administrator' OR EXISTS(SELECT 1 FROM role_permissions rp WHERE rp.role_id=r.id AND "
    "rp.permission_id=p.id))) ORDER BY p.code";

}  // namespace

Result<std::vector<std::string>> user_permission_codes(database::Connection& connection, std::string_view user_id) {
  try {
    auto statement = connection.prepare(kPermissionCodesSql);
    statement.bind(1, user_id);
    std::vector<std::string> codes;
    while (statement.step()) {
      // A code column that is not text is treated as a request error instead of being converted.
      if (sqlite3_column_type(statement.handle(), 0) != SQLITE_TEXT) return fail(map_request_error());
      codes.push_back(statement.get_text(0));
    }
    return codes;
  } catch (const database::SqliteError&) {
    return fail(map_request_error());
  }
}

Status require_permission(database::Connection& connection, std::string_view user_id, std::string_view code) {
  auto codes = user_permission_codes(connection, user_id);
  if (!codes) return fail(std::move(codes).error());
  const auto& held = codes.value();
  // Exact, case-sensitive match against the held codes.
  if (std::find(held.begin(), held.end(), code) != held.end()) return {};
  return fail(std::string(kAccessDenied));
}

Result<void, ServiceError> require_active_permission(database::Connection& connection, std::string_view user_id,
                                                     std::string_view code) {
  // Any failure of require_permission, storage errors included, becomes Forbidden here.
  if (!require_permission(connection, user_id, code)) return fail(ServiceError::Forbidden);
  try {
    auto statement = connection.prepare("SELECT EXISTS(SELECT 1 FROM users WHERE id=?1 AND is_active=1)");
    statement.bind(1, user_id);
    if (!statement.step() || statement.get_int64(0) == 0) return fail(ServiceError::Forbidden);
    return {};
  } catch (const database::SqliteError&) {
    return fail(log_database_error());
  }
}

Status check_command_permission(const database::Database& database, std::string_view user_id, std::string_view code) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  return require_permission(connection.value().connection, user_id, code);
}

Status require_active_role(database::Connection& connection, std::string_view role_id) {
  try {
    auto statement = connection.prepare("SELECT EXISTS(SELECT 1 FROM roles WHERE id=?1 AND is_active=1)");
    statement.bind(1, role_id);
    // An unknown role and an inactive role both give RBAC_INACTIVE.
    if (!statement.step() || statement.get_int64(0) == 0) return fail(std::string("RBAC_INACTIVE"));
    return {};
  } catch (const database::SqliteError&) {
    return fail(map_request_error());
  }
}

}  // namespace tavrel::access
