/*
 * Two helpers for password resets and owner-key recovery: one checks that a user is an active
 * administrator, and one writes security audit rows through the shared audit writer. Both turn any
 * storage failure into "AUTH_STORAGE".
 */
#include "access/administrator_checks.hpp"

#include "core/errors.hpp"
#include "database/audit_log.hpp"
#include "database/sqlite.hpp"

namespace tavrel::access {

namespace {
// Turns the optional string into an optional view over the caller's string, so the argument must
// outlive the audit call.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}
}  // namespace

Status require_active_administrator(database::Connection& connection, std::string_view user_id) {
  try {
    auto statement = connection.prepare(
        "SELECT EXISTS(SELECT 1 FROM users u JOIN roles r ON r.id=u.role_id WHERE u.id=?1 AND u.is_active=1 AND "
        "r.name='Administrator')");
    statement.bind(1, user_id);
    // EXISTS always yields one row holding 0 or 1. An unknown user, an inactive one or one of
    // another role all read 0 and give the same "RECOVERY_INVALID".
    if (statement.step() && statement.get_int64(0) == 1) return {};
    return fail(std::string("RECOVERY_INVALID"));
  } catch (const database::SqliteError&) {
    return fail(std::string(kAuthStorage));
  }
}

Status write_security_event(database::Connection& connection, const std::optional<std::string>& actor,
                            std::string_view action, const std::optional<std::string>& entity) {
  auto written =
      database::write_audit_log(connection, view(actor), action, "authentication", "user", view(entity), action, "{}");
  // The audit writer's own error text is dropped, so callers only ever see AUTH_STORAGE.
  if (!written) return fail(std::string(kAuthStorage));
  return {};
}

}  // namespace tavrel::access
