#pragma once

// Sign-in, sign-out and the restore of a remembered sign-in, on an open connection. The command
// entries (access_commands.cpp) add the connection, the current-session state and the pending
// password change around these steps.

#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::access {

inline constexpr const char* kInvalidCredentials = "Invalid username or password.";
inline constexpr const char* kUnableToCreateSession = "Unable to create session.";
inline constexpr const char* kUnableToRefreshSession = "Unable to refresh session.";
inline constexpr const char* kProtectedStorageUnavailable = "Protected session storage unavailable.";
inline constexpr const char* kSessionExpired = "Session expired.";

// Longest user name that sign-in looks up, in code points (the limit setup and user creation
// apply), and longest password it hashes, in bytes.
inline constexpr std::size_t kMaxSignInUsernameCodePoints = 128;
inline constexpr std::size_t kMaxSignInPasswordBytes = 1024;

struct SessionUser {
  std::string id;
  std::string full_name;
  std::string username;
  std::string role;
  bool is_active = true;
  bool must_change_password = false;
};

struct SessionResult {
  SessionUser user;
  std::string session_id;
};

// {"user":{"id","fullName","username","role","isActive","mustChangePassword"},"sessionId"}
Json to_json(const SessionResult& result);

enum class CredentialDirection { kProtect, kUnprotect };

// The session token through the user's data protection. Error: "Protected session storage unavailable.".
Result<std::string> protect_session_credential(std::string_view bytes, CredentialDirection direction);

// The checks made before any database work: the user name as received is at most 128 code points
// and the password at most 1024 bytes; else "Invalid username or password.".
Status check_sign_in_input(std::string_view username, std::string_view password);

// Looks the trimmed user name up, checks the password and opens a session row (remembered for
// 30 days, else 8 hours) with its audit row in one "BEGIN IMMEDIATE" transaction. The result's
// mustChangePassword is left false: the caller reads it before making the session current.
Result<SessionResult> sign_in(database::Connection& connection, std::string_view username, std::string_view password,
                              bool remember_me);

// Takes up the latest remembered session whose credential opens and whose token verifies, and
// rotates its token and credential without extending it. Every refusal is "Session expired.".
Result<SessionResult> restore_remembered_session(database::Connection& connection);

// Deletes the session row of a sign-in or restore whose caller was answered with an error after
// the row was committed, so that no later restore can take it up. No audit row.
Status discard_session(database::Connection& connection, std::string_view session_id);

// Deletes the session row named and writes "auth.logout" when it existed. No transaction.
Status sign_out(database::Connection& connection, std::string_view session_id);

}  // namespace tavrel::access
