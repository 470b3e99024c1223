/*
 * Inserts command-test rows straight into the database and returns their new ids, so calls can be
 * chained. Each id is a fresh random UUID v4. seed_signed_in_user calls role, then user, then
 * session, because each row needs the id of the one before it.
 */
#include "support/seed.hpp"

#include <stdexcept>

#include "platform/random.hpp"

namespace tavrel::test_support {

std::string seed_role(database::Connection& connection, std::string_view name, bool active) {
  const std::string id = platform::new_uuid_v4();
  // The flag is stored as 1 or 0.
  connection.prepare("INSERT INTO roles (id, name, is_active) VALUES (?1, ?2, ?3)")
      .bind_all(id, std::string(name), active ? 1 : 0)
      .run();
  return id;
}

void seed_grant(database::Connection& connection, std::string_view role_id, std::string_view code) {
  // INSERT … SELECT adds no row, and raises no SQLite error, when no permission has this code. The
  // changes() check just after run turns that silent case into an exception.
  connection
      .prepare("INSERT INTO role_permissions (role_id, permission_id) SELECT ?1, id FROM permissions WHERE code=?2")
      .bind_all(std::string(role_id), std::string(code))
      .run();
  if (connection.changes() != 1) throw std::runtime_error("unknown permission code " + std::string(code));
}

std::string seed_user(database::Connection& connection, std::string_view role_id, std::string_view username,
                      bool active) {
  const std::string id = platform::new_uuid_v4();
  auto statement = connection.prepare(
      "INSERT INTO users (id, role_id, full_name, username, password_hash, is_active) VALUES (?1, ?2, ?3, ?4, 'x', ?5)");
  statement.bind(1, id);
  // An empty role_id is bound as SQL NULL, not as an empty string. That gives the user no role
  // instead of a role reference that points at nothing.
  if (role_id.empty()) {
    statement.bind(2, nullptr);
  } else {
    statement.bind(2, role_id);
  }
  // The full name comes from the username, e.g. "alice" gives "alice Fixture".
  statement.bind(3, std::string(username) + " Fixture").bind(4, username).bind(5, active ? 1 : 0);
  statement.run();
  return id;
}

std::string seed_session(database::Connection& connection, std::string_view user_id, bool persistent,
                         std::string_view expires_at) {
  const std::string id = platform::new_uuid_v4();
  // expires_at is pasted into the SQL text so that SQLite evaluates it as an expression. The text
  // then changes from call to call, which is why the statement is prepared uncached. The token
  // hash "hash-<id>" differs for each session.
  connection
      .prepare_uncached("INSERT INTO sessions (id, user_id, token_hash, persistent, expires_at) VALUES (?1, ?2, ?3, ?4, " +
                        std::string(expires_at) + ")")
      .bind_all(id, std::string(user_id), "hash-" + id, persistent ? 1 : 0)
      .run();
  return id;
}

SignedInUser seed_signed_in_user(database::Connection& connection, std::string_view role_name,
                                 std::string_view username) {
  SignedInUser user;
  // The defaults apply here: an active role, an active user, and a persistent session with a NULL
  // expiry.
  user.role_id = seed_role(connection, role_name);
  user.user_id = seed_user(connection, user.role_id, username);
  user.session_id = seed_session(connection, user.user_id);
  return user;
}

void seed_password_change(database::Connection& connection, std::string_view user_id, bool required) {
  // This is an upsert, so a second call for the same user overwrites required instead of breaking
  // the uniqueness of user_id.
  connection
      .prepare("INSERT INTO password_changes (user_id, required) VALUES (?1, ?2) "
               "ON CONFLICT(user_id) DO UPDATE SET required=excluded.required")
      .bind_all(std::string(user_id), required ? 1 : 0)
      .run();
}

}  // namespace tavrel::test_support
