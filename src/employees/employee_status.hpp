#pragma once

// Status changes of one employee (the profile's status menu, archive and restore from the list):
// the new status, an audit row and a history entry in one transaction.

#include <array>
#include <string_view>

#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::employees {

// Every status an employee record may hold.
inline constexpr std::array<std::string_view, 5> kEmployeeStatuses = {"active", "inactive", "archived", "suspended",
                                                                       "terminated"};

// "employees.archive" first, then the status ("active", "suspended", "terminated" or "archived",
// exact). Failures: connect's text, the permission text, "Statut invalide '…'. Statuts valides: […]",
// "Impossible de terminer cette opération." (an id that names no employee included; nothing stays).
Status update_employee_status(const database::Database& database, std::string_view user_id, std::string_view id,
                              std::string_view status);
Status archive_employee(const database::Database& database, std::string_view user_id, std::string_view id);
Status restore_employee(const database::Database& database, std::string_view user_id, std::string_view id);

}  // namespace tavrel::employees
