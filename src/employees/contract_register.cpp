/*
 * Serves the contract register: a permission check, then one shared SELECT whose thirteen columns
 * map by position onto the thirteen keys of kContractColumns. list_contracts builds its filters
 * once and binds them to both a count statement and a page statement. The salary value is replaced
 * by null unless has_salary_access finds the grant. list_contracts and get_contract turn engine
 * errors into a fixed failure text, while read_contract lets them propagate.
 */
#include "employees/contract_register.hpp"

#include <array>
#include <vector>

#include "core/errors.hpp"
#include "database/column_reads.hpp"
#include "database/paging.hpp"
#include "database/sql_filters.hpp"
#include "employees/employee_records.hpp"
#include "organisation/catalogue_support.hpp"

namespace tavrel::employees {

const char* const kContractSelect =
    "SELECT c.id, c.reference, c.employee_id, (e.first_name || ' ' || e.last_name) AS employee_name, "
    "e.matricule AS employee_matricule, c.contract_type, c.start_date, c.end_date, c.base_salary, c.status, "
    "c.notes, c.created_at, c.updated_at FROM contracts c LEFT JOIN employees e ON e.id = c.employee_id ";

namespace {

// Position of c.base_salary in kContractSelect, counting from id at 0. It must stay aligned with
// the baseSalary entry below.
constexpr int kBaseSalaryColumn = 8;

struct ContractColumn {
  const char* key;
  bool optional;
};

// Indexed exactly like the select list. optional marks columns read as text or null; for instance,
// the concatenated employee name is null when the LEFT JOIN finds no employee.
constexpr std::array<ContractColumn, 13> kContractColumns{{
    {"id", false},
    {"reference", false},
    {"employeeId", false},
    {"employeeName", true},
    {"employeeMatricule", true},
    {"contractType", false},
    {"startDate", false},
    {"endDate", true},
    {"baseSalary", true},
    {"status", false},
    {"notes", true},
    {"createdAt", false},
    {"updatedAt", false},
}};


}  // namespace

bool has_salary_access(database::Connection& connection, std::string_view user_id) {
  try {
    auto row = connection.prepare(
        "SELECT COUNT(*) > 0 FROM role_permissions rp "
        "JOIN users u ON u.role_id = rp.role_id "
        "JOIN permissions p ON p.id = rp.permission_id "
        "WHERE u.id = ?1 AND p.code = 'salary.view' AND u.is_active = 1");
    row.bind(1, user_id);
    // COUNT(*) > 0 yields a single row holding 1 or 0. The step test guards only against a missing
    // row.
    return row.step() && row.get_int64(0) != 0;
  } catch (const database::SqliteError&) {
    return false;
  }
}

Json map_contract_row(const database::Statement& row, bool salary_visible) {
  const std::optional<double> base_salary = read_optional_amount(row, kBaseSalaryColumn);
  Json out = Json::object();
  for (std::size_t i = 0; i < kContractColumns.size(); ++i) {
    const ContractColumn& column = kContractColumns[i];
    const int index = static_cast<int>(i);
    if (index == kBaseSalaryColumn) {
      out[column.key] = (salary_visible && base_salary) ? Json(*base_salary) : Json(nullptr);
    } else if (column.optional) {
      auto text = database::read_optional_text(row, index);
      out[column.key] = text ? Json(std::move(*text)) : Json(nullptr);
    } else {
      out[column.key] = database::read_text(row, index);
    }
  }
  return out;
}

Result<database::Paginated<Json>> list_contracts(const database::Database& database, std::string_view user_id,
                                                 const ContractQuery& query) {
  auto connection = organisation::connect_with_permission(database, user_id, "contracts.view");
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  // Checked once, on the connection that runs the list, and applied to every row.
  const bool salary_visible = has_salary_access(c, user_id);
  // A negative page size lifts the limit: every matching row, the size answered as sent.
  const database::PageWindow window =
      database::page_window(query.page, query.page_size, database::NegativePageSize::Unlimited);

  database::SqlFilters filters;
  // The order of these calls fixes the parameter numbers: status, then employee, then type, then
  // search. Each takes the next number only if it is given.
  filters.add_equal("c.status", query.status);
  filters.add_equal("c.employee_id", query.employee_id);
  filters.add_equal("c.contract_type", query.contract_type);
  filters.add_search({"c.reference", "e.first_name", "e.last_name", "e.matricule"}, query.search);
  try {
    database::Paginated<Json> answer;
    answer.page = window.page;
    answer.page_size = window.page_size;
    auto count = c.prepare("SELECT COUNT(*) FROM contracts c LEFT JOIN employees e ON e.id = c.employee_id WHERE 1=1" +
                           filters.sql);
    filters.bind(count);
    // The count uses the same filter text and bindings as the page, so total counts every matching
    // row across all pages.
    if (count.step()) answer.total = database::read_int64(count, 0);
    // Reset ends the count statement's run before the page query starts stepping.
    count.reset();

    // Contracts created in the same second come newest insertion first, so pages never overlap.
    const int limit = static_cast<int>(filters.values.size()) + 1;
    auto page = c.prepare(std::string(kContractSelect) + "WHERE 1=1" + filters.sql +
                          " ORDER BY c.created_at DESC, c.rowid DESC LIMIT ?" + std::to_string(limit) + " OFFSET ?" +
                          std::to_string(limit + 1));
    filters.bind(page);
    // With a negative page size the LIMIT is negative, which the engine reads as no limit, and the
    // offset is 0.
    page.bind(limit, window.page_size);
    page.bind(limit + 1, window.offset);
    while (page.step()) answer.items.push_back(map_contract_row(page, salary_visible));
    return answer;
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
}

Result<Json> get_contract(const database::Database& database, std::string_view user_id, std::string_view id) {
  auto connection = organisation::connect_with_permission(database, user_id, "contracts.view");
  if (!connection) return fail(std::move(connection).error());
  try {
    // Engine errors from read_contract become the generic failure text here.
    return read_contract(connection->connection, user_id, id);
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
}

Result<Json> read_contract(database::Connection& connection, std::string_view user_id, std::string_view id) {
  const bool salary_visible = has_salary_access(connection, user_id);
  // No status condition applies, so any contract with this id is returned.
  auto row = connection.prepare(std::string(kContractSelect) + "WHERE c.id = ?1");
  row.bind(1, id);
  if (!row.step()) return fail(std::string(kContractNotFound));
  return map_contract_row(row, salary_visible);
}

}  // namespace tavrel::employees
