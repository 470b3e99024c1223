#pragma once

// The series behind the dashboard's charts for the selected month: the daily attendance counts and,
// for the month before and the month itself, the absences recorded and the leave requests starting.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "reporting/dashboard_context.hpp"

namespace tavrel::reporting {

struct DailyAttendancePoint {
  std::string date;
  std::int64_t present = 0;
  std::int64_t absent = 0;
  std::int64_t late = 0;
};

struct MonthCount {
  std::string month;
  std::int64_t count = 0;
};

struct DashboardTrends {
  std::optional<Section<std::vector<DailyAttendancePoint>>> attendance;
  std::optional<Section<std::vector<MonthCount>>> absence;
  std::optional<Section<std::vector<MonthCount>>> leave;
};

// (month, count) rows of a scoped SELECT; throws database::SqliteError.
std::vector<MonthCount> query_month_counts(database::Connection& connection, const DashboardScope& scope,
                                           std::string_view select);

Result<DashboardTrends, ServiceError> dashboard_trends_body(database::Connection& connection, std::string_view user_id,
                                                            const DashboardFilters& filters);

Result<Json, ServiceError> get_dashboard_trends(const database::Database& database, const std::string& user_id,
                                                const DashboardFilters& filters);

Json trends_json(const DashboardTrends& trends);

}  // namespace tavrel::reporting
