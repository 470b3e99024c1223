// Password and recovery commands: the administrator's password reset and the forced change that
// follows it.

#include <sodium.h>

#include <string>

#include "commands/command_areas.hpp"
#include "commands/command_table.hpp"
#include "commands/session_access.hpp"
#include "database/database.hpp"
#include "services/password_reset.hpp"

namespace tavrel::commands {

namespace {

// The typed password is not kept in memory longer than the command.
struct WipedOnExit {
  // Refers to the command's own password parameter, so the guard must be declared after it and
  // never outlive it.
  std::string& secret;
  ~WipedOnExit() {
    // The bytes are overwritten before clear(), because clear() alone only resets the size and
    // leaves the text in the buffer.
    sodium_memzero(secret.data(), secret.size());
    secret.clear();
  }
};

Status reset_user_password(app::Session& session, const std::string& id, std::string new_password,
                           db::Database& database) {
  // Built first so the password is wiped on every return, the early failures included.
  WipedOnExit wipe{new_password};
  SessionAccess current(session);
  auto session_id = services::current_session_id(current);
  if (!session_id) return fail(session_id.error());
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  // Hashing comes after the session and connection checks, so a failed check never hashes.
  auto hash = services::hash_new_password(new_password);
  if (!hash) return fail(hash.error());
  return services::reset_user_password(**connection, *session_id, id, *hash);
}

// Unlike the reset, this opens the connection before reading the session, and it hands the service
// both the plaintext and the hash.
Status change_required_password(db::Database& database, app::Session& session, std::string new_password) {
  WipedOnExit wipe{new_password};
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  auto session_id = services::current_session_id(current);
  if (!session_id) return fail(session_id.error());
  auto hash = services::hash_new_password(new_password);
  if (!hash) return fail(hash.error());
  return services::change_required_password(**connection, current, *session_id, new_password, *hash);
}

}  // namespace

void register_recovery_commands(CommandTable& table) {
  // Each params list follows the order of its function's parameters.
  table.add_sync("reset_user_password", params(session(), text("id"), text("newPassword"), database()),
                 reset_user_password);
  table.add_sync("change_required_password", params(database(), session(), text("newPassword")),
                 change_required_password);
}

}  // namespace tavrel::commands
