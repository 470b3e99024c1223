// Commands of the application core served without a body elsewhere.

#include "app/json.hpp"
#include "commands/command_areas.hpp"
#include "commands/command_table.hpp"

namespace tavrel::commands {

namespace {

// The application's identity as the about and settings screens show it. Takes no argument,
// ignores any it is given, and cannot fail.
Result<Json> get_app_info() {
  Json info = Json::object();
  info["name"] = "Tavrel Orvanta";
  info["version"] = "1.0.0";
  info["environment"] = "Production";
  return info;
}

// The installation identifier the recovery screens display (public). {"machineId": id}, or
// "RECOVERY_INVALID" when the identifier could not be read or created at start-up.
Result<Json> get_installation_id(app::InstallationIdentity& identity) {
  auto id = identity.identifier();
  if (!id) return fail(std::move(id).error());
  Json answer = Json::object();
  answer["machineId"] = std::move(id).value();
  return answer;
}

}  // namespace

void register_core_commands(CommandTable& table) {
  table.add_sync("get_app_info", params(), get_app_info);
  table.add_sync("get_installation_id", params(installation()), get_installation_id);
}

}  // namespace tavrel::commands
