/*
 * Answers three read-only queries as JSON: one employee's history entries with the name of the
 * user who wrote each, one employee's pay columns, and the active employees as picker options.
 * Both per-employee reads open their connection through the "employees.view" gate. The salary read
 * then checks "salary.view" on that same connection. The picker list opens a plain connection. Any
 * SQLite failure while reading becomes the generic operation-failed text.
 */
#include "employees/employee_lookups.hpp"

#include <optional>
#include <string>

#include "access/rbac.hpp"
#include "core/errors.hpp"
#include "database/column_reads.hpp"
#include "employees/employee_records.hpp"
#include "organisation/catalogue_support.hpp"

namespace tavrel::employees {

Result<Json> get_employee_history(const database::Database& database, std::string_view user_id,
                                  std::string_view employee_id) {
  auto connection = organisation::connect_with_permission(database, user_id, "employees.view");
  if (!connection) return fail(std::move(connection).error());
  try {
    // Timestamps have one-second resolution: equal times come newest insertion first.
    auto rows = connection->connection.prepare(
        "SELECT h.id, h.employee_id, h.action, h.description, h.user_id, u.full_name, h.created_at "
        "FROM employee_history h LEFT JOIN users u ON u.id = h.user_id WHERE h.employee_id = ?1 "
        "ORDER BY h.created_at DESC, h.rowid DESC");
    rows.bind(1, employee_id);
    Json entries = Json::array();
    while (rows.step()) {
      Json entry = Json::object();
      entry["id"] = database::read_text(rows, 0);
      entry["employeeId"] = database::read_text(rows, 1);
      entry["action"] = database::read_text(rows, 2);
      entry["description"] = optional_json(database::read_optional_text(rows, 3));
      entry["userId"] = optional_json(database::read_optional_text(rows, 4));
      // The LEFT JOIN keeps an entry whose user_id is NULL or names no user, and gives a null
      // userName for it.
      entry["userName"] = optional_json(database::read_optional_text(rows, 5));
      entry["createdAt"] = database::read_text(rows, 6);
      entries.push_back(std::move(entry));
    }
    return entries;
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
}

Result<Json> get_employee_salary(const database::Database& database, std::string_view user_id, std::string_view id) {
  auto connection = organisation::connect_with_permission(database, user_id, "employees.view");
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  // Checked before the row is read, so a refused user learns nothing, not even whether the id
  // exists.
  if (!access::require_permission(c, user_id, "salary.view")) return fail(std::string(kSalaryViewDenied));
  try {
    auto row = c.prepare(
        "SELECT base_salary, payment_method, bank_name, rib, cnss_number, currency, salary_notes FROM employees "
        "WHERE id = ?1");
    row.bind(1, id);
    // Only after both permissions pass does an unknown id give the not-found text.
    if (!row.step()) return fail(std::string(kEmployeeNotFound));
    Json salary = Json::object();
    // A TEXT or BLOB in base_salary throws here and ends in the catch below as kOperationFailed.
    const auto amount = read_optional_amount(row, 0);
    salary["baseSalary"] = amount ? Json(*amount) : Json(nullptr);
    salary["paymentMethod"] = optional_json(database::read_optional_text(row, 1));
    salary["bankName"] = optional_json(database::read_optional_text(row, 2));
    salary["rib"] = optional_json(database::read_optional_text(row, 3));
    salary["cnssNumber"] = optional_json(database::read_optional_text(row, 4));
    salary["currency"] = optional_json(database::read_optional_text(row, 5));
    salary["salaryNotes"] = optional_json(database::read_optional_text(row, 6));
    return salary;
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
}

Result<Json> get_employees_dropdown(const database::Database& database) {
  // No user is passed in, so unlike the two reads above no permission is checked at this level.
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  try {
    // fullName joins the two names with one space, so "A" and "B" give "A B". Status must equal
    // 'active' exactly, so "inactive", "suspended" and the rest are left out.
    auto rows = connection->connection.prepare(
        "SELECT id, matricule, first_name || ' ' || last_name FROM employees WHERE status = 'active' "
        "ORDER BY first_name ASC, last_name ASC");
    Json options = Json::array();
    while (rows.step()) {
      Json option = Json::object();
      option["id"] = database::read_text(rows, 0);
      option["matricule"] = database::read_text(rows, 1);
      option["fullName"] = database::read_text(rows, 2);
      options.push_back(std::move(option));
    }
    return options;
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
}

}  // namespace tavrel::employees
