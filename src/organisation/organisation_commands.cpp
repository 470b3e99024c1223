// Commands of the organisation: company profile and logo, departments, positions, and the display
// of stored pictures.



#include "invoke/command_table.hpp"
#include "access/session_access.hpp"
#include "access/admin_audit.hpp"
#include "organisation/company_service.hpp"
#include "organisation/department_service.hpp"
#include "organisation/display_image.hpp"
#include "organisation/position_service.hpp"

// The company profile commands: read, update, and store a new logo.

namespace tavrel::commands {

namespace {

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
  static void describe(RecordFields<CompanyUpdateInput>& f) {
    f("name", &CompanyUpdateInput::name)("legalName", &CompanyUpdateInput::legalName)("ice", &CompanyUpdateInput::ice)(
        "ifNumber", &CompanyUpdateInput::ifNumber)("rc", &CompanyUpdateInput::rc)(
        "cnssNumber", &CompanyUpdateInput::cnssNumber)("address", &CompanyUpdateInput::address)(
        "city", &CompanyUpdateInput::city)("phone", &CompanyUpdateInput::phone)("email", &CompanyUpdateInput::email);
  }
};

// The administration audit row, attributed to the user of the current session; no entity id.
services::AdminAuditWriter admin_audit(app::Session& session) {
  return [&session](db::Connection& connection, std::string_view action) {
    SessionAccess current(session);
    return services::write_admin_audit(connection, current, action, std::nullopt);
  };
}

}  // namespace

static void register_company_commands(CommandTable& table) {
  // Every signed-in user reads the profile; "settings.manage" guards the changes (command guard).
  table.add_sync("get_company", params(database()),
                 [](db::Database& database) { return services::get_company(database); });
  table.add_sync("update_company", params(session(), record<CompanyUpdateInput>("input"), database()),
                 [](app::Session& session, CompanyUpdateInput input, db::Database& database) {
                   services::CompanyUpdate update{std::move(input.name),       std::move(input.legalName),
                                                  std::move(input.ice),        std::move(input.ifNumber),
                                                  std::move(input.rc),         std::move(input.cnssNumber),
                                                  std::move(input.address),    std::move(input.city),
                                                  std::move(input.phone),      std::move(input.email)};
                   return services::update_company(database, update, admin_audit(session));
                 });
  table.add_sync("save_company_logo", params(session(), text("sourcePath"), database()),
                 [](app::Session& session, std::string source_path, db::Database& database) {
                   return services::save_company_logo(database, source_path, admin_audit(session));
                 });
}

}  // namespace tavrel::commands

// The department catalogue commands.

namespace tavrel::commands {

namespace {

struct CreateDepartmentInput {
  std::string name;
  std::optional<std::string> description;

  static constexpr std::string_view kRecordName = "CreateDepartmentInput";
  static void describe(RecordFields<CreateDepartmentInput>& f) {
    f("name", &CreateDepartmentInput::name)("description", &CreateDepartmentInput::description);
  }
};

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

static void register_department_commands(CommandTable& table) {
  table.add_sync("list_departments",
                 params(database(), text("userId"), optional_text("search"), optional_text("status"),
                        optional_integer64("page"), optional_integer64("pageSize")),
                 [](db::Database& database, std::string user_id, std::optional<std::string> search,
                    std::optional<std::string> status, std::optional<std::int64_t> page,
                    std::optional<std::int64_t> page_size) {
                   return services::list_departments(database, user_id,
                                                     {std::move(search), std::move(status), page, page_size});
                 });
  table.add_sync("get_department", params(database(), text("userId"), text("id")),
                 [](db::Database& database, std::string user_id, std::string id) {
                   return services::get_department(database, user_id, id);
                 });
  table.add_sync("create_department", params(database(), text("userId"), record<CreateDepartmentInput>("input")),
                 [](db::Database& database, std::string user_id, CreateDepartmentInput input) {
                   return services::create_department(database, user_id,
                                                      {std::move(input.name), std::move(input.description)});
                 });
  table.add_sync("update_department", params(database(), text("userId"), record<UpdateDepartmentInput>("input")),
                 [](db::Database& database, std::string user_id, UpdateDepartmentInput input) {
                   return services::update_department(
                       database, user_id, {std::move(input.id), std::move(input.name), std::move(input.description)});
                 });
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

// The position catalogue commands.

namespace tavrel::commands {

namespace {

struct CreatePositionInput {
  std::string title;
  std::optional<std::string> departmentId;
  std::optional<std::string> description;

  static constexpr std::string_view kRecordName = "CreatePositionInput";
  static void describe(RecordFields<CreatePositionInput>& f) {
    f("title", &CreatePositionInput::title)("departmentId", &CreatePositionInput::departmentId)(
        "description", &CreatePositionInput::description);
  }
};

struct UpdatePositionInput {
  std::string id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> departmentId;

  static constexpr std::string_view kRecordName = "UpdatePositionInput";
  static void describe(RecordFields<UpdatePositionInput>& f) {
    f("id", &UpdatePositionInput::id)("title", &UpdatePositionInput::title)(
        "description", &UpdatePositionInput::description)("departmentId", &UpdatePositionInput::departmentId);
  }
};

}  // namespace

static void register_position_commands(CommandTable& table) {
  table.add_sync("list_positions",
                 params(database(), text("userId"), optional_text("search"), optional_text("departmentId"),
                        optional_text("status"), optional_integer64("page"), optional_integer64("pageSize")),
                 [](db::Database& database, std::string user_id, std::optional<std::string> search,
                    std::optional<std::string> department_id, std::optional<std::string> status,
                    std::optional<std::int64_t> page, std::optional<std::int64_t> page_size) {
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
                   return services::create_position(
                       database, user_id,
                       {std::move(input.title), std::move(input.departmentId), std::move(input.description)});
                 });
  table.add_sync("update_position", params(database(), text("userId"), record<UpdatePositionInput>("input")),
                 [](db::Database& database, std::string user_id, UpdatePositionInput input) {
                   return services::update_position(database, user_id,
                                                    {std::move(input.id), std::move(input.title),
                                                     std::move(input.description), std::move(input.departmentId)});
                 });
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

// The display-image command: an employee's photo, or without an employee the company logo, as a
// data URL the web view shows directly.

namespace tavrel::commands {

static void register_display_image_commands(CommandTable& table) {
  table.add_sync("get_display_image", params(text("userId"), optional_text("employeeId"), database()),
                 [](std::string user_id, std::optional<std::string> employee_id, db::Database& database) {
                   return services::display_image_answer(database, user_id, employee_id);
                 });
}

}  // namespace tavrel::commands

namespace tavrel::commands {

void register_organisation_commands(CommandTable& table) {
  register_company_commands(table);
  register_department_commands(table);
  register_position_commands(table);
  register_display_image_commands(table);
}

}  // namespace tavrel::commands
