#pragma once

// The attendance engine: one employee-day's punches, weekday rule and approved leave turned into
// the day's summary row.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::attendance {

inline constexpr const char* kOvernightSchedule = "Planning traversant minuit non pris en charge.";

// Summary statuses written by the engine.
inline constexpr std::string_view kStatusPresent = "PRESENT";
inline constexpr std::string_view kStatusLate = "LATE";
inline constexpr std::string_view kStatusHalfDay = "HALF_DAY";
inline constexpr std::string_view kStatusAbsent = "ABSENT";
inline constexpr std::string_view kStatusRestDay = "REST_DAY";
inline constexpr std::string_view kStatusOnLeave = "ON_LEAVE";

// Minutes computed in 64 bits, narrowed to the 32-bit columns of the summaries.
inline std::int32_t clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Whether an approved request of a leave type that impacts attendance covers the day (whole days,
// start and end included). Throws database::SqliteError when the query fails.
bool has_attendance_leave(database::Connection& connection, std::string_view employee_id, std::string_view date_key);

// Computes and upserts the summary of the employee-day on the caller's connection, inside whatever
// transaction the caller has open. A manually locked summary is left as it is (success). Failures:
// the schedule resolution's texts, "Planning traversant minuit non pris en charge." for a workday
// whose end is not after its start, "Impossible de terminer cette opération." for a failed read
// (the leave read included) or write, and for a connection that has met a failure that was not a
// row's own or has left the caller's transaction (database::bulk_write_must_stop); nothing is
// written then.
Status recompute_daily_summary(database::Connection& connection, std::string_view employee_id,
                               std::string_view date_key, std::optional<std::string_view> updated_by);

}  // namespace tavrel::attendance
