// The department catalogue commands.

#include "commands/command_areas.hpp"
#include "commands/command_table.hpp"
#include "services/department_service.hpp"

namespace tavrel::commands {

namespace {

// The record read from create_department's "input" argument, where name is required text and
// description is held as an optional.
struct CreateDepartmentInput {
  std::string name;
  std::optional<std::string> description;

  static constexpr std::string_view kRecordName = "CreateDepartmentInput";
  // Each call pairs a JSON key with the member it fills, so these key spellings are what a caller
  // must send; renaming one changes the command's interface.
  static void describe(RecordFields<CreateDepartmentInput>& f) {
    f("name", &CreateDepartmentInput::name)("description", &CreateDepartmentInput::description);
  }
};

// The record read from update_department's "input" argument: the same fields as creation, plus the
// id of the department to change.
struct UpdateDepartmentInput {
  std::string id;
  std::string name;
  std::optional<std::string> description;

  static constexpr std::string_view kRecordName = "UpdateDepartmentInput";
  static void describe(RecordFields<UpdateDepartmentInput>& f) {
    f("id", &UpdateDepartmentInput::id)("name", &UpdateDepartmentInput::name)(
        "description", &UpdateDepartmentInput::description);
  }
};

}  // namespace

// In every registration below, the lambda's parameters follow the params list one for one, in
// order and type: database() gives the database, text a required string, and optional_text or
// optional_integer64 an argument held as an optional.
void register_department_commands(CommandTable& table) {
  table.add_sync("list_departments",
                 params(database(), text("userId"), optional_text("search"), optional_text("status"),
                        optional_integer64("page"), optional_integer64("pageSize")),
                 [](db::Database& database, std::string user_id, std::optional<std::string> search,
                    std::optional<std::string> status, std::optional<std::int64_t> page,
                    std::optional<std::int64_t> page_size) {
                   // The brace list fills the service's filter positionally (search, status, page,
                   // page size), so its order must match the order of that struct's members.
                   return services::list_departments(database, user_id,
                                                     {std::move(search), std::move(status), page, page_size});
                 });
  table.add_sync("get_department", params(database(), text("userId"), text("id")),
                 [](db::Database& database, std::string user_id, std::string id) {
                   return services::get_department(database, user_id, id);
                 });
  table.add_sync("create_department", params(database(), text("userId"), record<CreateDepartmentInput>("input")),
                 [](db::Database& database, std::string user_id, CreateDepartmentInput input) {
                   // The optional description is moved along as it arrived, so a description the
                   // record left empty reaches the service still empty.
                   return services::create_department(database, user_id,
                                                      {std::move(input.name), std::move(input.description)});
                 });
  table.add_sync("update_department", params(database(), text("userId"), record<UpdateDepartmentInput>("input")),
                 [](db::Database& database, std::string user_id, UpdateDepartmentInput input) {
                   return services::update_department(
                       database, user_id, {std::move(input.id), std::move(input.name), std::move(input.description)});
                 });
  // Archiving and restoring take only the department id alongside the caller's userId; there is no
  // record to read.
  table.add_sync("archive_department", params(database(), text("userId"), text("id")),
                 [](db::Database& database, std::string user_id, std::string id) {
                   return services::archive_department(database, user_id, id);
                 });
  table.add_sync("restore_department", params(database(), text("userId"), text("id")),
                 [](db::Database& database, std::string user_id, std::string id) {
                   return services::restore_department(database, user_id, id);
                 });
  // "departments.view" is checked by the command guard: the call carries no userId.
  table.add_sync("get_departments_dropdown", params(database()),
                 [](db::Database& database) { return services::departments_dropdown(database); });
}

}  // namespace tavrel::commands
