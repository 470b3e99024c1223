#include "employees/employee_directory.hpp"

#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "database/paging.hpp"
#include "employees/employee_records.hpp"
#include "organisation/catalogue_support.hpp"

namespace tavrel::employees {

namespace {

// One equality or search filter: the SQL appended to both statements and its text parameter.
struct Filters {
  std::string sql;
  std::vector<std::string> values;

  void add_equal(std::string_view column, const std::optional<std::string>& value) {
    if (!value || value->empty()) return;
    values.push_back(*value);
    sql += " AND " + std::string(column) + " = ?" + std::to_string(values.size());
  }
  void add_search(const std::optional<std::string>& search) {
    if (!search) return;
    const std::string_view trimmed = app::trim_white_space(*search);
    if (trimmed.empty()) return;
    // "%" and "_" typed by the user stay wildcards; LIKE folds ASCII letters only.
    // Appended piece by piece: GCC 12 at -O2 reports a false overlap on `"%" + std::string(...)`.
    std::string pattern("%");
    pattern.append(trimmed).append("%");
    values.push_back(std::move(pattern));
    const std::string n = std::string("?").append(std::to_string(values.size()));
    sql += " AND (e.matricule LIKE " + n + " OR e.first_name LIKE " + n + " OR e.last_name LIKE " + n +
           " OR e.cin LIKE " + n + " OR e.phone LIKE " + n + " OR e.email LIKE " + n + ")";
  }
  void bind(db::Statement& statement) const {
    for (std::size_t i = 0; i < values.size(); ++i) statement.bind(static_cast<int>(i + 1), values[i]);
  }
};

}  // namespace

Result<services::Paginated<Json>> list_employees(const db::Database& database, std::string_view user_id,
                                                 const EmployeeQuery& query) {
  auto connection = services::connect_with_permission(database, user_id, "employees.view");
  if (!connection) return fail(std::move(connection).error());
  db::Connection& c = connection->connection;
  const bool salary_visible = can_view_salary(c, user_id);
  const services::PageWindow window = services::page_window(query.page, query.page_size);

  Filters filters;
  filters.add_equal("e.status", query.status);
  filters.add_equal("e.department_id", query.department_id);
  filters.add_equal("e.position_id", query.position_id);
  filters.add_search(query.search);
  try {
    services::Paginated<Json> answer;
    answer.page = window.page;
    answer.page_size = window.page_size;
    auto count = c.prepare("SELECT COUNT(*) FROM employees e WHERE 1=1" + filters.sql);
    filters.bind(count);
    if (count.step()) answer.total = services::read_integer(count, 0);
    count.reset();

    const int limit = static_cast<int>(filters.values.size()) + 1;
    auto page = c.prepare(std::string(kEmployeeListSelect) + filters.sql + " ORDER BY e.matricule ASC LIMIT ?" +
                          std::to_string(limit) + " OFFSET ?" + std::to_string(limit + 1));
    filters.bind(page);
    page.bind(limit, window.page_size);
    page.bind(limit + 1, window.offset);
    while (page.step()) answer.items.push_back(map_employee_list_row(page, salary_visible));
    return answer;
  } catch (const std::exception&) {
    return fail(std::string(kOperationFailed));
  }
}

Result<Json> get_employee(const db::Database& database, std::string_view user_id, std::string_view id) {
  auto connection = services::connect_with_permission(database, user_id, "employees.view");
  if (!connection) return fail(std::move(connection).error());
  db::Connection& c = connection->connection;
  const bool salary_visible = can_view_salary(c, user_id);
  try {
    auto row = c.prepare(std::string(kEmployeeDetailSelect) + "WHERE e.id = ?1");
    row.bind(1, id);
    if (!row.step()) return fail(std::string(kEmployeeNotFound));
    return map_employee_row(row, salary_visible);
  } catch (const std::exception&) {
    return fail(std::string(kOperationFailed));
  }
}

}  // namespace tavrel::employees
