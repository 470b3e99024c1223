#pragma once

// Filing a leave request: its working minutes counted on the employee's schedule, stored "PENDING".

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::leave {

inline constexpr const char* kLeaveCreateFailed = "LEAVE_CREATE_FAILED";

struct NewLeaveRequest {
  std::string employee_id;
  std::string leave_type_id;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> start_period;  // absent: "FULL"
  std::optional<std::string> end_period;    // absent: "FULL"
  std::optional<std::string> reason;
};

// Needs "leave.create". Counts the minutes, inserts the row and then writes the audit row, each on
// its own (no enclosing transaction); neither the balance nor overlapping requests are looked at
// here. Answers the new id. Failures: the count's errors (nothing stored); "LEAVE_CREATE_FAILED"
// when the insert fails (an unknown employee, type or user); the audit writer's error (the request
// stays stored).
Result<std::string> create_leave_request(const database::Database& database, std::string_view user_id,
                                         const NewLeaveRequest& request);

}  // namespace tavrel::leave
