#include "reporting/report_runner.hpp"

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "reporting/report_clock.hpp"
#include "reporting/report_sql_functions.hpp"

namespace tavrel::reporting {

namespace {

// Every statement of a run names all twelve parameters through `scope`, whichever the data query
// uses; `staff` is the only way a data query reads employees.
constexpr std::string_view kStatementPrefix =
    "WITH scope AS(SELECT ?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12),"
    "staff AS(SELECT * FROM employees WHERE (?3 IS NULL OR id=?3) AND (?4 IS NULL OR department_id=?4) "
    "AND (?5 IS NULL OR position_id=?5) AND (?6 IS NULL OR status=?6)),data AS(";

// A column key as an SQL identifier. Keys come from the catalogue, never from a request: a
// request's sort key is only used to pick one of the definition's columns.
std::string quoted(const std::string& key) { return "\"" + key + "\""; }

std::string statement_prefix(const ReportDefinition& definition) {
  return std::string(kStatementPrefix) + definition.sql + ") ";
}

void roll_back(database::Connection& connection) {
  if (!connection.in_transaction()) return;
  try {
    connection.exec("ROLLBACK");
  } catch (const database::SqliteError&) {
    // Ignored: the run has already failed.
  }
}

}  // namespace

std::string report_count_statement(const ReportDefinition& definition) {
  std::string sql = statement_prefix(definition) + "SELECT COUNT(*)";
  for (const auto& column : definition.columns) {
    if (column.total) sql += ",dashboard_sum(" + quoted(column.key) + ")";
  }
  sql += " FROM data";
  return sql;
}

std::string report_page_statement(const ReportDefinition& definition, const Request& request, std::uint64_t limit,
                                  std::uint64_t offset) {
  std::string sql = statement_prefix(definition) + "SELECT id,employee_id";
  for (const auto& column : definition.columns) sql += ",CAST(" + quoted(column.key) + " AS TEXT)";
  const char* direction = request.descending ? "DESC" : "ASC";
  // The sort column is the definition's own; the request's text never enters the statement.
  const ReportColumn* sort = definition.find_column(request.sort);
  std::string term;
  if (sort == nullptr) {
    term = quoted(definition.default_sort) + " COLLATE NOCASE " + direction;
  } else if (is_numeric_kind(sort->kind)) {
    term = "report_sort(" + quoted(sort->key) + ") " + direction;
  } else {
    term = quoted(sort->key) + " COLLATE NOCASE " + direction;
  }
  sql += " FROM data ORDER BY " + term + ",id LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
  return sql;
}

void bind_report_parameters(database::Statement& statement, const Filters& filters, const std::string& language) {
  statement.bind(1, filters.dateFrom)
      .bind(2, filters.dateTo)
      .bind(3, filters.employeeId)
      .bind(4, filters.departmentId)
      .bind(5, filters.positionId)
      .bind(6, filters.employeeStatus)
      .bind(7, filters.status)
      .bind(8, filters.leaveTypeId)
      .bind(9, filters.periodId)
      .bind(10, filters.year)
      .bind(11, language)
      .bind(12, filters.contractType);
}

namespace {

// How reading a run ended: every value as the frame expects, a statement or value that was not
// (a failed read), or an export over its row limit.
enum class Read { Done, Unreadable, OverExportLimit };

// Reads the count, the totals and the rows of one run into `preview`, inside the caller's transaction.
Read read_preview(database::Connection& connection, const Request& request, const ReportDefinition& definition,
                  const Filters& filters, RunMode mode, ReportPreview& preview) {
  auto count = connection.prepare_uncached(report_count_statement(definition));
  bind_report_parameters(count, filters, request.language);
  if (!count.step() || sqlite3_column_type(count.handle(), 0) != SQLITE_INTEGER) return Read::Unreadable;
  const std::int64_t matching = count.get_int64(0);
  if (matching < 0) return Read::Unreadable;
  preview.total = static_cast<std::uint64_t>(matching);
  int index = 1;
  for (const auto& column : definition.columns) {
    if (!column.total) continue;
    if (sqlite3_column_type(count.handle(), index) != SQLITE_TEXT) return Read::Unreadable;
    preview.totals.push_back(ReportTotal{column.key, count.get_text(index)});
    ++index;
  }
  count.reset();

  std::uint64_t limit = request.pageSize;
  std::uint64_t offset = (static_cast<std::uint64_t>(request.page) - 1) * request.pageSize;
  if (mode == RunMode::Export) {
    if (preview.total > kExportRowLimit) return Read::OverExportLimit;
    limit = kExportRowLimit;
    offset = 0;
  }

  auto page = connection.prepare_uncached(report_page_statement(definition, request, limit, offset));
  bind_report_parameters(page, filters, request.language);
  const int cells = static_cast<int>(definition.columns.size());
  while (page.step()) {
    ReportRow row;
    if (sqlite3_column_type(page.handle(), 0) != SQLITE_TEXT) return Read::Unreadable;
    row.id = page.get_text(0);
    const int employee_type = sqlite3_column_type(page.handle(), 1);
    if (employee_type == SQLITE_TEXT) {
      row.employee_id = page.get_text(1);
    } else if (employee_type != SQLITE_NULL) {
      return Read::Unreadable;
    }
    row.cells.reserve(definition.columns.size());
    for (int i = 0; i < cells; ++i) row.cells.push_back(page.is_null(2 + i) ? std::string() : page.get_text(2 + i));
    preview.rows.push_back(std::move(row));
  }
  page.reset();
  return Read::Done;
}

}  // namespace

Result<ReportPreview, ServiceError> run_report_query(database::Connection& connection, const Request& request,
                                                     const ReportDefinition& definition, const Filters& filters,
                                                     RunMode mode) {
  if (auto registered = register_dashboard_sum(connection); !registered) return fail(registered.error());
  if (auto registered = register_report_sort(connection); !registered) return fail(registered.error());

  ReportPreview preview;
  try {
    connection.exec("BEGIN DEFERRED");

    const Read read = read_preview(connection, request, definition, filters, mode, preview);
    if (read != Read::Done) {
      roll_back(connection);
      return fail(read == Read::OverExportLimit ? ServiceError::ExportLimit : log_database_error());
    }
    connection.exec("COMMIT");
  } catch (const database::SqliteError&) {
    roll_back(connection);
    return fail(log_database_error());
  }

  preview.definition = definition;
  preview.filters = filters;
  preview.generated_at = report_now_text();
  preview.page = request.page;
  preview.page_size = request.pageSize;
  return preview;
}

}  // namespace tavrel::reporting
