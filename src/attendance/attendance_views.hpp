#pragma once

// The day board of every active employee and one employee's month, as the attendance screens read them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::attendance {

struct DailyFilters {
  std::optional<std::string> department_id;
  std::optional<std::string> status;
  std::optional<std::string> query;
};

// Computes the summary of every active employee who has none for the day (engine failures that are
// the employee's own ignored), then lists every active employee matching the filters with the
// day's summary or an empty placeholder, and the day's counts: {items, stats}, written straight to
// JSON text row by row; the fill and the list are one transaction, kept only when the board is
// answered. Needs "attendance.view".
Result<core::WrittenJson> get_daily_attendance(const database::Database& database, std::string_view user_id,
                                               std::string_view date_key, const DailyFilters& filters);

// The stored summaries of one employee for one calendar month, oldest first, with the month's
// totals. Reads only. Needs "attendance.view".
Result<Json> get_employee_monthly_attendance(const database::Database& database, std::string_view user_id,
                                             std::string_view employee_id, std::int32_t year, std::int32_t month);

}  // namespace tavrel::attendance
