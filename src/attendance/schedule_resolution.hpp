#pragma once

// Which weekday rule of which work schedule applies to an employee on a date.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::attendance {

inline constexpr const char* kInvalidDateKeyFormat = "Format de date invalide (attendu: YYYY-MM-DD)";

// One weekday's rule as stored; the times stay text and are read by the caller.
struct DaySchedule {
  std::string schedule_id;
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::int32_t break_minutes = 0;
  std::int32_t grace_period_late_minutes = 0;
  std::int32_t grace_period_early_leave_minutes = 0;
  bool is_workday = false;
};

// The rule of the schedule assigned to the employee on that date (the covering assignment with the
// latest start wins), else of the active default schedule, else nothing. Runs on the caller's
// connection and writes nothing. Failures: "Format de date invalide (attendu: YYYY-MM-DD)" for a key
// that is not a real "YYYY-MM-DD" date; "Impossible de terminer cette opération." for a failed query
// or a rule column that cannot be read as a 32-bit integer.
Result<std::optional<DaySchedule>> resolve_employee_schedule(database::Connection& connection,
                                                             std::string_view employee_id, std::string_view date_key);

}  // namespace tavrel::attendance
