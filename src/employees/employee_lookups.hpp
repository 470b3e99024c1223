#pragma once

// Read-only views of the employee file: one employee's history, the pay data behind "salary.view",
// and the active employees for the pickers.

#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::employees {

inline constexpr const char* kSalaryViewDenied =
    "Accès refusé: vous n'avez pas l'autorisation de consulter les informations salariales.";

// `EmployeeHistoryEntry` objects, newest first (equal times: newest insertion first); [] for an id
// that names no employee. Needs "employees.view".
Result<Json> get_employee_history(const database::Database& database, std::string_view user_id,
                                  std::string_view employee_id);

// `EmployeeSalary` {baseSalary, paymentMethod, bankName, rib, cnssNumber, currency, salaryNotes}.
// Needs "employees.view", then "salary.view" (refused with kSalaryViewDenied); "Employé non trouvé."
Result<Json> get_employee_salary(const database::Database& database, std::string_view user_id, std::string_view id);

// `EmployeeOption` {id, matricule, fullName} of the employees whose status is exactly "active",
// by first then last name in byte order. The command guard checks "employees.view".
Result<Json> get_employees_dropdown(const database::Database& database);

}  // namespace tavrel::employees
