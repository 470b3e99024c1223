/*
 * Finds the weekday rule that applies to an employee on a date. The schedule is the covering
 * assignment with the latest start, else an active default. The date's weekday picks one of seven
 * prebuilt statements that read that day's columns. Query and column-read errors throw and are
 * caught once in resolve_employee_schedule, which turns them into one failure text.
 */
#include "attendance/schedule_resolution.hpp"

#include <array>
#include <chrono>
#include <exception>

#include "core/date_keys.hpp"
#include "core/errors.hpp"
#include "database/column_reads.hpp"

namespace tavrel::attendance {

namespace {

// The weekday column prefixes, Sunday first (the C encoding of weekdays).
constexpr std::array<std::string_view, 7> kWeekdayPrefixes = {"sunday",   "monday", "tuesday", "wednesday",
                                                               "thursday", "friday", "saturday"};

// The rule statement of each weekday, built once from the fixed prefixes.
const std::array<std::string, 7>& weekday_rule_statements() {
  // Built on the first call and then reused. Column names come only from the fixed prefixes, so no
  // caller input reaches the SQL text.
  static const std::array<std::string, 7> statements = [] {
    std::array<std::string, 7> built;
    for (std::size_t day = 0; day < kWeekdayPrefixes.size(); ++day) {
      const std::string prefix(kWeekdayPrefixes[day]);
      // Example: index 1 reads monday_start, monday_end, monday_break_minutes and
      // monday_is_workday beside the two grace columns.
      built[day] = "SELECT grace_period_late_minutes, grace_period_early_leave_minutes, " + prefix + "_start, " +
                   prefix + "_end, " + prefix + "_break_minutes, " + prefix +
                   "_is_workday FROM work_schedules WHERE id = ?1";
    }
    return built;
  }();
  return statements;
}

std::optional<std::string> assigned_schedule(database::Connection& connection, std::string_view employee_id,
                                             std::string_view date_key) {
  // Date keys compare as text in date order, so both bounds are inclusive. Among overlapping
  // assignments the latest start wins, and rows with equal starts are not ordered further.
  auto query = connection.prepare(
      "SELECT schedule_id FROM employee_schedules WHERE employee_id = ?1 AND start_date <= ?2 "
      "AND (end_date IS NULL OR end_date >= ?2) ORDER BY start_date DESC LIMIT 1");
  query.bind(1, employee_id).bind(2, date_key);
  if (!query.step()) return std::nullopt;
  return database::read_text(query, 0);
}

std::optional<std::string> default_schedule(database::Connection& connection) {
  // With several active defaults, LIMIT 1 without ORDER BY does not say which one is returned.
  auto query = connection.prepare("SELECT id FROM work_schedules WHERE is_default = 1 AND is_active = 1 LIMIT 1");
  if (!query.step()) return std::nullopt;
  return database::read_text(query, 0);
}

}  // namespace

Result<std::optional<DaySchedule>> resolve_employee_schedule(database::Connection& connection,
                                                             std::string_view employee_id, std::string_view date_key) {
  const auto day = core::parse_date_key(date_key);
  if (!day) return fail(std::string(kInvalidDateKeyFormat));
  // c_encoding gives 0 for Sunday up to 6 for Saturday, matching the prefix array; a Monday gives
  // 1.
  const unsigned weekday = std::chrono::weekday{std::chrono::sys_days{*day}}.c_encoding();
  try {
    auto schedule_id = assigned_schedule(connection, employee_id, date_key);
    // The default is used only when no assignment covers the date; an assigned schedule is used
    // whether or not it is active.
    if (!schedule_id) schedule_id = default_schedule(connection);
    if (!schedule_id) return std::optional<DaySchedule>{};

    auto rule = connection.prepare(weekday_rule_statements()[weekday]);
    rule.bind(1, *schedule_id);
    // An assigned id that names no schedule row gives no rule; it does not fall back to the
    // default.
    if (!rule.step()) return std::optional<DaySchedule>{};
    DaySchedule schedule;
    schedule.schedule_id = std::move(*schedule_id);
    schedule.grace_period_late_minutes = database::read_int32(rule, 0);
    schedule.grace_period_early_leave_minutes = database::read_int32(rule, 1);
    schedule.start = database::read_optional_text(rule, 2);
    schedule.end = database::read_optional_text(rule, 3);
    schedule.break_minutes = database::read_int32(rule, 4);
    // Only the integer 1 counts as a workday; every other integer gives false.
    schedule.is_workday = database::read_int32(rule, 5) == 1;
    return std::optional<DaySchedule>(std::move(schedule));
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
}

}  // namespace tavrel::attendance
