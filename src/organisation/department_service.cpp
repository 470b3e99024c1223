/*
 * Serves the department catalogue over SQLite. List, get, create, update and the dropdown each
 * open a connection of their own, run their statements, and turn any SqliteError into the generic
 * request-failed text. The reads share kDepartmentColumns and read_department, whose column
 * positions must stay in step, and to_json turns the resulting record into the front end's
 * camelCase object. Create and update trim and check the name, reject a name that
 * active_label_taken reports as taken, then write the row and its audit entry in one transaction.
 * Archive and restore are handed to the shared catalogue helpers, parameterised by kDepartments.
 */
#include "organisation/department_service.hpp"

#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "database/column_reads.hpp"
#include "platform/random.hpp"
#include "access/rbac.hpp"
#include "organisation/catalogue_support.hpp"
#include "database/paging.hpp"

namespace tavrel::organisation {

namespace {

// Ends in a space so a WHERE clause can be appended directly. The correlated subquery gives each
// row, as column 7, the number of its employees whose status is not 'archived'.
constexpr const char* kDepartmentColumns =
    "SELECT d.id, d.name, d.description, d.manager_id, d.status, d.created_at, d.updated_at, "
    "(SELECT COUNT(*) FROM employees e WHERE e.department_id = d.id AND e.status != 'archived') as emp_count "
    "FROM departments d ";

// The column indices follow kDepartmentColumns exactly: reordering the SELECT list without
// changing these reads puts values in the wrong fields. description and manager_id are the only
// columns read as nullable.
Department read_department(const database::Statement& row) {
  Department department;
  department.id = database::read_text(row, 0);
  department.name = database::read_text(row, 1);
  department.description = database::read_optional_text(row, 2);
  department.manager_id = database::read_optional_text(row, 3);
  department.status = database::read_text(row, 4);
  department.created_at = database::read_text(row, 5);
  department.updated_at = database::read_text(row, 6);
  department.employee_count = database::read_int64(row, 7);
  return department;
}

// Handed to active_label_taken and to the shared archive and restore helpers, so each of them acts
// on the departments table with the department-specific values listed here.
constexpr CatalogueKind kDepartments{"departments", "name", "department", "departments.archive",
                                     kDepartmentNameTakenOnRestore};

}  // namespace

// Optional members become JSON null rather than being left out, so every key is present in each
// object.
void to_json(Json& out, const Department& department) {
  out = Json::object();
  out["id"] = department.id;
  out["name"] = department.name;
  out["description"] = department.description ? Json(*department.description) : Json(nullptr);
  out["managerId"] = department.manager_id ? Json(*department.manager_id) : Json(nullptr);
  out["status"] = department.status;
  out["employeeCount"] = department.employee_count;
  out["createdAt"] = department.created_at;
  out["updatedAt"] = department.updated_at;
}

// Runs two queries with the same filter: a COUNT that fills total, and a page query, ordered by
// name, that fills items. If the count statement yields no row, total keeps the value Paginated
// starts with.
Result<database::Paginated<Department>> list_departments(const database::Database& database, std::string_view user_id,
                                                         const DepartmentQuery& query) {
  auto connection = connect_with_permission(database, user_id, "departments.view");
  if (!connection) return fail(std::move(connection).error());
  const database::PageWindow window = database::page_window(query.page, query.page_size);
  // Any status text is used as given: "archived", for example, lists archived departments, while
  // an absent status lists active ones.
  const std::string status = query.status.value_or("active");
  std::optional<std::string> pattern;
  if (query.search) {
    // A search that trims to nothing, such as "   ", is treated as no search at all.
    const std::string search(core::trim_white_space(*query.search));
    // "%" and "_" stay LIKE wildcards; LIKE folds ASCII letters only.
    if (!search.empty()) pattern = "%" + search + "%";
  }
  try {
    database::Connection& c = connection->connection;
    database::Paginated<Department> answer;
    answer.page = window.page;
    answer.page_size = window.page_size;
    // There are two branches because the placeholder numbers differ. With a search, ?2 is the
    // pattern used in both LIKEs and the window takes ?3 and ?4; without one, the window takes ?2
    // and ?3.
    if (pattern) {
      auto count = c.prepare(
          "SELECT COUNT(*) FROM departments WHERE status=?1 AND (name LIKE ?2 OR description LIKE ?2)");
      count.bind_all(status, *pattern);
      if (count.step()) answer.total = database::read_int64(count, 0);
      auto page = c.prepare(std::string(kDepartmentColumns) +
                            "WHERE d.status=?1 AND (d.name LIKE ?2 OR d.description LIKE ?2) "
                            "ORDER BY d.name ASC LIMIT ?3 OFFSET ?4");
      page.bind_all(status, *pattern, window.page_size, window.offset);
      while (page.step()) answer.items.push_back(read_department(page));
    } else {
      auto count = c.prepare("SELECT COUNT(*) FROM departments WHERE status=?1");
      count.bind_all(status);
      if (count.step()) answer.total = database::read_int64(count, 0);
      auto page = c.prepare(std::string(kDepartmentColumns) + "WHERE d.status=?1 ORDER BY d.name ASC LIMIT ?2 OFFSET ?3");
      page.bind_all(status, window.page_size, window.offset);
      while (page.step()) answer.items.push_back(read_department(page));
    }
    return answer;
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

// An unknown id and a database error give the same failure text, so callers cannot tell them
// apart.
Result<Department> get_department(const database::Database& database, std::string_view user_id, std::string_view id) {
  auto connection = connect_with_permission(database, user_id, "departments.view");
  if (!connection) return fail(std::move(connection).error());
  try {
    auto row = connection->connection.prepare(std::string(kDepartmentColumns) + "WHERE d.id=?1");
    row.bind_all(id);
    if (!row.step()) return fail(std::string(kRequestFailed));
    return read_department(row);
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

// The permission is checked before the name is looked at, so an unauthorised call fails on
// permission even when the name is empty.
Result<Department> create_department(const database::Database& database, std::string_view user_id,
                                     const NewDepartment& input) {
  if (auto allowed = access::check_command_permission(database, user_id, "departments.create"); !allowed) {
    return fail(std::move(allowed).error());
  }
  const std::string name(core::trim_white_space(input.name));
  if (name.empty()) return fail(std::string(kDepartmentNameRequired));
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  try {
    database::Connection& c = connection->connection;
    // The clash check runs on the trimmed name, before the transaction opens.
    if (active_label_taken(c, kDepartments, name, std::nullopt)) return fail(std::string(kDepartmentNameTaken));
    Department department;
    department.id = platform::new_uuid_v4();
    department.name = name;
    // The description is stored as sent, untrimmed; only the name is trimmed.
    department.description = input.description;
    department.status = "active";
    database::Transaction transaction(c, "BEGIN DEFERRED");
    // The INSERT does not name the status column. The "active" in the returned record is set
    // above, not read back.
    c.prepare("INSERT INTO departments(id, name, description) VALUES(?1, ?2, ?3)")
        .bind_all(department.id, department.name, department.description)
        .run();
    // The audit row is written in the same transaction, so it is kept only if commit is reached.
    insert_catalogue_audit(c, user_id, "department.created", "department", department.id,
                           Json{{"name", department.name}}.dump());
    transaction.commit();
    return department;
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

// Overwrites both name and description: an absent description is also bound as the column's new
// value.
Status update_department(const database::Database& database, std::string_view user_id, const DepartmentChanges& input) {
  if (auto allowed = access::check_command_permission(database, user_id, "departments.edit"); !allowed) {
    return allowed;
  }
  const std::string name(core::trim_white_space(input.name));
  if (name.empty()) return fail(std::string(kDepartmentNameRequired));
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  try {
    database::Connection& c = connection->connection;
    // The row's own status plays no part: an archived department may be renamed too.
    if (active_label_taken(c, kDepartments, name, input.id)) return fail(std::string(kDepartmentNameTaken));
    database::Transaction transaction(c, "BEGIN DEFERRED");
    c.prepare("UPDATE departments SET name=?1, description=?2, updated_at=CURRENT_TIMESTAMP WHERE id=?3")
        .bind_all(name, input.description, input.id)
        .run();
    // An id that names no department is a failure, and leaves no audit row.
    if (c.changes() == 0) return fail(std::string(kRequestFailed));
    insert_catalogue_audit(c, user_id, "department.updated", "department", input.id, "{}");
    transaction.commit();
    return {};
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

// Archive and restore take every department-specific value from kDepartments.
Status archive_department(const database::Database& database, std::string_view user_id, std::string_view id) {
  return archive_catalogue_row(database, user_id, kDepartments, id);
}

Status restore_department(const database::Database& database, std::string_view user_id, std::string_view id) {
  return restore_catalogue_row(database, user_id, kDepartments, id);
}

// Each row becomes an (id, name) pair in query order. A database error partway through discards
// the pairs already read.
Result<std::vector<std::pair<std::string, std::string>>> departments_dropdown(const database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  try {
    std::vector<std::pair<std::string, std::string>> pairs;
    auto rows = connection->connection.prepare("SELECT id, name FROM departments WHERE status='active' ORDER BY name");
    while (rows.step()) pairs.emplace_back(database::read_text(rows, 0), database::read_text(rows, 1));
    return pairs;
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

}  // namespace tavrel::organisation
