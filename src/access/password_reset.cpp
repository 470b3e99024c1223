/*
 * Implements an administrator resetting another user's password and the forced change that follows
 * it. Each runs in a BEGIN IMMEDIATE transaction. Each re-runs the guard through
 * authorize_session_command to learn the acting user, writes the new hash with set_user_password,
 * records a security event, then commits. Any early return skips commit_transaction.
 * set_user_password also sets or clears the pending-change flag and deletes the user's sessions.
 */
#include "access/password_reset.hpp"
#include "core/errors.hpp"
#include "access/administrator_checks.hpp"
#include "access/command_guard.hpp"
#include "access/password_change.hpp"
#include "access/password.hpp"
#include "access/setup_service.hpp"

#include <optional>

#include "database/transaction_steps.hpp"

namespace tavrel::access {

Status set_user_password(database::Connection& connection, std::string_view user_id, std::string_view password_hash,
                         bool change_required) {
  try {
    {
      auto statement =
          connection.prepare("UPDATE users SET password_hash=?1,updated_at=CURRENT_TIMESTAMP WHERE id=?2 AND is_active=1");
      statement.bind_all(password_hash, user_id);
      statement.run();
    }
    // changes() reports the UPDATE just run. Its is_active filter means an inactive or unknown id
    // changes zero rows and gives RECOVERY_INVALID.
    if (connection.changes() != 1) return fail(std::string("RECOVERY_INVALID"));
    {
      // Upsert keyed on user_id: it creates the flag row the first time and overwrites required
      // afterwards.
      auto statement = connection.prepare(
          "INSERT INTO password_changes(user_id,required) VALUES(?1,?2) ON CONFLICT(user_id) DO UPDATE SET "
          "required=excluded.required");
      statement.bind_all(user_id, change_required ? 1 : 0);
      statement.run();
    }
    // Deletes every session of the user, including the caller's own in change_required_password.
    auto statement = connection.prepare("DELETE FROM sessions WHERE user_id=?1");
    statement.bind(1, user_id);
    statement.run();
    return {};
  } catch (const database::SqliteError&) {
    return fail(std::string(kAuthStorage));
  }
}

Result<std::string> current_session_id(CurrentSession& session) {
  const SessionRead current = session.read();
  if (current.poisoned || !current.id) return fail(std::string("FORBIDDEN"));
  return *current.id;
}

Result<std::string> hash_new_password(std::string_view password) {
  auto hash = hash_password(password);
  // Policy failures and hashing failures collapse into one code, so the caller cannot tell them
  // apart.
  if (!hash) return fail(std::string("PASSWORD_POLICY"));
  return std::move(*hash);
}

Status reset_user_password(database::Connection& connection, const std::string& session_id, std::string_view target_id,
                           std::string_view password_hash) {
  std::optional<database::Transaction> transaction;
  // The write lock is taken before the guard runs, so the permission checks, the target checks and
  // the writes all see one state.
  if (!database::begin_transaction(transaction, connection, "BEGIN IMMEDIATE")) return fail(std::string(kAuthStorage));

  auto actor = authorize_session_command(connection, session_id, "reset_user_password");
  if (!actor) return fail(actor.error());
  // An actor cannot reset their own password here. Example: actor "u1" with target "u1" gives
  // AUTH_SELF_RESET.
  if (*actor == target_id) return fail(std::string("AUTH_SELF_RESET"));

  bool target_is_administrator = false;
  try {
    auto statement = connection.prepare(
        "SELECT EXISTS(SELECT 1 FROM users u JOIN roles r ON r.id=u.role_id WHERE u.id=?1 AND "
        "r.name='Administrator')");
    statement.bind(1, target_id);
    if (!statement.step()) return fail(std::string(kAuthStorage));
    target_is_administrator = statement.get_int64(0) != 0;
  } catch (const database::SqliteError&) {
    return fail(std::string(kAuthStorage));
  }
  // An Administrator target also needs the actor to pass require_active_administrator, on top of
  // the users.password_reset permission the guard checked.
  if (target_is_administrator) {
    if (auto allowed = require_active_administrator(connection, *actor); !allowed) {
      return fail(allowed.error());
    }
  }

  // true marks the new password as temporary, so the guard restricts the target until they change
  // it.
  if (auto stored = set_user_password(connection, target_id, password_hash, true); !stored) {
    return fail(stored.error());
  }
  const std::string target(target_id);
  if (auto event = write_security_event(connection, *actor, "USER_PASSWORD_RESET_BY_ADMIN", target); !event) {
    return fail(event.error());
  }
  if (!database::commit_transaction(transaction)) return fail(std::string(kAuthStorage));
  return {};
}

Status change_required_password(database::Connection& connection, CurrentSession& session,
                                const std::string& session_id, std::string_view new_password,
                                std::string_view password_hash) {
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, connection, "BEGIN IMMEDIATE")) return fail(std::string(kAuthStorage));

  auto user = authorize_session_command(connection, session_id, "change_required_password");
  if (!user) return fail(user.error());

  // Here a storage failure is reported as AUTH_STORAGE. A user with no pending change gets
  // RECOVERY_INVALID.
  auto pending = is_password_change_required(connection, *user);
  if (!pending) return fail(std::string(kAuthStorage));
  if (!*pending) return fail(std::string("RECOVERY_INVALID"));

  std::string current_hash;
  try {
    auto statement = connection.prepare("SELECT password_hash FROM users WHERE id=?1");
    statement.bind(1, *user);
    if (!statement.step()) return fail(std::string(kAuthStorage));
    current_hash = statement.get_text(0);
  } catch (const database::SqliteError&) {
    return fail(std::string(kAuthStorage));
  }
  // The plain new password is checked against the current hash, so reusing the temporary password
  // gives PASSWORD_REUSE.
  if (verify_password(new_password, current_hash)) return fail(std::string("PASSWORD_REUSE"));

  if (auto stored = set_user_password(connection, *user, password_hash, false); !stored) return fail(stored.error());
  if (auto event = write_security_event(connection, *user, "PASSWORD_CHANGED_AFTER_RESET", *user); !event) {
    return fail(event.error());
  }
  if (!database::commit_transaction(transaction)) return fail(std::string(kAuthStorage));
  // Runs only after the commit. set_user_password already deleted the session row, and this
  // empties the in-memory id to match. A broken lock returns FORBIDDEN even though the change is
  // committed.
  if (!session.clear()) return fail(std::string("FORBIDDEN"));
  return {};
}

}  // namespace tavrel::access
