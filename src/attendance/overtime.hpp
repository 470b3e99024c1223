#pragma once

// Declared overtime: records of extra minutes worked on a day, with their own approval.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::attendance {

inline constexpr std::int64_t kMinOvertimeMinutes = 1;
inline constexpr std::int64_t kMaxOvertimeMinutes = 1440;
// The reason's limit counts the bytes as sent, before trimming.
inline constexpr std::size_t kMaxOvertimeReasonBytes = 2000;
// "YYYY-MM"
inline constexpr std::size_t kMonthKeyLength = 7;

struct OvertimeInput {
  std::optional<std::string> id;  // absent: a new record
  std::string employee_id;
  std::string date;
  std::int64_t minutes = 0;
  std::string reason;
  std::string status;  // "PENDING", "APPROVED" or "REJECTED"
};

// Creates or changes one record and writes its audit row "SAVE", in one transaction; answers the
// record's id. Needs "overtime.manage", and "overtime.approve" as well for anything but a pending
// record kept pending.
Result<std::string, ServiceError> save_overtime(const database::Database& database, std::string_view user_id,
                                                const OvertimeInput& input);

// The records of one month ("YYYY-MM"), newest day first, optionally of the employees currently in
// one department. Needs "overtime.view". Fails as a whole on any read error.
Result<Json, ServiceError> list_overtime(const database::Database& database, std::string_view user_id,
                                         std::string_view month, const std::optional<std::string>& department_id);

}  // namespace tavrel::attendance
