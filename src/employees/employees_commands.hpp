#pragma once

namespace tavrel::invoke {
class CommandTable;
}  // namespace tavrel::invoke

namespace tavrel::employees {

// list_employees, get_employee, create_employee, update_employee, update_employee_status,
// archive_employee, restore_employee, get_employee_history, get_employee_salary,
// get_employees_dropdown.
void register_employees_commands(invoke::CommandTable& table);

}  // namespace tavrel::employees
