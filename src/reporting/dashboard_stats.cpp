/*
 * Answers four head counts with one uncached statement each on a fresh connection. The counts run
 * outside any transaction, so they may reflect different moments, and the first count that fails
 * stops the rest.
 */
#include "reporting/dashboard_stats.hpp"

#include <array>
#include <string_view>

#include "core/errors.hpp"

namespace tavrel::reporting {

namespace {

// Each count runs on its own, in autocommit mode.
constexpr std::array<std::string_view, 4> kCountSql = {
    "SELECT COUNT(*) FROM employees",
    "SELECT COUNT(*) FROM employees WHERE status='active'",
    "SELECT COUNT(*) FROM departments WHERE status='active'",
    "SELECT COUNT(*) FROM positions WHERE status='active'",
};

}  // namespace

Json stats_json(const DashboardStats& stats) {
  return Json{{"totalEmployees", stats.totalEmployees},
              {"activeEmployees", stats.activeEmployees},
              {"totalDepartments", stats.totalDepartments},
              {"totalPositions", stats.totalPositions}};
}

Result<DashboardStats> get_dashboard_stats(const database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  // Zero-initialised, and returned only once all four are filled.
  std::array<std::int64_t, kCountSql.size()> counts{};
  try {
    for (std::size_t i = 0; i < kCountSql.size(); ++i) {
      auto statement = connection.value().connection.prepare_uncached(kCountSql[i]);
      // A missing row or a non-integer first column is treated like a query error.
      if (!statement.step() || sqlite3_column_type(statement.handle(), 0) != SQLITE_INTEGER) {
        return fail(map_request_error());
      }
      counts[i] = statement.get_int64(0);
    }
  } catch (const database::SqliteError&) {
    return fail(map_request_error());
  }
  return DashboardStats{counts[0], counts[1], counts[2], counts[3]};
}

}  // namespace tavrel::reporting
