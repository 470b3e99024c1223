// First-run setup: whether the installation is set up, and the setup itself.

#include <optional>
#include <string>

#include "app/json.hpp"
#include "commands/command_areas.hpp"
#include "commands/command_table.hpp"
#include "database/database.hpp"
#include "security/password.hpp"
#include "services/setup_service.hpp"

namespace tavrel::commands {

namespace {

// The wizard's input as it arrives (unknown keys are ignored).
struct SetupInputArgs {
  // Phone and email are held as optionals; every other field is a required string.
  std::string language;
  std::string companyName;
  std::string city;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::string fullName;
  std::string username;
  std::string password;

  // The record is named "SetupInput", not after this struct.
  static constexpr std::string_view kRecordName = "SetupInput";
  static void describe(RecordFields<SetupInputArgs>& f) {
    f("language", &SetupInputArgs::language)("companyName", &SetupInputArgs::companyName)(
        "city", &SetupInputArgs::city)("phone", &SetupInputArgs::phone)("email", &SetupInputArgs::email)(
        "fullName", &SetupInputArgs::fullName)("username", &SetupInputArgs::username)(
        "password", &SetupInputArgs::password);
  }
};

// Reaches the raw connection through connection->connection, where the other commands dereference
// it twice.
Result<bool> check_app_initialized(db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  return services::is_app_initialized(connection->connection);
}

Result<Json> complete_initial_setup(SetupInputArgs args, db::Database& database) {
  // Fields move into the service input positionally. Six of them are plain strings, so a wrong
  // order would still compile.
  services::SetupInput input{std::move(args.language), std::move(args.companyName), std::move(args.city),
                             std::move(args.phone),    std::move(args.email),       std::move(args.fullName),
                             std::move(args.username), std::move(args.password)};
  // A moved-from string is left in an unspecified state and can still hold the text (short strings
  // are copied, not moved), so the source is wiped as well.
  security::wipe(args.password);
  // Covers the moved password on every later return.
  security::WipeOnExit wipe_password(input.password);
  // Preparation runs before connecting, so input that fails preparation never touches the
  // database.
  auto prepared = services::prepare_setup(input);
  if (!prepared) return fail(std::move(prepared).error());
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  auto result = services::apply_setup(connection->connection, input, std::move(prepared).value());
  if (!result) return fail(std::move(result).error());
  return services::to_json(result.value());
}

}  // namespace

void register_setup_commands(CommandTable& table) {
  table.add_sync("check_app_initialized", params(database()),
                 [](db::Database& d) { return check_app_initialized(d); });
  table.add_sync("complete_initial_setup", params(record<SetupInputArgs>("input"), database()),
                 [](SetupInputArgs input, db::Database& d) { return complete_initial_setup(std::move(input), d); });
}

}  // namespace tavrel::commands
