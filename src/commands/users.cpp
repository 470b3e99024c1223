// User-account commands: the users screen's list, the role choices, creation, editing and the
// active/inactive switch. (The signed-in user's own codes, get_user_permissions, are served with
// sign-in.)

#include <sodium.h>

#include <string>

#include "app/json.hpp"
#include "commands/command_areas.hpp"
#include "commands/command_table.hpp"
#include "commands/session_access.hpp"
#include "database/database.hpp"
#include "services/user_accounts.hpp"

namespace tavrel::commands {

namespace {

// The record read from create_user's "input" argument. All four fields are required strings, and
// the password is one of them.
struct CreateUserInput {
  std::string fullName;
  std::string username;
  std::string password;
  std::string roleId;

  static constexpr std::string_view kRecordName = "CreateUserInput";
  static void describe(RecordFields<CreateUserInput>& f) {
    f("fullName", &CreateUserInput::fullName)("username", &CreateUserInput::username)(
        "password", &CreateUserInput::password)("roleId", &CreateUserInput::roleId);
  }
};

// Update carries no password. isActive is false when the record is constructed.
struct UpdateUserInput {
  std::string id;
  std::string fullName;
  std::string username;
  std::string roleId;
  bool isActive = false;

  static constexpr std::string_view kRecordName = "UpdateUserInput";
  static void describe(RecordFields<UpdateUserInput>& f) {
    f("id", &UpdateUserInput::id)("fullName", &UpdateUserInput::fullName)("username", &UpdateUserInput::username)(
        "roleId", &UpdateUserInput::roleId)("isActive", &UpdateUserInput::isActive);
  }
};

// The same helper as in roles.cpp, kept in this file's own anonymous namespace: each item goes
// through services::to_json, in order.
template <typename T>
Json json_list(const std::vector<T>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(services::to_json(item));
  return out;
}

// list_users and get_roles take no session, unlike the three changes below.
Result<Json> list_users(db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  auto users = services::list_users(**connection);
  if (!users) return fail(users.error());
  return json_list(*users);
}

Result<Json> get_roles(db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  auto roles = services::get_roles(**connection);
  if (!roles) return fail(roles.error());
  return json_list(*roles);
}

Result<Json> create_user(app::Session& session, CreateUserInput input, db::Database& database) {
  // The four strings move into the service input positionally (fullName, username, password,
  // roleId). All four share one type, so a wrong order compiles.
  services::CreateUserInput typed{std::move(input.fullName), std::move(input.username), std::move(input.password),
                                  std::move(input.roleId)};
  auto prepared = services::prepare_new_user(typed);
  // The password is zeroed right after preparation and before its result is checked, so it is
  // wiped whether preparation succeeded or failed.
  sodium_memzero(typed.password.data(), typed.password.size());
  if (!prepared) return fail(prepared.error());
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  auto created = services::create_user(**connection, current, *prepared);
  if (!created) return fail(created.error());
  return services::to_json(*created);
}

Status update_user(app::Session& session, UpdateUserInput input, db::Database& database) {
  // Names are checked before any connection is opened, and the checked result travels to the
  // service with the input.
  auto names = services::check_account_names(input.fullName, input.username);
  if (!names) return fail(names.error());
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  // The fields are copied into the brace list, not moved, in the order id, fullName, username,
  // roleId, isActive.
  return services::update_user(**connection, current,
                               {input.id, input.fullName, input.username, input.roleId, input.isActive}, *names);
}

// Only the id is needed. The service receives the session wrapper alongside it.
Status delete_user(app::Session& session, const std::string& id, db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  return services::delete_user(**connection, current, id);
}

}  // namespace

// Each params list follows its function's parameter order, with the session first for the three
// changes.
void register_users_commands(CommandTable& table) {
  table.add_sync("list_users", params(database()), list_users);
  table.add_sync("get_roles", params(database()), get_roles);
  table.add_sync("create_user", params(session(), record<CreateUserInput>("input"), database()), create_user);
  table.add_sync("update_user", params(session(), record<UpdateUserInput>("input"), database()), update_user);
  table.add_sync("delete_user", params(session(), text("id"), database()), delete_user);
}

}  // namespace tavrel::commands
