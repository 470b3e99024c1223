/*
 * Builds the home dashboard answer on one connection. dashboard_overview_body opens a deferred
 * read transaction through DashboardReadFrame, loads the caller's permissions and builds the
 * scope, then runs each section's queries through run_section. A section the caller lacks
 * permission for is left unset, and a section whose query throws is marked failed without stopping
 * the others. Department headcount is the exception: a database error there fails the whole call.
 * Alerts are derived from the leave and absence sections after they ran, overview_json turns the
 * result into the answer, and every failure before the commit leaves the rollback to the frame.
 */
#include "reporting/dashboard_overview.hpp"

#include <utility>

#include "database/column_reads.hpp"
#include "reporting/dashboard_queries.hpp"

namespace tavrel::reporting {

namespace {

// Reads the single row of kWorkforceSelect, where columns 0 to 3 are total, active, inactive and
// hired in that order, so the select's aggregate order and this constructor must change together.
WorkforceSummary query_workforce(database::Connection& connection, const DashboardScope& scope) {
  auto row = prepare_scoped(connection, scope, kWorkforceSelect);
  step_single_row(row);
  return WorkforceSummary{database::read_int64(row, 0), database::read_int64(row, 1), database::read_int64(row, 2),
                          database::read_int64(row, 3)};
}

AttendanceSummary query_attendance(database::Connection& connection, const DashboardScope& scope) {
  AttendanceSummary summary;
  {
    // The block ends the count statement's lifetime before the details statement is prepared on
    // the same connection.
    auto row = prepare_scoped(connection, scope, kAttendanceCountsSelect);
    step_single_row(row);
    summary.present = database::read_int64(row, 0);
    summary.absent = database::read_int64(row, 1);
    summary.late = database::read_int64(row, 2);
    summary.onLeave = database::read_int64(row, 3);
    summary.rest = database::read_int64(row, 4);
    summary.unresolved = database::read_int64(row, 5);
    // In the count select, column 6 is recorded and column 7 is withoutSummary, which is the
    // reverse of the struct's field order. The indices follow the select.
    summary.recorded = database::read_int64(row, 6);
    summary.withoutSummary = database::read_int64(row, 7);
  }
  // At most twelve rows, with absent first, then late, then the rest. Department is read as
  // optional because it comes from an outer join on departments.
  auto rows = prepare_scoped(connection, scope, kAttendanceDetailsSelect);
  while (rows.step()) {
    summary.details.push_back(AttendanceDetail{
        database::read_text(rows, 0), database::read_text(rows, 1), database::read_optional_text(rows, 2),
        database::read_text(rows, 3), database::read_optional_text(rows, 4), database::read_optional_text(rows, 5),
        database::read_int64(rows, 6), database::read_int64(rows, 7)});
  }
  return summary;
}

// Same two-step shape as query_attendance: one count row (current, pending, upcoming, inPeriod),
// then up to eight upcoming approved requests in start-date order.
LeaveSummary query_leave(database::Connection& connection, const DashboardScope& scope) {
  LeaveSummary summary;
  {
    auto row = prepare_scoped(connection, scope, kLeaveCountsSelect);
    step_single_row(row);
    summary.current = database::read_int64(row, 0);
    summary.pending = database::read_int64(row, 1);
    summary.upcoming = database::read_int64(row, 2);
    summary.inPeriod = database::read_int64(row, 3);
  }
  auto rows = prepare_scoped(connection, scope, kLeaveDetailsSelect);
  while (rows.step()) {
    summary.details.push_back(LeaveDetail{database::read_text(rows, 0), database::read_text(rows, 1),
                                          database::read_text(rows, 2), database::read_text(rows, 3),
                                          database::read_text(rows, 4), database::read_text(rows, 5),
                                          database::read_int64(rows, 6)});
  }
  return summary;
}

AbsenceSummary query_absence(database::Connection& connection, const DashboardScope& scope) {
  // Five counts in select order: total, justified, unjustified, requiringJustification and
  // previousTotal. Cancelled records are excluded from all of them.
  auto row = prepare_scoped(connection, scope, kAbsenceSelect);
  step_single_row(row);
  return AbsenceSummary{database::read_int64(row, 0), database::read_int64(row, 1), database::read_int64(row, 2),
                        database::read_int64(row, 3), database::read_int64(row, 4)};
}

// Bypasses the scope prefix. Here ?1 to ?4 are the period start, end, department and status,
// whereas under the prefix ?1 is the department, so the statement is bound directly. The sum is 0
// when no summary falls in the range.
std::int64_t query_overtime(database::Connection& connection, const DashboardScope& scope) {
  auto row = connection.prepare_uncached(kOvertimeSql);
  row.bind(1, scope.start).bind(2, scope.end).bind(3, scope.departmentId).bind(4, scope.employeeStatus);
  step_single_row(row);
  return database::read_int64(row, 0);
}

std::vector<DepartmentHeadcount> query_departments(database::Connection& connection, const DashboardScope& scope) {
  // A copy with the department filter cleared, so staff covers every department while the status
  // filter still applies. The caller's scope is left untouched.
  DashboardScope unfiltered = scope;
  unfiltered.departmentId.reset();
  auto rows = prepare_scoped(connection, unfiltered, kDepartmentSelect);
  std::vector<DepartmentHeadcount> departments;
  // One row per department, at most 200. Employees without a matching department row fall into a
  // row whose id and name are null.
  while (rows.step()) {
    departments.push_back(DepartmentHeadcount{database::read_optional_text(rows, 0),
                                              database::read_optional_text(rows, 1), database::read_int64(rows, 2),
                                              database::read_int64(rows, 3)});
  }
  return departments;
}

Json workforce_json(const WorkforceSummary& data) {
  return Json{{"total", data.total}, {"active", data.active}, {"inactive", data.inactive}, {"hired", data.hired}};
}

Json attendance_json(const AttendanceSummary& data) {
  Json details = Json::array();
  for (const auto& detail : data.details) {
    details.push_back(Json{{"employeeId", detail.employeeId},
                           {"employeeName", detail.employeeName},
                           {"department", optional_json(detail.department)},
                           {"status", detail.status},
                           {"checkIn", optional_json(detail.checkIn)},
                           {"checkOut", optional_json(detail.checkOut)},
                           {"lateMinutes", detail.lateMinutes},
                           {"expectedMinutes", detail.expectedMinutes}});
  }
  return Json{{"present", data.present},        {"absent", data.absent},
              {"late", data.late},              {"onLeave", data.onLeave},
              {"rest", data.rest},              {"unresolved", data.unresolved},
              {"withoutSummary", data.withoutSummary}, {"recorded", data.recorded},
              {"details", std::move(details)}};
}

Json leave_json(const LeaveSummary& data) {
  Json details = Json::array();
  for (const auto& detail : data.details) {
    details.push_back(Json{{"id", detail.id},
                           {"employeeName", detail.employeeName},
                           {"typeFr", detail.typeFr},
                           {"typeAr", detail.typeAr},
                           {"start", detail.start},
                           {"end", detail.end},
                           {"minutes", detail.minutes}});
  }
  return Json{{"current", data.current},
              {"pending", data.pending},
              {"upcoming", data.upcoming},
              {"inPeriod", data.inPeriod},
              {"details", std::move(details)}};
}

Json absence_json(const AbsenceSummary& data) {
  return Json{{"total", data.total},
              {"justified", data.justified},
              {"unjustified", data.unjustified},
              {"requiringJustification", data.requiringJustification},
              {"previousTotal", data.previousTotal}};
}

}  // namespace

Result<DashboardOverview, ServiceError> dashboard_overview_body(database::Connection& connection,
                                                                std::string_view user_id,
                                                                const DashboardFilters& filters) {
  // The frame is begun before the permissions and the scope are read, so those reads and every
  // section query share one deferred transaction. Each early return below relies on the frame's
  // destructor for the rollback.
  DashboardReadFrame frame(connection);
  if (auto begun = frame.begin(); !begun) return fail(begun.error());
  // Permissions come before the scope, so an unknown or inactive user gets FORBIDDEN even when the
  // filters are invalid.
  auto permissions = load_dashboard_permissions(connection, user_id);
  if (!permissions) return fail(permissions.error());
  auto scope = dashboard_context(connection, filters);
  if (!scope) return fail(scope.error());
  const PermissionSet& held = permissions.value();

  DashboardOverview overview;
  // The scope is moved into the answer first, and the sections then read it through in_scope. This
  // is a reference into overview, which outlives every lambda below.
  overview.scope = std::move(scope).value();
  const DashboardScope& in_scope = overview.scope;
  // Each run_section leaves its field unset without the permission, or stores a section with empty
  // data when its query threw. The following sections still run.
  overview.workforce = run_section(held, "employees.view", [&] { return query_workforce(connection, in_scope); });
  overview.attendance = run_section(held, "attendance.view", [&] { return query_attendance(connection, in_scope); });
  overview.leave = run_section(held, "leave.read", [&] { return query_leave(connection, in_scope); });
  overview.absence = run_section(held, "absence.read", [&] { return query_absence(connection, in_scope); });
  // Overtime is gated by the same permission as attendance.
  overview.overtime = run_section(held, "attendance.view", [&] { return query_overtime(connection, in_scope); });
  overview.deadlines = run_section(held, "contracts.view", [&] { return query_deadlines(connection, in_scope); });

  // Departments are not a Section. Without employees.view the list stays empty, and a database
  // error here fails the whole call instead of marking one section.
  if (holds(held, "employees.view")) {
    try {
      overview.departments = query_departments(connection, in_scope);
    } catch (const database::SqliteError&) {
      return fail(log_database_error());
    }
  }

  // Alerts come only from sections that were both permitted and computed, so a failed or
  // unpermitted section adds no alert. Leave contributes its pending count and absence its count
  // still requiring justification.
  if (overview.leave && overview.leave->data) {
    push_dashboard_alert(overview.alerts, "leave", overview.leave->data->pending, "/leaves?status=PENDING",
                         in_scope.referenceDate);
  }
  if (overview.absence && overview.absence->data) {
    push_dashboard_alert(overview.alerts, "absence", overview.absence->data->requiringJustification, "/absences",
                         in_scope.referenceDate);
  }
  overview.actions = dashboard_quick_actions(held);

  // A failed commit fails the call even though every section was computed.
  if (auto committed = frame.commit(); !committed) return fail(committed.error());
  return overview;
}

// Whatever error connect reports is replaced by DATABASE.
Result<Json, ServiceError> get_dashboard_overview(const database::Database& database, const std::string& user_id,
                                                  const DashboardFilters& filters) {
  auto connection = database::connect(database);
  if (!connection) return fail(ServiceError::Database);
  auto overview = dashboard_overview_body(connection.value().connection, user_id, filters);
  if (!overview) return fail(overview.error());
  return overview_json(overview.value());
}

// scope, alerts, departments and actions are always present. The workforce, attendance, leave and
// absence keys are omitted without permission, while overtime and deadlines are written as null
// instead.
Json overview_json(const DashboardOverview& overview) {
  Json out = Json::object();
  out["scope"] = scope_json(overview.scope);
  if (overview.workforce) out["workforce"] = section_json(*overview.workforce, workforce_json);
  if (overview.attendance) out["attendance"] = section_json(*overview.attendance, attendance_json);
  if (overview.leave) out["leave"] = section_json(*overview.leave, leave_json);
  if (overview.absence) out["absence"] = section_json(*overview.absence, absence_json);
  // The overtime data is the bare minute total.
  out["overtime"] = overview.overtime
                        ? section_json(*overview.overtime, [](std::int64_t minutes) { return Json(minutes); })
                        : Json(nullptr);
  out["deadlines"] = overview.deadlines ? section_json(*overview.deadlines, alerts_json) : Json(nullptr);
  out["alerts"] = alerts_json(overview.alerts);
  Json departments = Json::array();
  for (const auto& row : overview.departments) {
    departments.push_back(Json{{"id", optional_json(row.id)},
                               {"name", optional_json(row.name)},
                               {"active", row.active},
                               {"total", row.total}});
  }
  out["departments"] = std::move(departments);
  out["actions"] = overview.actions;
  return out;
}

}  // namespace tavrel::reporting
