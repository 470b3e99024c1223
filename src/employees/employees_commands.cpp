// Commands of the employee file: decoding of their arguments and the calls into the services.

#include "employees/employees_commands.hpp"

#include "employees/contract_input.hpp"
#include "employees/contract_register.hpp"
#include "employees/employee_directory.hpp"
#include "employees/employee_documents.hpp"
#include "employees/employee_input.hpp"
#include "employees/employee_lookups.hpp"
#include "employees/employee_photo.hpp"
#include "employees/employee_status.hpp"
#include "employees/employee_writes.hpp"
#include "invoke/command_table.hpp"

namespace tavrel::employees {

namespace {

// A member of the form fields seen as a member of the record that holds them.
template <typename Record, typename Member>
Member Record::*as_member_of(Member employees::EmployeeFields::*member) {
  // Converts a pointer to a member of EmployeeFields into a pointer to the same member of Record.
  // The conversion is implicit because Record derives from EmployeeFields, so a Record that does
  // not derive from it fails to compile here.
  return member;
}

// Registers every key and member that for_each_employee_field yields in the field table of
// `Record`. The lambda is generic because the members have different types, and both input records
// get the same form keys this way.
template <typename Record>
void describe_employee_fields(invoke::RecordFields<Record>& fields) {
  employees::for_each_employee_field(
      [&](std::string_view key, auto member) { fields(key, as_member_of<Record>(member)); });
}

// The form fields with a record name and a field list, so that they can be decoded as the "input"
// argument of create_employee.
struct CreateEmployeeInput : employees::EmployeeFields {
  static constexpr std::string_view kRecordName = "CreateEmployeeInput";
  static void describe(invoke::RecordFields<CreateEmployeeInput>& fields) { describe_employee_fields(fields); }
};

// The form fields plus the id of the employee to rewrite; the id travels inside the same "input"
// record rather than as a separate argument.
struct UpdateEmployeeInput : employees::EmployeeFields {
  std::string id;
  static constexpr std::string_view kRecordName = "UpdateEmployeeInput";
  static void describe(invoke::RecordFields<UpdateEmployeeInput>& fields) {
    // "id" is registered first, then the same form keys as the creation record.
    fields("id", &UpdateEmployeeInput::id);
    describe_employee_fields(fields);
  }
};

}  // namespace

// Each add_sync names a command, lists its argument decoders and gives a lambda whose parameters
// follow the decoders in the same order, so reordering one without the other breaks the call.
void register_employees_commands(invoke::CommandTable& table) {
  table.add_sync("list_employees",
                 invoke::params(invoke::database(), invoke::text("userId"), invoke::optional_text("search"),
                                invoke::optional_text("departmentId"), invoke::optional_text("positionId"),
                                invoke::optional_text("status"), invoke::optional_integer64("page"),
                                invoke::optional_integer64("pageSize")),
                 [](database::Database& database, std::string user_id, std::optional<std::string> search,
                    std::optional<std::string> department_id, std::optional<std::string> position_id,
                    std::optional<std::string> status, std::optional<std::int64_t> page,
                    std::optional<std::int64_t> page_size) {
                   // The optional filters and paging values are gathered in a braced initializer
                   // whose order is search, department, position, status, page and page size. The
                   // strings are moved because the lambda owns its arguments.
                   return employees::list_employees(database, user_id,
                                                    {std::move(search), std::move(department_id),
                                                     std::move(position_id), std::move(status), page, page_size});
                 });
  table.add_sync("get_employee", invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   // The employee is read for `user_id`; the service decides what that user may
                   // see.
                   return employees::get_employee(database, user_id, id);
                 });
  table.add_sync(
      "create_employee",
      invoke::params(invoke::database(), invoke::text("userId"), invoke::record<CreateEmployeeInput>("input")),
      [](database::Database& database, std::string user_id, CreateEmployeeInput input) {
        // The decoded record binds to the service's `const EmployeeFields&` through its base, so
        // nothing beyond the form fields reaches the creation.
        return employees::create_employee(database, user_id, input);
      });
  table.add_sync(
      "update_employee",
      invoke::params(invoke::database(), invoke::text("userId"), invoke::record<UpdateEmployeeInput>("input")),
      [](database::Database& database, std::string user_id, UpdateEmployeeInput input) {
        // The same record gives both the id and, through its base, the form fields.
        return employees::update_employee(database, user_id, input.id, input);
      });
  table.add_sync("update_employee_status",
                 invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id"), invoke::text("status")),
                 [](database::Database& database, std::string user_id, std::string id, std::string status) {
                   // The new status travels as text; the service decides which values are
                   // accepted.
                   return employees::update_employee_status(database, user_id, id, status);
                 });
  table.add_sync("archive_employee", invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   // Archive and restore take only the employee id.
                   return employees::archive_employee(database, user_id, id);
                 });
  table.add_sync("restore_employee", invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   return employees::restore_employee(database, user_id, id);
                 });
  table.add_sync("get_employee_history",
                 invoke::params(invoke::database(), invoke::text("userId"), invoke::text("employeeId")),
                 [](database::Database& database, std::string user_id, std::string employee_id) {
                   // The history is asked for by "employeeId", not "id".
                   return employees::get_employee_history(database, user_id, employee_id);
                 });
  table.add_sync("get_employee_salary", invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   // The salary has its own command, apart from get_employee.
                   return employees::get_employee_salary(database, user_id, id);
                 });
  // "employees.view" is checked by the command guard: the call carries no userId.
  table.add_sync("get_employees_dropdown", invoke::params(invoke::database()),
                 [](database::Database& database) { return employees::get_employees_dropdown(database); });
  // Contracts of the employees.
  table.add_sync("list_contracts",
                 invoke::params(invoke::database(), invoke::text("userId"), invoke::optional_text("search"),
                                invoke::optional_text("employeeId"), invoke::optional_text("contractType"),
                                invoke::optional_text("status"), invoke::optional_integer64("page"),
                                invoke::optional_integer64("pageSize")),
                 [](database::Database& database, std::string user_id, std::optional<std::string> search,
                    std::optional<std::string> employee_id, std::optional<std::string> contract_type,
                    std::optional<std::string> status, std::optional<std::int64_t> page,
                    std::optional<std::int64_t> page_size) {
                   // Same shape as list_employees: the braced initializer keeps the order search,
                   // employee, contract type, status, page and page size.
                   return employees::list_contracts(database, user_id,
                                                    {std::move(search), std::move(employee_id),
                                                     std::move(contract_type), std::move(status), page, page_size});
                 });
  table.add_sync("get_contract", invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   return employees::get_contract(database, user_id, id);
                 });
  table.add_sync("create_contract",
                 invoke::params(invoke::database(), invoke::text("userId"),
                                invoke::record<employees::CreateContractInput>("input")),
                 [](database::Database& database, std::string user_id, employees::CreateContractInput input) {
                   // The contract's employee comes from the record's `employeeId` and the rest
                   // from its `terms()`.
                   return employees::create_contract(database, user_id, input.employeeId, input.terms());
                 });
  table.add_sync("update_contract",
                 invoke::params(invoke::database(), invoke::text("userId"),
                                invoke::record<employees::UpdateContractInput>("input")),
                 [](database::Database& database, std::string user_id, employees::UpdateContractInput input) {
                   // Here the record's `id` names the contract being rewritten.
                   return employees::update_contract(database, user_id, input.id, input.terms());
                 });
  table.add_sync("archive_contract", invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   return employees::archive_contract(database, user_id, id);
                 });

  // The employee's documents and photo.
  table.add_sync("list_employee_documents",
                 invoke::params(invoke::database(), invoke::text("userId"), invoke::text("employeeId")),
                 [](database::Database& database, std::string user_id, std::string employee_id) {
                   // Documents are listed per employee, by "employeeId".
                   return employees::list_employee_documents(database, user_id, employee_id);
                 });
  table.add_sync("create_employee_document",
                 invoke::params(invoke::database(), invoke::text("userId"), invoke::text("employeeId"),
                                invoke::text("category"), invoke::text("name"), invoke::optional_text("sourcePath"),
                                invoke::optional_text("notes")),
                 [](database::Database& database, std::string user_id, std::string employee_id, std::string category,
                    std::string name, std::optional<std::string> source_path, std::optional<std::string> notes) {
                   // The braced initializer takes the employee id, category, name, optional source
                   // path and optional notes in this order; the two optional values stay empty
                   // when the call leaves them out.
                   return employees::create_employee_document(
                       database, user_id,
                       {std::move(employee_id), std::move(category), std::move(name), std::move(source_path),
                        std::move(notes)});
                 });
  table.add_sync("archive_employee_document",
                 invoke::params(invoke::database(), invoke::text("userId"), invoke::text("id")),
                 [](database::Database& database, std::string user_id, std::string id) {
                   // A document is archived by its own id.
                   return employees::archive_employee_document(database, user_id, id);
                 });
  table.add_sync(
      "save_employee_photo",
      invoke::params(invoke::database(), invoke::text("userId"), invoke::text("employeeId"),
                     invoke::text("sourcePath")),
      [](database::Database& database, std::string user_id, std::string employee_id, std::string source_path) {
        // The photo is taken from "sourcePath" for the given employee.
        return employees::save_employee_photo(database, user_id, employee_id, source_path);
      });
}

}  // namespace tavrel::employees
