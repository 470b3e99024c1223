#pragma once

// Yearly leave entitlements of employees and the balances they give against approved leave.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::leave {

inline constexpr std::int64_t kFirstEntitlementYear = 1900;
inline constexpr std::int64_t kLastEntitlementYear = 9999;

struct EntitlementInput {
  std::string employee_id;
  std::string leave_type_id;
  std::int64_t period_year = 0;
  std::int64_t entitled_minutes = 0;
  std::optional<std::int64_t> carried_over_minutes;
  std::optional<std::int64_t> adjustment_minutes;
  std::optional<std::string> notes;
};

struct LeaveEntitlement {
  std::string id;
  std::string employee_id;
  std::string leave_type_id;
  std::string leave_type_name;
  std::int64_t period_year = 0;
  std::int64_t entitled_minutes = 0;
  std::int64_t carried_over_minutes = 0;
  std::int64_t adjustment_minutes = 0;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;
};
void to_json(Json& out, const LeaveEntitlement& entitlement);

struct LeaveBalance {
  std::string leave_type_id;
  std::string leave_type_name;
  std::int64_t period_year = 0;
  std::int64_t entitled_minutes = 0;
  std::int64_t carried_over_minutes = 0;
  std::int64_t adjustment_minutes = 0;
  std::int64_t consumed_minutes = 0;
  std::int64_t available_minutes = 0;
};
void to_json(Json& out, const LeaveBalance& balance);

// Creates or replaces in place the entitlement of the employee, type and year (permission
// "leave.manage_entitlements"); returns the row's id. Omitted carried-over and adjustment minutes
// become 0 and omitted notes NULL. "LEAVE_ENTITLEMENT_INVALID" also when granted + carried over +
// adjustment, or that less the approved minutes already counted against the year, leaves the
// signed 64-bit range.
Result<std::string> upsert_leave_entitlement(const database::Database& database, std::string_view user_id,
                                             const EntitlementInput& input);

// The employee's entitlements of one year (by type order) or of every year (latest first);
// permission "leave.read".
Result<std::vector<LeaveEntitlement>> get_employee_entitlements(const database::Database& database,
                                                                std::string_view user_id, std::string_view employee_id,
                                                                std::optional<std::int64_t> period_year);

// One balance per entitlement of the employee in that year; permission "leave.read". A balance
// whose figures leave the signed 64-bit range (stored past the upsert's checks) cannot be shown:
// the whole read answers "BALANCE_QUERY_FAILED", never a list without it.
Result<std::vector<LeaveBalance>> get_employee_leave_balances(const database::Database& database,
                                                              std::string_view user_id, std::string_view employee_id,
                                                              std::int64_t period_year);

}  // namespace tavrel::leave
