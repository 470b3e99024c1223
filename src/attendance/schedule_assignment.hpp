#pragma once

// Assignment of a work schedule to an employee from a start date, open-ended or up to an end date.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/database.hpp"
#include "invoke/decoding.hpp"

namespace tavrel::attendance {

inline constexpr const char* kInvalidAssignmentDates = "Dates de planning invalides.";

// Sent as an object with these snake_case keys (a key given twice is refused) or as an array of the
// four values in this order. No text is trimmed.
struct AssignEmployeeSchedulePayload {
  std::string employee_id;
  std::string schedule_id;
  std::string start_date;
  std::optional<std::string> end_date;  // absent or null: open-ended

  static constexpr std::string_view kRecordName = "AssignEmployeeSchedulePayload";
  static constexpr bool kRefuseDuplicateKeys = true;
  static void describe(invoke::RecordFields<AssignEmployeeSchedulePayload>& f) {
    f("employee_id", &AssignEmployeeSchedulePayload::employee_id)(
        "schedule_id", &AssignEmployeeSchedulePayload::schedule_id)(
        "start_date", &AssignEmployeeSchedulePayload::start_date)("end_date", &AssignEmployeeSchedulePayload::end_date);
  }
};

// Adds one assignment row (earlier ones stay as they are; nothing is recomputed) and its audit row
// "ASSIGN", in one transaction; answers the new id. Needs "attendance.manage". Failures, with
// nothing stored: "Dates de planning invalides." for a start or end that is not a "YYYY-MM-DD" key
// or an end before the start; "Unable to complete the requested operation." when the insert or the
// commit fails (an employee, schedule or user that does not exist); "Unable to record audit event."
// when the audit row fails.
Result<std::string> assign_employee_schedule(const database::Database& database, std::string_view user_id,
                                             const AssignEmployeeSchedulePayload& payload);

}  // namespace tavrel::attendance
