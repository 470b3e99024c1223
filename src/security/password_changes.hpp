#pragma once

// Whether a user must replace a password given by an administrator before doing anything else.

#include <string_view>

#include "app/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::security {

inline constexpr const char* kAuthStorage = "AUTH_STORAGE";

// True when password_changes holds required=1 for the user; an unknown user answers false.
// Any database failure: "AUTH_STORAGE". Writes nothing; runs in the caller's transaction if any.
Result<bool> is_password_change_required(db::Connection& connection, std::string_view user_id);

}  // namespace tavrel::security
