#pragma once

// User accounts: listing, the roles an account may take, creation, editing and the
// active/inactive switch. Writers run in one deferred transaction with their audit rows and end
// every session of the account they change. No account is ever deleted.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"
#include "access/current_session.hpp"

namespace tavrel::access {

inline constexpr const char* kInvalidUserInformation = "Invalid user information.";
// Longest user name accepted: the longest one sign-in accepts.
inline constexpr std::size_t kMaxUsernameCodePoints = 128;
inline constexpr std::size_t kMinUsernameBytes = 3;

struct UserRecord {
  std::string id;
  std::string full_name;
  std::string username;
  std::string role_id;
  std::string role;
  bool is_active = true;
};
Json to_json(const UserRecord& record);

struct RoleOption {
  std::string id;
  std::string name;
  std::optional<std::string> description;
};
Json to_json(const RoleOption& option);

struct CreateUserInput {
  std::string full_name;
  std::string username;
  std::string password;
  std::string role_id;
};

struct UpdateUserInput {
  std::string id;
  std::string full_name;
  std::string username;
  std::string role_id;
  bool is_active = true;
};

// The trimmed names of an account, checked: a non-empty full name and a user name of 3 bytes
// to 128 code points; else "Invalid user information.".
struct AccountNames {
  std::string full_name;
  std::string username;
};
Result<AccountNames> check_account_names(std::string_view full_name, std::string_view username);

// A new account made ready before any database work: names checked, password hashed.
struct NewUser {
  AccountNames names;
  std::string password_hash;
  std::string role_id;
};
Result<NewUser> prepare_new_user(const CreateUserInput& input);

Result<std::vector<UserRecord>> list_users(database::Connection& connection);
// The same list written straight to JSON text, row by row: an array of the objects to_json gives.
// A stored text that is not UTF-8 fails the read like any unreadable column.
Result<core::WrittenJson> write_user_list(database::Connection& connection);
Result<std::vector<RoleOption>> get_roles(database::Connection& connection);

// The writers take the connection the command has opened (after `prepare_new_user` or
// `check_account_names` succeeded, as the command's order of checks asks).
Result<UserRecord> create_user(database::Connection& connection, CurrentSession& session, const NewUser& user);
Status update_user(database::Connection& connection, CurrentSession& session, const UpdateUserInput& input,
                   const AccountNames& names);
// Switches the account between active and inactive.
Status delete_user(database::Connection& connection, CurrentSession& session, std::string_view id);

}  // namespace tavrel::access
