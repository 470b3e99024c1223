/*
 * Serves the employee register: a filtered, paged list written straight to JSON text, and
 * single-employee reads. Both entry points check "employees.view" while connecting and work out
 * salary visibility once per call, passing it to the row mappers. read_employee is the shared
 * core, usable on a caller's own connection and transaction.
 */
#include "employees/employee_directory.hpp"

#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "database/column_reads.hpp"
#include "database/paging.hpp"
#include "database/sql_filters.hpp"
#include "employees/employee_records.hpp"
#include "organisation/catalogue_support.hpp"

namespace tavrel::employees {

Result<core::WrittenJson> list_employees(const database::Database& database, std::string_view user_id,
                                         const EmployeeQuery& query) {
  auto connection = organisation::connect_with_permission(database, user_id, "employees.view");
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  // Worked out once and applied to every row of the page.
  const bool salary_visible = can_view_salary(c, user_id);
  // A negative page size lifts the limit: every matching row, the size answered as sent.
  const database::PageWindow window =
      database::page_window(query.page, query.page_size, database::NegativePageSize::Unlimited);

  database::SqlFilters filters;
  filters.add_equal("e.status", query.status);
  filters.add_equal("e.department_id", query.department_id);
  filters.add_equal("e.position_id", query.position_id);
  filters.add_search({"e.matricule", "e.first_name", "e.last_name", "e.cin", "e.phone", "e.email"}, query.search);
  try {
    std::int64_t total = 0;
    // "WHERE 1=1" gives the appended filter text a condition to follow, whether or not any filter
    // is set.
    auto count = c.prepare("SELECT COUNT(*) FROM employees e WHERE 1=1" + filters.sql);
    filters.bind(count);
    // A count query that yields no row leaves the total at 0.
    if (count.step()) total = database::read_int64(count, 0);
    count.reset();

    // The filters take the first placeholder numbers, so LIMIT and OFFSET take the next two; with
    // three filter values, LIMIT is ?4 and OFFSET is ?5.
    const int limit = static_cast<int>(filters.values.size()) + 1;
    auto page = c.prepare(std::string(kEmployeeListSelect) + filters.sql + " ORDER BY e.matricule ASC LIMIT ?" +
                          std::to_string(limit) + " OFFSET ?" + std::to_string(limit + 1));
    filters.bind(page);
    page.bind(limit, window.page_size);
    page.bind(limit + 1, window.offset);
    // The shape of database::Paginated: {items, total, page, pageSize}.
    core::JsonWriter out;
    out.begin_object().key("items").begin_array();
    while (page.step()) write_employee_list_row(out, page, salary_visible);
    out.end_array();
    // total counts every matching row, not only this page, and page and pageSize come from the
    // window as computed.
    out.key("total").integer(total).key("page").integer(window.page).key("pageSize").integer(window.page_size);
    out.end_object();
    return core::WrittenJson{out.take()};
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
}

Result<Json> get_employee(const database::Database& database, std::string_view user_id, std::string_view id) {
  auto connection = organisation::connect_with_permission(database, user_id, "employees.view");
  if (!connection) return fail(std::move(connection).error());
  try {
    return read_employee(connection->connection, user_id, id);
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
}

// Throws database::SqliteError on a failed statement. get_employee maps that to kOperationFailed.
Result<Json> read_employee(database::Connection& connection, std::string_view user_id, std::string_view id) {
  const bool salary_visible = can_view_salary(connection, user_id);
  auto row = connection.prepare(std::string(kEmployeeDetailSelect) + "WHERE e.id = ?1");
  row.bind(1, id);
  // An unknown id is returned as a failure, not thrown.
  if (!row.step()) return fail(std::string(kEmployeeNotFound));
  return map_employee_row(row, salary_visible);
}

}  // namespace tavrel::employees
