#pragma once

// Password reset by an administrator (the new password is temporary) and the forced change that
// follows it. Both write in one immediate transaction that re-runs the command guard.

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/sqlite.hpp"
#include "access/current_session.hpp"

namespace tavrel::access {

// Stores a new hash for an active user, sets the pending-change flag and ends all of the user's
// sessions. Runs in the caller's transaction. "RECOVERY_INVALID" when no active user has the id,
// "AUTH_STORAGE" on a database failure.
Status set_user_password(database::Connection& connection, std::string_view user_id, std::string_view password_hash,
                         bool change_required);

// The current session id; "FORBIDDEN" when nobody is signed in or the lock is broken.
Result<std::string> current_session_id(CurrentSession& session);

// The new password hashed; any failure (length rule or hashing) is "PASSWORD_POLICY".
Result<std::string> hash_new_password(std::string_view password);

// The body of `reset_user_password` after the session was read, the connection opened and the
// new password hashed.
Status reset_user_password(database::Connection& connection, const std::string& session_id, std::string_view target_id,
                           std::string_view password_hash);

// The body of `change_required_password` after the connection was opened, the session read and
// the new password hashed. Empties the current session when the change is committed.
Status change_required_password(database::Connection& connection, CurrentSession& session,
                                const std::string& session_id, std::string_view new_password,
                                std::string_view password_hash);

}  // namespace tavrel::access
