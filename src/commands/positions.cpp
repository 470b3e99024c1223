// The position catalogue commands.

#include "commands/command_areas.hpp"
#include "commands/command_table.hpp"
#include "services/position_service.hpp"

namespace tavrel::commands {

namespace {

// The record read from create_position's "input" argument: title is required, while the department
// link and description are held as optionals.
struct CreatePositionInput {
  std::string title;
  std::optional<std::string> departmentId;
  std::optional<std::string> description;

  static constexpr std::string_view kRecordName = "CreatePositionInput";
  // Each call pairs a JSON key with the member it fills, and these key spellings are what a caller
  // must send.
  static void describe(RecordFields<CreatePositionInput>& f) {
    f("title", &CreatePositionInput::title)("departmentId", &CreatePositionInput::departmentId)(
        "description", &CreatePositionInput::description);
  }
};

// This record declares description before departmentId, the reverse of CreatePositionInput, and
// the update call's brace list below follows this order.
struct UpdatePositionInput {
  std::string id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> departmentId;

  static constexpr std::string_view kRecordName = "UpdatePositionInput";
  static void describe(RecordFields<UpdatePositionInput>& f) {
    // The key order here is only the order of listing; each key is tied to its member by the
    // pointer beside it.
    f("id", &UpdatePositionInput::id)("title", &UpdatePositionInput::title)(
        "description", &UpdatePositionInput::description)("departmentId", &UpdatePositionInput::departmentId);
  }
};

}  // namespace

void register_position_commands(CommandTable& table) {
  // Seven arguments: the database, the caller's userId and five optional filters. The lambda takes
  // them in exactly this order and type.
  table.add_sync("list_positions",
                 params(database(), text("userId"), optional_text("search"), optional_text("departmentId"),
                        optional_text("status"), optional_integer64("page"), optional_integer64("pageSize")),
                 [](db::Database& database, std::string user_id, std::optional<std::string> search,
                    std::optional<std::string> department_id, std::optional<std::string> status,
                    std::optional<std::int64_t> page, std::optional<std::int64_t> page_size) {
                   // The brace list fills the service's filter positionally (search, department,
                   // status, page, page size), so it must keep the order of that struct's members.
                   return services::list_positions(
                       database, user_id,
                       {std::move(search), std::move(department_id), std::move(status), page, page_size});
                 });
  table.add_sync("get_position", params(database(), text("userId"), text("id")),
                 [](db::Database& database, std::string user_id, std::string id) {
                   return services::get_position(database, user_id, id);
                 });
  table.add_sync("create_position", params(database(), text("userId"), record<CreatePositionInput>("input")),
                 [](db::Database& database, std::string user_id, CreatePositionInput input) {
                   // Creation passes title, departmentId and description in that order. The two
                   // optionals share one type, so swapping them would still compile.
                   return services::create_position(
                       database, user_id,
                       {std::move(input.title), std::move(input.departmentId), std::move(input.description)});
                 });
  table.add_sync("update_position", params(database(), text("userId"), record<UpdatePositionInput>("input")),
                 [](db::Database& database, std::string user_id, UpdatePositionInput input) {
                   // Update passes description before departmentId, unlike creation. Both are
                   // optional strings, so a wrong order would silently put one in the other's
                   // place rather than fail to compile.
                   return services::update_position(database, user_id,
                                                    {std::move(input.id), std::move(input.title),
                                                     std::move(input.description), std::move(input.departmentId)});
                 });
  // Archiving and restoring take only the position id alongside the caller's userId.
  table.add_sync("archive_position", params(database(), text("userId"), text("id")),
                 [](db::Database& database, std::string user_id, std::string id) {
                   return services::archive_position(database, user_id, id);
                 });
  table.add_sync("restore_position", params(database(), text("userId"), text("id")),
                 [](db::Database& database, std::string user_id, std::string id) {
                   return services::restore_position(database, user_id, id);
                 });
  // "positions.view" is checked by the command guard: the call carries no userId.
  table.add_sync("get_positions_dropdown", params(database()),
                 [](db::Database& database) { return services::positions_dropdown(database); });
}

}  // namespace tavrel::commands
