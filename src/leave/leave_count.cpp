#include "leave/leave_count.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "attendance/local_time.hpp"
#include "attendance/schedule_resolution.hpp"
#include "core/date_keys.hpp"
#include "leave/leave_days.hpp"

namespace tavrel::leave {

namespace {

constexpr std::int64_t kHalfDayDivisor = 2;

// Minutes after midnight of a schedule time (seconds dropped); a text that is not a time of day
// counts as midnight.
std::int64_t schedule_minutes(const std::string& text) { return attendance::parse_time_minutes(text).value_or(0); }

std::int64_t day_minutes(const std::optional<attendance::DaySchedule>& schedule) {
  if (!schedule || !schedule->is_workday || !schedule->start || !schedule->end) return 0;
  const std::int64_t minutes =
      schedule_minutes(*schedule->end) - schedule_minutes(*schedule->start) - schedule->break_minutes;
  // One day's minutes stay within 32 bits whatever break is stored.
  return std::clamp<std::int64_t>(minutes, 0, std::numeric_limits<std::int32_t>::max());
}

}  // namespace

Result<std::int64_t> leave_requested_minutes(database::Connection& connection, std::string_view employee_id,
                                             std::string_view start_date, std::string_view end_date,
                                             std::string_view start_period, std::string_view end_period) {
  if (start_date > end_date || !is_walk_end(end_date)) return fail(std::string(kLeaveInvalidDateRange));
  // A first day that is not a real date key fails at its schedule resolution below, before any walk.
  if (core::parse_date_key(start_date) && !is_within_leave_span(start_date, end_date)) {
    return fail(std::string(kLeaveInvalidDateRange));
  }

  std::int64_t total = 0;
  std::string day(start_date);
  while (true) {
    auto schedule = attendance::resolve_employee_schedule(connection, employee_id, day);
    if (!schedule) return fail(std::move(schedule).error());
    std::int64_t minutes = day_minutes(schedule.value());
    if (day == start_date && start_period != kFullDayPeriod) {
      minutes /= kHalfDayDivisor;
    } else if (day == end_date && end_period != kFullDayPeriod) {
      minutes /= kHalfDayDivisor;
    }
    total += minutes;

    auto next = following_leave_day(day, end_date);
    if (!next) return fail(std::move(next).error());
    if (!next->has_value()) break;
    day = std::move(**next);
  }
  if (total == 0) return fail(std::string(kLeaveNoWorkingTime));
  return total;
}

}  // namespace tavrel::leave
