/*
 * Builds the trends answer the same way as the overview: a DashboardReadFrame transaction around
 * the permission load, the scope and three permission-gated sections, each of which can fail on
 * its own. Attendance is a per-day series over the period, while absence and leave are per-month
 * counts from the start of the previous period to the end of the current one. trends_json omits
 * the key of each section the caller may not see.
 */
#include "reporting/dashboard_trends.hpp"

#include <utility>

#include "database/column_reads.hpp"
#include "reporting/dashboard_queries.hpp"

namespace tavrel::reporting {

namespace {

// Each row is one day: its date text, then present, absent and late in the select's column order.
std::vector<DailyAttendancePoint> query_daily_attendance(database::Connection& connection,
                                                         const DashboardScope& scope) {
  auto rows = prepare_scoped(connection, scope, kAttendanceTrendSelect);
  std::vector<DailyAttendancePoint> points;
  while (rows.step()) {
    points.push_back(DailyAttendancePoint{database::read_text(rows, 0), database::read_int64(rows, 1),
                                          database::read_int64(rows, 2), database::read_int64(rows, 3)});
  }
  return points;
}

Json month_counts_json(const std::vector<MonthCount>& counts) {
  Json out = Json::array();
  for (const auto& count : counts) out.push_back(Json{{"month", count.month}, {"count", count.count}});
  return out;
}

Json daily_attendance_json(const std::vector<DailyAttendancePoint>& points) {
  Json out = Json::array();
  for (const auto& point : points) {
    out.push_back(Json{{"date", point.date}, {"present", point.present}, {"absent", point.absent}, {"late", point.late}});
  }
  return out;
}

}  // namespace

// Shared by the absence and leave trends. `select` must yield a month text and a count, and must
// be written to follow the scope prefix.
std::vector<MonthCount> query_month_counts(database::Connection& connection, const DashboardScope& scope,
                                           std::string_view select) {
  auto rows = prepare_scoped(connection, scope, select);
  std::vector<MonthCount> counts;
  while (rows.step()) counts.push_back(MonthCount{database::read_text(rows, 0), database::read_int64(rows, 1)});
  return counts;
}

Result<DashboardTrends, ServiceError> dashboard_trends_body(database::Connection& connection, std::string_view user_id,
                                                            const DashboardFilters& filters) {
  // Begun first so the permissions, the scope and all three sections are read within one
  // transaction. Early returns leave the rollback to the frame's destructor.
  DashboardReadFrame frame(connection);
  if (auto begun = frame.begin(); !begun) return fail(begun.error());
  auto permissions = load_dashboard_permissions(connection, user_id);
  if (!permissions) return fail(permissions.error());
  auto scope = dashboard_context(connection, filters);
  if (!scope) return fail(scope.error());
  const PermissionSet& held = permissions.value();
  const DashboardScope& in_scope = scope.value();

  DashboardTrends trends;
  // A section whose query throws is marked failed, and the following sections still run.
  trends.attendance =
      run_section(held, "attendance.view", [&] { return query_daily_attendance(connection, in_scope); });
  trends.absence =
      run_section(held, "absence.read", [&] { return query_month_counts(connection, in_scope, kAbsenceTrendSelect); });
  trends.leave =
      run_section(held, "leave.read", [&] { return query_month_counts(connection, in_scope, kLeaveTrendSelect); });

  // A failed commit discards the computed trends and fails the call.
  if (auto committed = frame.commit(); !committed) return fail(committed.error());
  return trends;
}

// Whatever error connect reports becomes DATABASE.
Result<Json, ServiceError> get_dashboard_trends(const database::Database& database, const std::string& user_id,
                                                const DashboardFilters& filters) {
  auto connection = database::connect(database);
  if (!connection) return fail(ServiceError::Database);
  auto trends = dashboard_trends_body(connection.value().connection, user_id, filters);
  if (!trends) return fail(trends.error());
  return trends_json(trends.value());
}

// Gives an empty object when the caller holds none of the three permissions.
Json trends_json(const DashboardTrends& trends) {
  Json out = Json::object();
  if (trends.attendance) out["attendance"] = section_json(*trends.attendance, daily_attendance_json);
  if (trends.absence) out["absence"] = section_json(*trends.absence, month_counts_json);
  if (trends.leave) out["leave"] = section_json(*trends.leave, month_counts_json);
  return out;
}

}  // namespace tavrel::reporting
