// Role commands: the permission catalogue, the role list and the six role changes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/json.hpp"
#include "commands/command_areas.hpp"
#include "commands/command_table.hpp"
#include "commands/session_access.hpp"
#include "database/database.hpp"
#include "services/permission_catalogue.hpp"
#include "services/role_management.hpp"

namespace tavrel::commands {

// Maps the text of a role input's "operation" to services::Operation. The "delete" text maps to
// delete_ because delete is a C++ keyword.
template <>
struct EnumSpec<services::Operation> {
  static constexpr std::array<std::pair<std::string_view, services::Operation>, 6> kValues{{
      {"create", services::Operation::create},
      {"update", services::Operation::update},
      {"duplicate", services::Operation::duplicate},
      {"activate", services::Operation::activate},
      {"deactivate", services::Operation::deactivate},
      {"delete", services::Operation::delete_},
  }};
};

namespace {

// A single record serves all six operations, so every field but operation is optional; which
// fields an operation needs is decided by services::mutate_role.
struct RoleInput {
  // A freshly constructed record holds the create operation.
  services::Operation operation = services::Operation::create;
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> permissions;
  std::optional<std::int64_t> revision;

  static constexpr std::string_view kRecordName = "RoleInput";
  // Asks the record reader to refuse an input naming a key twice. RoleInput is the only record in
  // these commands that sets this.
  static constexpr bool kRefuseDuplicateKeys = true;
  static void describe(RecordFields<RoleInput>& f) {
    f("operation", &RoleInput::operation)("id", &RoleInput::id)("name", &RoleInput::name)(
        "description", &RoleInput::description)("permissions", &RoleInput::permissions)("revision",
                                                                                          &RoleInput::revision);
  }
};

// Turns each item into JSON with services::to_json, keeping the vector's order; an empty vector
// gives [].
template <typename T>
Json json_list(const std::vector<T>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(services::to_json(item));
  return out;
}

// Opens a connection, wraps the session for the service and forwards any failure unchanged.
// get_permissions_catalog follows the same steps.
Result<Json> list_roles(app::Session& session, db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  auto roles = services::list_roles(**connection, current);
  if (!roles) return fail(roles.error());
  return json_list(*roles);
}

Result<Json> get_permissions_catalog(app::Session& session, db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  auto catalogue = services::get_permissions_catalog(**connection, current);
  if (!catalogue) return fail(catalogue.error());
  return json_list(*catalogue);
}

// Passes the six fields to the service positionally (operation, id, name, description,
// permissions, revision), so this order must match that struct's members.
Result<std::string> mutate_role(app::Session& session, db::Database& database, RoleInput input) {
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  return services::mutate_role(**connection, current,
                               {input.operation, std::move(input.id), std::move(input.name),
                                std::move(input.description), std::move(input.permissions), input.revision});
}

}  // namespace

void register_roles_commands(CommandTable& table) {
  table.add_sync("list_roles", params(session(), database()), list_roles);
  table.add_sync("get_permissions_catalog", params(session(), database()), get_permissions_catalog);
  table.add_sync("mutate_role", params(session(), database(), record<RoleInput>("input")), mutate_role);
}

}  // namespace tavrel::commands
