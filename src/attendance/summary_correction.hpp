#pragma once

// Manual correction of one employee-day summary: new figures, a status and a reason, after which
// the day is locked and the engine never rewrites it again.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::attendance {

inline constexpr const char* kInvalidCorrection = "Correction de pointage invalide.";

// Each corrected figure lies within one day.
inline constexpr std::int32_t kMaxCorrectedMinutes = 1440;

struct SummaryCorrection {
  std::string summary_id;
  std::int32_t worked_minutes = 0;
  std::int32_t late_minutes = 0;
  std::int32_t overtime_minutes = 0;
  std::int32_t absence_minutes = 0;
  std::string status;
  std::string lock_reason;  // stored as sent; must not be blank
};

// Overwrites the summary's worked, late, overtime and absence minutes and its status, locks it and
// keeps the reason, and writes the audit row "MANUAL_OVERRIDE", in one transaction. Needs
// "attendance.manage". Failures, with nothing written: "Correction de pointage invalide." (a figure
// outside 0 to 1440, a blank reason, a status other than the six summary statuses); "Unable to
// complete the requested operation." when the update or the commit fails or the id names no
// summary; "Unable to record audit event." when the audit row fails.
Status update_attendance_summary(const database::Database& database, std::string_view user_id,
                                 const SummaryCorrection& correction);

}  // namespace tavrel::attendance
