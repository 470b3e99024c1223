#pragma once

// The catalogue of leave types: list, read, create and update. Types are never deleted; a type no
// longer offered is deactivated.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "leave/leave_codes.hpp"

namespace tavrel::leave {

inline constexpr const char* kLeaveTypeQueryFailed = "LEAVE_TYPE_QUERY_FAILED";
inline constexpr const char* kLeaveTypeInvalidInput = "LEAVE_TYPE_INVALID_INPUT";
inline constexpr const char* kLeaveTypeCodeExists = "LEAVE_TYPE_CODE_EXISTS";
inline constexpr const char* kLeaveTypeCreateFailed = "LEAVE_TYPE_CREATE_FAILED";
inline constexpr const char* kLeaveTypeUpdateFailed = "LEAVE_TYPE_UPDATE_FAILED";
inline constexpr const char* kDefaultLeaveTypeColor = "#11786f";

struct LeaveType {
  std::string id;
  std::string code;
  std::string name_fr;
  std::string name_ar;
  std::optional<std::string> description;
  std::string color;
  bool active = false;
  bool requires_approval = false;
  bool requires_document = false;
  bool deducts_balance = false;
  bool impacts_attendance = false;
  bool allows_half_day = false;
  bool allows_hourly = false;
  std::int64_t display_order = 0;
  std::string created_at;
  std::string updated_at;
};
// {id, code, nameFr, nameAr, description, color, active, requiresApproval, requiresDocument,
//  deductsBalance, impactsAttendance, allowsHalfDay, allowsHourly, displayOrder, createdAt, updatedAt}
void to_json(Json& out, const LeaveType& type);

struct NewLeaveType {
  std::string code;
  std::string name_fr;
  std::string name_ar;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<bool> requires_approval;
  std::optional<bool> requires_document;
  std::optional<bool> deducts_balance;
  std::optional<bool> impacts_attendance;
  std::optional<bool> allows_half_day;
  std::optional<bool> allows_hourly;
  std::optional<std::int64_t> display_order;
};

// Each given field replaces its column; absent fields leave theirs unchanged.
struct LeaveTypeChanges {
  std::optional<std::string> name_fr;
  std::optional<std::string> name_ar;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<bool> requires_approval;
  std::optional<bool> requires_document;
  std::optional<bool> deducts_balance;
  std::optional<bool> impacts_attendance;
  std::optional<bool> allows_half_day;
  std::optional<bool> allows_hourly;
  std::optional<std::int64_t> display_order;
  std::optional<bool> active;
};

// Data access, on the caller's connection (and whatever transaction it holds).
Result<std::vector<LeaveType>> list_leave_type_rows(database::Connection& connection, bool include_inactive);
Result<LeaveType> find_leave_type(database::Connection& connection, std::string_view type_id);
// `type` is already normalised (code trimmed and upper-cased, defaults applied by the caller).
Result<std::string> insert_leave_type(database::Connection& connection, const NewLeaveType& type);
Status update_leave_type_row(database::Connection& connection, std::string_view type_id,
                             const LeaveTypeChanges& changes);

// The command bodies ("leave.read" for the reads, "leave.manage_types" for the writes).
Result<std::vector<LeaveType>> list_leave_types(const database::Database& database, std::string_view user_id,
                                                bool include_inactive);
Result<LeaveType> get_leave_type(const database::Database& database, std::string_view user_id,
                                 std::string_view type_id);
Result<std::string> create_leave_type(const database::Database& database, std::string_view user_id, NewLeaveType type);
Status update_leave_type(const database::Database& database, std::string_view user_id, std::string_view type_id,
                         const LeaveTypeChanges& changes);

}  // namespace tavrel::leave
