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

namespace tavrel::organisation {

namespace {

// The record read from update_company's "input" argument, using the front end's camelCase keys.
// name and city are its only non-optional members.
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
  // Each call maps one JSON key to one member and returns something callable again, so the calls
  // chain. The keys must match what the front end sends.
  static void describe(invoke::RecordFields<CompanyUpdateInput>& f) {
    f("name", &CompanyUpdateInput::name)("legalName", &CompanyUpdateInput::legalName)("ice", &CompanyUpdateInput::ice)(
        "ifNumber", &CompanyUpdateInput::ifNumber)("rc", &CompanyUpdateInput::rc)(
        "cnssNumber", &CompanyUpdateInput::cnssNumber)("address", &CompanyUpdateInput::address)(
        "city", &CompanyUpdateInput::city)("phone", &CompanyUpdateInput::phone)("email", &CompanyUpdateInput::email);
  }
};

// The administration audit row, attributed to the user of the current session; no entity id.
AdminAuditWriter admin_audit(invoke::Session& session) {
  // Captures the session by reference, so the writer must not outlive that session. Each use
  // builds a SessionAccess from it and writes an admin audit row for the given action.
  return [&session](database::Connection& connection, std::string_view action) {
    access::SessionAccess current(session);
    return access::write_admin_audit(connection, current, action, std::nullopt);
  };
}

}  // namespace

// Every company command receives the database. Only the two that change data also receive the
// session, which feeds the audit writer.
static void register_company_commands(invoke::CommandTable& table) {
  // Every signed-in user reads the profile; "settings.manage" guards the changes (command guard).
  table.add_sync("get_company", invoke::params(invoke::database()),
                 [](database::Database& database) { return get_company(database); });
  // The params list gives the lambda's arguments in order, here the session, the input record and
  // the database.
  table.add_sync("update_company",
                 invoke::params(invoke::session(), invoke::record<CompanyUpdateInput>("input"), invoke::database()),
                 [](invoke::Session& session, CompanyUpdateInput input, database::Database& database) {
                   // Aggregate initialisation fills CompanyUpdate in its member order. Since most
                   // members are optional strings, reordering either struct still compiles but
                   // silently moves values into the wrong fields.
                   CompanyUpdate update{std::move(input.name),    std::move(input.legalName),
                                        std::move(input.ice),     std::move(input.ifNumber),
                                        std::move(input.rc),      std::move(input.cnssNumber),
                                        std::move(input.address), std::move(input.city),
                                        std::move(input.phone),   std::move(input.email)};
                   // update_company receives an audit writer built from the session, not the
                   // session itself.
                   return update_company(database, update, admin_audit(session));
                 });
  // sourcePath is passed as received to save_company_logo, along with a fresh audit writer.
  table.add_sync("save_company_logo", invoke::params(invoke::session(), invoke::text("sourcePath"), invoke::database()),
                 [](invoke::Session& session, std::string source_path, database::Database& database) {
                   return save_company_logo(database, source_path, admin_audit(session));
                 });
}

}  // namespace tavrel::organisation

// The department catalogue commands.

namespace tavrel::organisation {

namespace {

// The "input" record of create_department: a required name and an optional description.
struct CreateDepartmentInput {
  std::string name;
  std::optional<std::string> description;

  static constexpr std::string_view kRecordName = "CreateDepartmentInput";
  static void describe(invoke::RecordFields<CreateDepartmentInput>& f) {
    f("name", &CreateDepartmentInput::name)("description", &CreateDepartmentInput::description);
  }
};

// The "input" record of update_department; id picks the department to change.
struct UpdateDepartmentInput {
  std::string id;
  std::string name;
  std::optional<std::string> description;

  static constexpr std::string_view kRecordName = "UpdateDepartmentInput";
  static void describe(invoke::RecordFields<UpdateDepartmentInput>& f) {
    f("id", &UpdateDepartmentInput::id)("name", &UpdateDepartmentInput::name)(
        "description", &UpdateDepartmentInput::description);
  }
};

}  // namespace

// Each department command except the dropdown takes the caller's userId as an explicit argument
// and passes it to the service, which checks the permission.
static void register_department_commands(invoke::CommandTable& table) {
  table.add_sync(
      "list_departments",
      invoke::params(invoke::database(), invoke::text("userId"), invoke::optional_text("search"),
                     invoke::optional_text("status"), invoke::optional_integer64("page"),
                     invoke::optional_integer64("pageSize")),
      [](database::Database& database, std::string user_id, std::optional<std::string> search,
         std::optional<std::string> status, std::optional<std::int64_t> page, std::optional<std::int64_t> page_size) {
        // Builds DepartmentQuery positionally as search, status, page, pageSize, which matches its
        // member order.
        return list_departments(database, user_id, {std::move(search), std::move(status), page, page_size});
      });
  table.add_sync("get_department", invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   return get_department(database, user_id, id);
                 });
  table.add_sync(
      "create_department",
      invoke::params(invoke::database(), invoke::text("userId"), invoke::record<CreateDepartmentInput>("input")),
      [](database::Database& database, std::string user_id, CreateDepartmentInput input) {
        // NewDepartment is filled in member order, name then description.
        return create_department(database, user_id, {std::move(input.name), std::move(input.description)});
      });
  table.add_sync(
      "update_department",
      invoke::params(invoke::database(), invoke::text("userId"), invoke::record<UpdateDepartmentInput>("input")),
      [](database::Database& database, std::string user_id, UpdateDepartmentInput input) {
        // DepartmentChanges is filled as id, name, description, its member order.
        return update_department(database, user_id,
                                 {std::move(input.id), std::move(input.name), std::move(input.description)});
      });
  // Archive and restore take only the department id besides the user.
  table.add_sync("archive_department", invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   return archive_department(database, user_id, id);
                 });
  table.add_sync("restore_department", invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   return restore_department(database, user_id, id);
                 });
  // "departments.view" is checked by the command guard: the call carries no userId.
  table.add_sync("get_departments_dropdown", invoke::params(invoke::database()),
                 [](database::Database& database) { return departments_dropdown(database); });
}

}  // namespace tavrel::organisation

// The position catalogue commands.

namespace tavrel::organisation {

namespace {

// The "input" record of create_position. departmentId is optional, and the service also treats an
// empty one as no department.
struct CreatePositionInput {
  std::string title;
  std::optional<std::string> departmentId;
  std::optional<std::string> description;

  static constexpr std::string_view kRecordName = "CreatePositionInput";
  static void describe(invoke::RecordFields<CreatePositionInput>& f) {
    f("title", &CreatePositionInput::title)("departmentId", &CreatePositionInput::departmentId)(
        "description", &CreatePositionInput::description);
  }
};

// Here description comes before departmentId, unlike in CreatePositionInput; the braced lists
// below must follow each service struct's order, not these records.
struct UpdatePositionInput {
  std::string id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> departmentId;

  static constexpr std::string_view kRecordName = "UpdatePositionInput";
  static void describe(invoke::RecordFields<UpdatePositionInput>& f) {
    f("id", &UpdatePositionInput::id)("title", &UpdatePositionInput::title)(
        "description", &UpdatePositionInput::description)("departmentId", &UpdatePositionInput::departmentId);
  }
};

}  // namespace

// Follows the same pattern as the department commands, with an extra optional departmentId filter
// for the list.
static void register_position_commands(invoke::CommandTable& table) {
  table.add_sync("list_positions",
                 invoke::params(invoke::database(), invoke::text("userId"), invoke::optional_text("search"),
                                invoke::optional_text("departmentId"), invoke::optional_text("status"),
                                invoke::optional_integer64("page"), invoke::optional_integer64("pageSize")),
                 [](database::Database& database, std::string user_id, std::optional<std::string> search,
                    std::optional<std::string> department_id, std::optional<std::string> status,
                    std::optional<std::int64_t> page, std::optional<std::int64_t> page_size) {
                   // Passed as search, departmentId, status, page, pageSize; this must match
                   // PositionQuery's member order.
                   return list_positions(
                       database, user_id,
                       {std::move(search), std::move(department_id), std::move(status), page, page_size});
                 });
  table.add_sync("get_position", invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   return get_position(database, user_id, id);
                 });
  table.add_sync(
      "create_position",
      invoke::params(invoke::database(), invoke::text("userId"), invoke::record<CreatePositionInput>("input")),
      [](database::Database& database, std::string user_id, CreatePositionInput input) {
        // NewPosition is filled as title, departmentId, description, so that must be its member
        // order.
        return create_position(database, user_id,
                               {std::move(input.title), std::move(input.departmentId), std::move(input.description)});
      });
  table.add_sync(
      "update_position",
      invoke::params(invoke::database(), invoke::text("userId"), invoke::record<UpdatePositionInput>("input")),
      [](database::Database& database, std::string user_id, UpdatePositionInput input) {
        // PositionChanges is filled as id, title, description, departmentId.
        return update_position(
            database, user_id,
            {std::move(input.id), std::move(input.title), std::move(input.description), std::move(input.departmentId)});
      });
  // Archive and restore go through the position service to the shared catalogue helpers.
  table.add_sync("archive_position", invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   return archive_position(database, user_id, id);
                 });
  table.add_sync("restore_position", invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   return restore_position(database, user_id, id);
                 });
  // "positions.view" is checked by the command guard: the call carries no userId.
  table.add_sync("get_positions_dropdown", invoke::params(invoke::database()),
                 [](database::Database& database) { return positions_dropdown(database); });
}

}  // namespace tavrel::organisation

// The display-image command: an employee's photo, or without an employee the company logo, as a
// data URL the web view shows directly.

namespace tavrel::organisation {

// Unlike the others, this command lists the database last; the params order still has to match the
// lambda's argument order.
static void register_display_image_commands(invoke::CommandTable& table) {
  table.add_sync("get_display_image",
                 invoke::params(invoke::text("userId"), invoke::optional_text("employeeId"), invoke::database()),
                 [](std::string user_id, std::optional<std::string> employee_id, database::Database& database) {
                   // Answers JSON text that is already built: "null" or a quoted data URL.
                   return display_image_answer(database, user_id, employee_id);
                 });
}

}  // namespace tavrel::organisation

namespace tavrel::organisation {

// Registers the company, department, position and display-image commands into one table, in that
// order.
void register_organisation_commands(invoke::CommandTable& table) {
  register_company_commands(table);
  register_department_commands(table);
  register_position_commands(table);
  register_display_image_commands(table);
}

}  // namespace tavrel::organisation
