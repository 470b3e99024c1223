#pragma once

// Password hashing as the sign-in module will offer it. Until that module is in the tree this
// stand-in implements the same contract; afterwards it forwards to it.

#include <string>
#include <string_view>

#include "app/result.hpp"

namespace tavrel::interim {

// Length policy (10..1024 bytes) then Argon2id; "Password must contain at least 10 characters."
// or "Unable to secure password.".
Result<std::string> hash_password(std::string_view password);
bool verify_password(std::string_view password, std::string_view phc);

}  // namespace tavrel::interim
