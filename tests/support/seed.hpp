#pragma once

// Rows inserted directly for command tests: roles, users, grants, sessions and pending password
// changes. Fixture users get a placeholder hash: these tests never verify a password.

#include <string>
#include <string_view>

#include "database/sqlite.hpp"

namespace tavrel::test_support {

// A new role; returns its id.
std::string seed_role(database::Connection& connection, std::string_view name, bool active = true);
// Grants a permission code (seeded by the migrations) to a role.
void seed_grant(database::Connection& connection, std::string_view role_id, std::string_view code);
// A new user of that role (role_id may be empty: no role); returns its id.
std::string seed_user(database::Connection& connection, std::string_view role_id, std::string_view username,
                      bool active = true);
// A new session of that user; `expires_at` is an SQL expression ("NULL", "datetime('now','-1 hour')").
std::string seed_session(database::Connection& connection, std::string_view user_id, bool persistent = true,
                         std::string_view expires_at = "NULL");
// A role, a user and a live session: what a signed-in caller needs in the database.
struct SignedInUser {
  std::string role_id;
  std::string user_id;
  std::string session_id;
};
// A new role named `role_name` (no grants), a user `username` of it and a live remembered session
// of that user.
SignedInUser seed_signed_in_user(database::Connection& connection, std::string_view role_name,
                                 std::string_view username);
// Marks a password change pending (required = 1) for the user.
void seed_password_change(database::Connection& connection, std::string_view user_id, bool required = true);

}  // namespace tavrel::test_support
