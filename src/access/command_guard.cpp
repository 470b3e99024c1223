/*
 * Decides whether a session may run a named command by walking a fixed sequence of checks against
 * the database, and only reads from it. Public commands pass at once. Every other command needs a
 * session id that resolves to an active user with an unexpired session. A pending password change
 * then narrows the allowed commands to logout and change_required_password. After that, commands
 * in the fixed table are gated by a permission code through require_permission, and any other
 * command passes only when its body names the session user as "userId".
 */
#include "access/command_guard.hpp"

#include <array>

#include "core/errors.hpp"
#include "access/password_change.hpp"
#include "access/rbac.hpp"

namespace tavrel::access {

namespace {

// "get_installation_id" is public as well: the recovery screens, shown signed out, display it.
constexpr std::array<std::string_view, 14> kPublicCommands{
    "login",
    "get_app_info",
    "restore_session",
    "check_app_initialized",
    "complete_initial_setup",
    "recover_admin_key",
    "prepare_admin_recovery",
    "create_recovery_request",
    "save_recovery_request",
    "inspect_support_recovery",
    "prepare_support_recovery",
    "inspect_support_recovery_file",
    "use_support_recovery",
    "get_installation_id",
};

// One guard rule: a command name and the permission code it needs. The table is searched in order
// and the first matching row decides.
struct TableRow {
  std::string_view command;
  std::string_view permission;  // empty: any live session
};

// The commands that carry no "userId" ("logout" has its own rule).
constexpr std::array<TableRow, 19> kFixedTable{{
    {"get_roles", "users.view"},
    {"list_users", "users.view"},
    {"list_roles", "roles.view"},
    {"get_permissions_catalog", "roles.view"},
    {"mutate_role", "roles.manage"},
    {"create_user", "users.manage"},
    {"update_user", "users.manage"},
    {"delete_user", "users.manage"},
    {"provision_recovery_key", "users.manage"},
    {"reset_user_password", "users.password_reset"},
    {"update_company", "settings.manage"},
    {"save_company_logo", "settings.manage"},
    {"get_dashboard_stats", "employees.view"},
    {"get_employees_dropdown", "employees.view"},
    {"get_positions_dropdown", "positions.view"},
    {"get_departments_dropdown", "departments.view"},
    {"get_company", ""},
    {"get_user_permissions", ""},
    {"change_required_password", ""},
}};

// Resolves a session id to its user only when the user is active and the session either has no
// expiry or expires after now. Both sides go through SQLite datetime(), so the stored text is
// normalised before comparing. No row means the session is dead.
constexpr const char* kLiveSessionSql =
    "SELECT u.id FROM sessions s JOIN users u ON u.id=s.user_id WHERE s.id=?1 AND u.is_active=1 AND "
    "(s.expires_at IS NULL OR datetime(s.expires_at)>datetime('now'))";

Status denied() { return fail(std::string(kAccessDenied)); }

// True when `args` has `key` holding a text equal to `expected`.
bool text_member_equals(const invoke::ArgsJson& args, std::string_view key, std::string_view expected) {
  // Bodies that are not objects (null, arrays, scalars) never match, so any rule that needs
  // "userId" denies them.
  if (!args.is_object()) return false;
  auto member = args.find(key);
  // A "userId" sent as a number or any other non-text type fails here, even when its value looks
  // equal.
  return member != args.end() && member->is_string() && member->get_ref<const std::string&>() == expected;
}

bool has_member(const invoke::ArgsJson& args, std::string_view key) {
  return args.is_object() && args.find(key) != args.end();
}

// logout may only end the caller's own session: the body's "sessionId" must equal the current
// session id.
Status logout_rule(const invoke::ArgsJson& args, const std::string& session_id) {
  if (text_member_equals(args, "sessionId", session_id)) return {};
  return denied();
}

}  // namespace

// Linear scan with an exact, case-sensitive byte comparison.
bool is_public_command(std::string_view command) {
  for (auto name : kPublicCommands) {
    if (name == command) return true;
  }
  return false;
}

Status authorize_command(database::Connection& connection, const std::optional<std::string>& session_id,
                         std::string_view command, const invoke::ArgsJson& args) {
  // Public commands are decided before the session is looked at, so they pass with an absent or
  // dead session.
  if (is_public_command(command)) return {};
  if (!session_id) return denied();

  std::string user_id;
  try {
    auto statement = connection.prepare(kLiveSessionSql);
    statement.bind(1, *session_id);
    // An unknown session, an expired session or an inactive user all give no row. A SQLite error
    // is also reported as a denial rather than as a storage failure.
    if (!statement.step() || statement.is_null(0)) return denied();
    user_id = statement.get_text(0);
  } catch (const database::SqliteError&) {
    return denied();
  }

  // A body that names another user is refused before any other rule, even for table commands that
  // ignore "userId". Example: session user "u1" with body {"userId":"u2"} is denied.
  if (has_member(args, "userId") && !text_member_equals(args, "userId", user_id)) return denied();

  // This runs before the table, so a user holding every permission is still blocked. Its storage
  // error is passed on unchanged.
  auto pending = is_password_change_required(connection, user_id);
  if (!pending) return fail(std::move(pending).error());
  if (pending.value()) {
    if (command == "logout") return logout_rule(args, *session_id);
    if (command == "change_required_password") return {};
    return fail(std::string(kPasswordChangeRequired));
  }

  // logout is not in the table, so it needs this separate rule in both branches.
  if (command == "logout") return logout_rule(args, *session_id);
  for (const auto& row : kFixedTable) {
    if (row.command != command) continue;
    // An empty permission admits any live session; for example, get_company.
    if (row.permission.empty()) return {};
    return require_permission(connection, user_id, row.permission);
  }

  // Commands outside the table fall through to ownership. A body without "userId" is denied.
  if (text_member_equals(args, "userId", user_id)) return {};
  return denied();
}

Result<std::string> authorize_session_command(database::Connection& connection,
                                              const std::optional<std::string>& session_id, std::string_view command) {
  auto allowed = authorize_command(connection, session_id, command, invoke::ArgsJson::object());
  if (!allowed) return fail(std::move(allowed).error());
  // Reached only when a public command is called without a session, because the guard denies every
  // other command in that case.
  if (!session_id) return fail(map_auth_storage_error());
  try {
    // Expiry and user activity are not filtered again here; the guard has just checked them on
    // this connection.
    auto statement = connection.prepare("SELECT user_id FROM sessions WHERE id=?1");
    statement.bind(1, *session_id);
    if (!statement.step() || statement.is_null(0)) return fail(map_auth_storage_error());
    return statement.get_text(0);
  } catch (const database::SqliteError&) {
    return fail(map_auth_storage_error());
  }
}

}  // namespace tavrel::access
