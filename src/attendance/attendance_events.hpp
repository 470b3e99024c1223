#pragma once

// Punches entered by hand and the punches of one employee-day.

#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::attendance {

inline constexpr const char* kInvalidEventType = "Type de pointage invalide.";
inline constexpr std::string_view kManualWebSource = "MANUAL_WEB";

struct PunchInput {
  std::string employee_id;
  std::string event_type;
  std::string date_key;
  std::string time_key;
  std::optional<std::string> source;
  std::optional<std::string> notes;
};

// Stores one punch at its local date and time, recomputes the employee's day and writes the audit
// row "PUNCH", all in one transaction; returns the new event id. Needs "attendance.record".
Result<std::string> record_attendance_event(const database::Database& database, std::string_view user_id,
                                            const PunchInput& punch);

// The punches of one employee-day ordered by local time, as records with snake_case keys. Needs
// "attendance.view". Unreadable rows are left out.
Result<Json> list_employee_attendance_events(const database::Database& database, std::string_view user_id,
                                             std::string_view employee_id, std::string_view date_key);

}  // namespace tavrel::attendance
