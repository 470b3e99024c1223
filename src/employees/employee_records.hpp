#pragma once

// The employee file as it leaves the backend: the detail record (37 keys), the list line (17 keys)
// and the rule that hides the pay fields from users without "salary.view".

#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "database/sqlite.hpp"

namespace tavrel::employees {

inline constexpr const char* kEmployeeNotFound = "Employé non trouvé.";

// The detail query: the 37 values of `Employee` in key order; append a WHERE clause.
extern const char* const kEmployeeDetailSelect;
// The list query: the 17 values of `EmployeeListItem` in key order; ends in "WHERE 1=1".
extern const char* const kEmployeeListSelect;

// Whether `user_id` holds "salary.view"; any failure of the check counts as no.
bool can_view_salary(database::Connection& connection, std::string_view user_id);

// `base_salary` read strictly: NULL gives nothing, INTEGER or REAL a number, anything else throws
// database::SqliteError like a failed statement.
std::optional<double> read_optional_amount(const database::Statement& row, int column);

// One `Employee` from a row of the detail query; the pay fields are null unless `salary_visible`.
// A value of the wrong storage class throws database::SqliteError.
Json map_employee_row(const database::Statement& row, bool salary_visible);
// One `EmployeeListItem` from a row of the list query, by the same rules.
Json map_employee_list_row(const database::Statement& row, bool salary_visible);
// The same list line written straight to text (the text dump() gives for map_employee_list_row).
void write_employee_list_row(core::JsonWriter& out, const database::Statement& row, bool salary_visible);

// The audit row of an employee change, in the older column set (target_type and entity "EMPLOYEE").
// Throws database::SqliteError.
void insert_employee_audit(database::Connection& connection, std::string_view user_id, std::string_view action,
                           std::string_view employee_id, std::string_view details);
// One history entry of the employee. Throws database::SqliteError (an id that names no employee included).
void insert_employee_history(database::Connection& connection, std::string_view employee_id, std::string_view action,
                             std::string_view description, std::string_view user_id);

}  // namespace tavrel::employees
