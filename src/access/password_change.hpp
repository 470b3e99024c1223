#pragma once

#include <string_view>

#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::access {

// Whether the user must replace a temporary password before anything else. Any database failure
// gives "AUTH_STORAGE". Writes nothing; takes part in the caller's transaction when there is one.
Result<bool> is_password_change_required(database::Connection& connection, std::string_view user_id);

}  // namespace tavrel::access
