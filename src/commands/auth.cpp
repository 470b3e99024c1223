// Sign-in, sign-out, session restore and the signed-in user's permission codes.

#include <optional>
#include <string>
#include <vector>

#include "app/errors.hpp"
#include "app/json.hpp"
#include "app/states.hpp"
#include "commands/command_areas.hpp"
#include "commands/command_table.hpp"
#include "database/database.hpp"
#include "security/auth_service.hpp"
#include "security/password.hpp"
#include "security/password_change.hpp"
#include "security/rbac.hpp"

namespace tavrel::commands {

namespace {

// Reads the pending password change for the result, then makes the signed-in (or restored)
// session the current one: a call that answers with an error never leaves a current session.
// The session row is committed before this runs.
Result<Json> finish_session(app::Session& session, db::Connection& connection, security::SessionResult result) {
  // The flag is read from the database after the session row exists. A lookup failure becomes the
  // generic request error, so its own error is not passed on.
  auto must_change = security::is_password_change_required(connection, result.user.id);
  if (!must_change) return fail(map_request_error());
  result.user.must_change_password = must_change.value();
  if (auto set = app::set_current_session(session, result.session_id); !set) return fail(set.error());
  return security::to_json(result);
}

Result<Json> login(app::Session& session, std::string username, std::string password, bool remember_me,
                   db::Database& database) {
  // Constructed before any check, so it is in scope on every return path below, including the
  // early failures.
  security::WipeOnExit wipe_password(password);
  // Input is checked before a connection is opened, so malformed input costs no database work.
  if (auto checked = security::check_sign_in_input(username, password); !checked) return fail(checked.error());
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  // The security calls take the connection handle held inside the connect result, not the result
  // itself.
  auto signed_in = security::sign_in(connection->connection, username, password, remember_me);
  if (!signed_in) return fail(std::move(signed_in).error());
  return finish_session(session, connection->connection, std::move(signed_in).value());
}

Status logout(app::Session& session, std::string session_id, db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  // The current session ends whatever id the call names.
  if (auto cleared = app::set_current_session(session, std::nullopt); !cleared) return fail(cleared.error());
  // Sign-out comes after the current session is cleared, so a failed sign_out still leaves no
  // current session. A failure to clear returns before the session row is touched.
  return security::sign_out(connection->connection, session_id);
}

Result<Json> restore_session(app::Session& session, db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  // Nothing from the caller is passed: restoring relies only on remembered state stored in the
  // database.
  auto restored = security::restore_remembered_session(connection->connection);
  if (!restored) return fail(std::move(restored).error());
  return finish_session(session, connection->connection, std::move(restored).value());
}

// The user id comes from the caller's argument, not from the current session.
Result<std::vector<std::string>> get_user_permissions(std::string user_id, db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  return security::user_permission_codes(connection->connection, user_id);
}

}  // namespace

void register_auth_commands(CommandTable& table) {
  // Each lambda moves the parsed strings into its handler. login takes the password by value, so
  // it holds a string of its own that WipeOnExit covers.
  table.add_sync("login", params(session(), text("username"), text("password"), boolean("rememberMe"), database()),
                 [](app::Session& s, std::string username, std::string password, bool remember_me, db::Database& d) {
                   return login(s, std::move(username), std::move(password), remember_me, d);
                 });
  table.add_sync("logout", params(session(), text("sessionId"), database()),
                 [](app::Session& s, std::string id, db::Database& d) { return logout(s, std::move(id), d); });
  table.add_sync("restore_session", params(session(), database()),
                 [](app::Session& s, db::Database& d) { return restore_session(s, d); });
  table.add_sync("get_user_permissions", params(text("userId"), database()),
                 [](std::string user_id, db::Database& d) { return get_user_permissions(std::move(user_id), d); });
}

}  // namespace tavrel::commands
