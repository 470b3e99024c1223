#pragma once

// The working minutes of a leave request, counted day by day on the employee's own schedule.

#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::leave {

inline constexpr const char* kLeaveNoWorkingTime = "LEAVE_NO_WORKING_TIME";
inline constexpr std::string_view kFullDayPeriod = "FULL";

// The minutes the employee's schedule expects over the days from `start_date` to `end_date`
// inclusive: each day's end minus start minus break (0 on a rest day, without a schedule or times, or
// when that is not positive), halved (rounding down) on the first day when `start_period` is not
// exactly "FULL", else on the last day when `end_period` is not. Reads through the schedule
// resolution on the caller's connection and writes nothing.
// Failures: "LEAVE_INVALID_DATE_RANGE" when `start_date` sorts after `end_date`, `end_date` is not a
// strict date key, or the range is longer than kMaxLeaveRequestDays (all before any query), or from
// the day walk; the resolution's errors unchanged
// ("Format de date invalide (attendu: YYYY-MM-DD)" for a first day that is not a real date key);
// "LEAVE_NO_WORKING_TIME" when the total is 0.
Result<std::int64_t> leave_requested_minutes(database::Connection& connection, std::string_view employee_id,
                                             std::string_view start_date, std::string_view end_date,
                                             std::string_view start_period, std::string_view end_period);

}  // namespace tavrel::leave
