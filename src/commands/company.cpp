// The company profile commands: read, update, and store a new logo.

#include "commands/command_areas.hpp"
#include "commands/command_table.hpp"
#include "commands/session_access.hpp"
#include "services/admin_audit.hpp"
#include "services/company_service.hpp"

namespace tavrel::commands {

namespace {

// The record update_company reads: name and city are plain strings, and the other eight fields are
// optional.
struct CompanyUpdateInput {
  std::string name;
  std::optional<std::string> legalName;
  std::optional<std::string> ice;
  std::optional<std::string> ifNumber;
  std::optional<std::string> rc;
  std::optional<std::string> cnssNumber;
  std::optional<std::string> address;
  std::string city;
  std::optional<std::string> phone;
  std::optional<std::string> email;

  static constexpr std::string_view kRecordName = "CompanyUpdateInput";
  // Lists all ten members with their JSON keys, in declaration order.
  static void describe(RecordFields<CompanyUpdateInput>& f) {
    f("name", &CompanyUpdateInput::name)("legalName", &CompanyUpdateInput::legalName)("ice", &CompanyUpdateInput::ice)(
        "ifNumber", &CompanyUpdateInput::ifNumber)("rc", &CompanyUpdateInput::rc)(
        "cnssNumber", &CompanyUpdateInput::cnssNumber)("address", &CompanyUpdateInput::address)(
        "city", &CompanyUpdateInput::city)("phone", &CompanyUpdateInput::phone)("email", &CompanyUpdateInput::email);
  }
};

// The administration audit row, attributed to the user of the current session; no entity id.
services::AdminAuditWriter admin_audit(app::Session& session) {
  // The session is captured by reference, so the writer must only be called while the command's
  // session object is alive.
  return [&session](db::Connection& connection, std::string_view action) {
    // A SessionAccess is built on each audit call, so the user credited is the one current when
    // the row is written, not when the writer was made.
    SessionAccess current(session);
    return services::write_admin_audit(connection, current, action, std::nullopt);
  };
}

}  // namespace

void register_company_commands(CommandTable& table) {
  // Every signed-in user reads the profile; "settings.manage" guards the changes (command guard).
  table.add_sync("get_company", params(database()),
                 [](db::Database& database) { return services::get_company(database); });
  table.add_sync("update_company", params(session(), record<CompanyUpdateInput>("input"), database()),
                 [](app::Session& session, CompanyUpdateInput input, db::Database& database) {
                   // This is positional aggregate initialisation, so the order must follow
                   // CompanyUpdate's member order. Most fields share a type, so a swapped pair
                   // would still compile.
                   services::CompanyUpdate update{std::move(input.name),       std::move(input.legalName),
                                                  std::move(input.ice),        std::move(input.ifNumber),
                                                  std::move(input.rc),         std::move(input.cnssNumber),
                                                  std::move(input.address),    std::move(input.city),
                                                  std::move(input.phone),      std::move(input.email)};
                   // The writer is handed to the service, which calls it with a connection and an
                   // action name. The audit row carries no entity id.
                   return services::update_company(database, update, admin_audit(session));
                 });
  table.add_sync("save_company_logo", params(session(), text("sourcePath"), database()),
                 [](app::Session& session, std::string source_path, db::Database& database) {
                   return services::save_company_logo(database, source_path, admin_audit(session));
                 });
}

}  // namespace tavrel::commands
