#pragma once

// The command guard: decides, in a fixed order, whether the current session may run a command.
// It reads the database and never changes it.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "invoke/decoding.hpp"
#include "database/sqlite.hpp"

namespace tavrel::access {

inline constexpr const char* kPasswordChangeRequired = "PASSWORD_CHANGE_REQUIRED";

// The commands that run with or without a session.
bool is_public_command(std::string_view command);

// Checks, in this order: public command; a current session; a live session of an active user;
// "userId" (when present) a text equal to that user; a pending password change (only "logout" and
// "change_required_password" pass); then the fixed table of commands without "userId", or for any
// other command a "userId" equal to the session user. Failures: "Accès non autorisé.",
// "PASSWORD_CHANGE_REQUIRED", "AUTH_STORAGE", "Unable to complete the requested operation.".
Status authorize_command(database::Connection& connection, const std::optional<std::string>& session_id,
                         std::string_view command, const invoke::ArgsJson& args);

// For bodies that carry no "userId": runs the guard with an empty argument object and answers the
// acting user's id ("AUTH_STORAGE" when the session row cannot be read).
Result<std::string> authorize_session_command(database::Connection& connection,
                                              const std::optional<std::string>& session_id, std::string_view command);

}  // namespace tavrel::access
