/*
 * Builds the dashboard's date scope from stored settings and request filters, loads the user's
 * permissions, and prepares section queries that bind the scope as eight parameters.
 * DashboardReadFrame brackets the section reads in one deferred transaction: begin registers the
 * custom sum and opens it, commit ends it, and the destructor rolls back whatever is still open.
 */
#include "reporting/dashboard_context.hpp"

#include <date/tz.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "access/rbac.hpp"
#include "core/date_keys.hpp"
#include "database/column_reads.hpp"
#include "employees/employee_status.hpp"
#include "organisation/settings_service.hpp"
#include "platform/clock.hpp"
#include "reporting/decimal_text.hpp"
#include "reporting/report_sql_functions.hpp"

namespace tavrel::reporting {

namespace {

// Must match the eight binds in prepare_scoped; a prefix with another count is refused before
// binding.
constexpr int kScopeParameterCount = 8;

std::string format_date_key(const std::chrono::year_month_day& day) {
  char buffer[16];
  // Year padded to four digits, month and day to two: month 3 and day 5 give "03" and "05".
  std::snprintf(buffer, sizeof(buffer), "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return buffer;
}

// Today in the zone, as a date key.
std::string today_in(const date::time_zone* zone) {
  // The current instant from the application's clock, shifted into the zone's local time before
  // being cut to a day.
  const auto local = date::make_zoned(zone, platform::clock().now()).get_local_time();
  const date::year_month_day day{date::floor<date::days>(local)};
  // Converted field by field from the date library's type to std::chrono's for format_date_key.
  return format_date_key(std::chrono::year_month_day{std::chrono::year{static_cast<int>(day.year())},
                                                     std::chrono::month{static_cast<unsigned>(day.month())},
                                                     std::chrono::day{static_cast<unsigned>(day.day())}});
}

// The zone of that exact name (zones and aliases, case-sensitive, untrimmed), or nothing.
const date::time_zone* find_zone(const std::string& name) {
  try {
    return date::locate_zone(name);
  } catch (const std::runtime_error&) {  // the zone database cannot be read or lacks the zone
    // A null zone makes dashboard_context refuse the stored setting as a validation error.
    return nullptr;
  }
}

// One locked write of the whole line to the unbuffered standard error.
void write_line(std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); }

}  // namespace

Json scope_json(const DashboardScope& scope) {
  Json out = Json::object();
  out["referenceDate"] = scope.referenceDate;
  out["month"] = scope.month;
  out["start"] = scope.start;
  out["end"] = scope.end;
  out["previousStart"] = scope.previousStart;
  out["previousEnd"] = scope.previousEnd;
  out["departmentId"] = scope.departmentId ? Json(*scope.departmentId) : Json(nullptr);
  out["employeeStatus"] = scope.employeeStatus ? Json(*scope.employeeStatus) : Json(nullptr);
  out["timezone"] = scope.timezone;
  out["deadlineDays"] = scope.deadlineDays;
  return out;
}

Result<PermissionSet, ServiceError> load_dashboard_permissions(database::Connection& connection,
                                                               std::string_view user_id) {
  try {
    // A user that is missing or inactive gets Forbidden before any permission is read.
    auto statement = connection.prepare_uncached("SELECT EXISTS(SELECT 1 FROM users WHERE id=?1 AND is_active=1)");
    statement.bind(1, user_id);
    step_single_row(statement);
    if (database::read_int64(statement, 0) == 0) return fail(ServiceError::Forbidden);
  } catch (const database::SqliteError&) {
    return fail(log_database_error());
  }
  auto codes = access::user_permission_codes(connection, user_id);
  if (!codes) return fail(ServiceError::Database);
  PermissionSet permissions;
  for (auto& code : codes.value()) permissions.insert(std::move(code));
  return permissions;
}

std::optional<std::int64_t> parse_deadline_days(std::string_view text) {
  const auto value = read_decimal_integer(text);
  // Only values that fit in a signed 64-bit integer pass; unreadable text gives nothing too.
  if (!value || *value < std::numeric_limits<std::int64_t>::min() || *value > std::numeric_limits<std::int64_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*value);
}

Result<DashboardScope, ServiceError> dashboard_context(database::Connection& connection,
                                                       const DashboardFilters& filters) {
  using namespace std::chrono;
  DashboardScope scope;

  // The zone is read first because the default reference date is today in that zone.
  auto zone_setting = organisation::read_application_setting(connection, "timezone");
  if (!zone_setting) return fail(ServiceError::Database);
  // A missing setting falls back to kDefaultTimezone; an unknown name fails validation.
  scope.timezone = zone_setting.value().value_or(std::string(kDefaultTimezone));
  const date::time_zone* zone = find_zone(scope.timezone);
  if (zone == nullptr) return fail(ServiceError::Validation);

  scope.referenceDate = filters.referenceDate ? *filters.referenceDate : today_in(zone);
  if (!core::is_valid_date_key(scope.referenceDate)) return fail(ServiceError::Validation);

  // Without a month filter, the leading kMonthBytes bytes of the reference date are used.
  scope.month = filters.month ? *filters.month : scope.referenceDate.substr(0, kMonthBytes);
  if (scope.month.size() != kMonthBytes) return fail(ServiceError::Validation);
  // Appending day 01 and validating the whole key checks the month text itself.
  scope.start = scope.month + "-01";
  if (!core::is_valid_date_key(scope.start)) return fail(ServiceError::Validation);
  const auto start = core::parse_date_key(scope.start);
  if (!start) return fail(ServiceError::Validation);
  const int year = static_cast<int>(start->year());
  if (year < kMinMonthYear || year > kMaxMonthYear) return fail(ServiceError::Validation);

  // Month arithmetic from the first day: a January start gives end January 31, previous start
  // December 1 and previous end December 31 of the year before.
  const year_month_day previous_start = *start - months{1};
  const year_month_day end{sys_days{*start + months{1}} - days{1}};
  const year_month_day previous_end{sys_days{*start} - days{1}};
  if (!previous_start.ok() || !end.ok() || !previous_end.ok()) return fail(ServiceError::Validation);

  // A department id must be non-empty and at most kMaxDepartmentIdBytes long.
  if (filters.departmentId &&
      (filters.departmentId->empty() || filters.departmentId->size() > kMaxDepartmentIdBytes)) {
    return fail(ServiceError::Validation);
  }
  if (filters.employeeStatus) {
    bool known = false;
    for (const auto status : employees::kEmployeeStatuses) known = known || *filters.employeeStatus == status;
    if (!known) return fail(ServiceError::Validation);
  }

  auto deadline_setting = organisation::read_application_setting(connection, "dashboard_deadline_days");
  if (!deadline_setting) return fail(ServiceError::Database);
  // An unset deadline setting uses kDefaultDeadlineDays, and the result must lie within
  // kMinDeadlineDays to kMaxDeadlineDays.
  const auto deadline = parse_deadline_days(deadline_setting.value().value_or(std::string(kDefaultDeadlineDays)));
  if (!deadline || *deadline < kMinDeadlineDays || *deadline > kMaxDeadlineDays) {
    return fail(ServiceError::Validation);
  }

  scope.end = format_date_key(end);
  scope.previousStart = format_date_key(previous_start);
  scope.previousEnd = format_date_key(previous_end);
  scope.departmentId = filters.departmentId;
  scope.employeeStatus = filters.employeeStatus;
  scope.deadlineDays = *deadline;
  return scope;
}

database::Statement prepare_scoped(database::Connection& connection, const DashboardScope& scope,
                                   std::string_view select) {
  std::string sql;
  sql.reserve(kDashboardScopePrefix.size() + select.size());
  sql.append(kDashboardScopePrefix).append(select);
  auto statement = connection.prepare_uncached(sql);
  if (sqlite3_bind_parameter_count(statement.handle()) != kScopeParameterCount) {
    throw database::SqliteError(SQLITE_RANGE, "scope parameters");
  }
  // Bind order is the scope prefix's parameter order: department, status, month start and end,
  // reference date, previous start and end, deadline days.
  statement.bind(1, scope.departmentId)
      .bind(2, scope.employeeStatus)
      .bind(3, scope.start)
      .bind(4, scope.end)
      .bind(5, scope.referenceDate)
      .bind(6, scope.previousStart)
      .bind(7, scope.previousEnd)
      .bind(8, scope.deadlineDays);
  return statement;
}

void step_single_row(database::Statement& statement) {
  // An empty result throws, so callers handle it in their database-error path.
  if (!statement.step()) throw database::SqliteError(SQLITE_DONE, "no row");
}

void report_section_failure() {
  (void)log_database_error();
  const std::string line = "Dashboard section failed: " + std::string(display_text(ServiceError::Database)) + "\n";
  write_line(line);
}

DashboardReadFrame::~DashboardReadFrame() {
  // Without an open transaction, for instance after a successful commit, there is nothing to undo.
  if (!connection_.in_transaction()) return;
  try {
    connection_.exec("ROLLBACK");
  } catch (const database::SqliteError&) {
    // A failed rollback leaves nothing to undo: the connection closes with the command.
  }
}

Result<void, ServiceError> DashboardReadFrame::begin() {
  // The custom sum function is registered before the transaction opens so section queries can call
  // it.
  auto registered = register_dashboard_sum(connection_);
  if (!registered) return fail(registered.error());
  try {
    // Deferred: no lock is taken until the first read.
    connection_.exec("BEGIN DEFERRED");
    return {};
  } catch (const database::SqliteError&) {
    return fail(log_database_error());
  }
}

Result<void, ServiceError> DashboardReadFrame::commit() {
  try {
    connection_.exec("COMMIT");
    return {};
  } catch (const database::SqliteError&) {
    // On failure the transaction may stay open; the destructor then rolls it back.
    return fail(log_database_error());
  }
}

}  // namespace tavrel::reporting
