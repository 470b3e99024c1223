#pragma once

// The department catalogue: paged list, one department, create, rename, archive, restore, and the
// [id, name] pairs of the selection lists. Departments are never deleted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "database/paginated.hpp"

namespace tavrel::organisation {

inline constexpr const char* kDepartmentNameRequired = "Le nom du département est obligatoire.";
inline constexpr const char* kDepartmentNameTaken = "Un département actif avec ce nom existe déjà.";
inline constexpr const char* kDepartmentNameTakenOnRestore =
    "Un département actif avec ce nom existe déjà. Renommez-le avant de restaurer.";

struct Department {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> manager_id;
  std::string status;
  std::int64_t employee_count = 0;  // employees of the department that are not archived
  std::string created_at;
  std::string updated_at;
};
// {id, name, description, managerId, status, employeeCount, createdAt, updatedAt}
void to_json(Json& out, const Department& department);

struct NewDepartment {
  std::string name;
  std::optional<std::string> description;
};

struct DepartmentChanges {
  std::string id;
  std::string name;
  std::optional<std::string> description;
};

struct DepartmentQuery {
  std::optional<std::string> search{};
  std::optional<std::string> status{};  // absent: "active"
  std::optional<std::int64_t> page{};
  std::optional<std::int64_t> page_size{};
};

// Each of these checks its permission on a connection of its own, then works on a second one.
// Failures are the texts of `connect` and of the permission check, the texts above, or
// "Unable to complete the requested operation." for any database failure and any unknown id.
Result<database::Paginated<Department>> list_departments(const database::Database& database, std::string_view user_id,
                                                         const DepartmentQuery& query);
Result<Department> get_department(const database::Database& database, std::string_view user_id, std::string_view id);
// Answers the record as built (empty timestamps), not read back.
Result<Department> create_department(const database::Database& database, std::string_view user_id,
                                     const NewDepartment& input);
Status update_department(const database::Database& database, std::string_view user_id, const DepartmentChanges& input);
Status archive_department(const database::Database& database, std::string_view user_id, std::string_view id);
Status restore_department(const database::Database& database, std::string_view user_id, std::string_view id);

// The active departments as [id, name] pairs in byte order of the name; no permission check of its
// own (the command guard checks "departments.view").
Result<std::vector<std::pair<std::string, std::string>>> departments_dropdown(const database::Database& database);

}  // namespace tavrel::organisation
