#pragma once

// Reading the employee file: the paged, filtered register and one employee in full.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "database/paginated.hpp"
#include "database/sqlite.hpp"

namespace tavrel::employees {

struct EmployeeQuery {
  std::optional<std::string> search{};         // trimmed; matched as a substring (LIKE, no escape)
  std::optional<std::string> department_id{};  // exact; empty means no filter
  std::optional<std::string> position_id{};    // exact; empty means no filter
  std::optional<std::string> status{};         // exact, case-sensitive; empty means no filter
  std::optional<std::int64_t> page{};
  std::optional<std::int64_t> page_size{};
};

// "employees.view" on a connection of its own, then the query on a second one; the list lines are
// `EmployeeListItem` objects, ordered by matricule, written straight to the answer's text
// ({items, total, page, pageSize}). Failures: connect's text, the permission text,
// "Impossible de terminer cette opération.".
Result<core::WrittenJson> list_employees(const database::Database& database, std::string_view user_id,
                                         const EmployeeQuery& query);

// One `Employee`, or "Employé non trouvé." for an id that names no employee (matched as sent).
Result<Json> get_employee(const database::Database& database, std::string_view user_id, std::string_view id);

// The same record read on the caller's connection, inside whatever transaction it has open, for a
// user whose "employees.view" the caller has checked. Throws database::SqliteError.
Result<Json> read_employee(database::Connection& connection, std::string_view user_id, std::string_view id);

}  // namespace tavrel::employees
