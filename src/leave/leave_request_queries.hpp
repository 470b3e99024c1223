#pragma once

// Reading leave requests: one filtered page, newest first, and one request with its status history.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "database/paginated.hpp"
#include "leave/leave_codes.hpp"

namespace tavrel::leave {

inline constexpr const char* kLeaveQueryFailed = "LEAVE_QUERY_FAILED";

struct LeaveRequestItem {
  std::string id;
  std::string employee_id;
  std::string employee_name;  // first name, one space, last name
  std::string type_id;
  std::string type_name;  // the type's French name
  std::string start_date;
  std::string end_date;
  std::string start_period;
  std::string end_period;
  std::int64_t requested_minutes = 0;
  std::string status;
  std::optional<std::string> reason;
  std::string created_at;
};
void to_json(Json& out, const LeaveRequestItem& item);

struct LeaveStatusChange {
  std::string id;
  std::optional<std::string> old_status;
  std::string new_status;
  std::optional<std::string> comment;
  std::optional<std::string> changed_by;
  std::string created_at;
  // The deciding user's full name, null when the id is empty or names no user any more.
  std::optional<std::string> changed_by_name;
};
void to_json(Json& out, const LeaveStatusChange& change);

struct LeaveRequestDetail {
  std::string id;
  std::string employee_id;
  std::string employee_name;
  std::string type_id;
  std::string type_name;
  std::string type_code;
  std::string start_date;
  std::string end_date;
  std::string start_period;
  std::string end_period;
  std::int64_t requested_minutes = 0;
  std::optional<std::string> reason;
  std::string status;
  std::optional<std::string> submitted_at;
  std::optional<std::string> approved_at;
  std::optional<std::string> rejected_at;
  std::optional<std::string> cancelled_at;
  std::optional<std::string> created_by;
  std::string created_at;
  std::vector<LeaveStatusChange> history;  // oldest first, by insertion within a second
};
void to_json(Json& out, const LeaveRequestDetail& detail);

// The filters of the list: each given text (the empty text too) is matched exactly and bound.
struct LeaveRequestFilters {
  std::optional<std::string> employee_id;
  std::optional<std::string> status;
  std::optional<std::string> leave_type_id;
  std::optional<std::string> start_date_from;  // start_date on or after
  std::optional<std::string> start_date_to;    // start_date on or before
};

// Data access on the caller's connection. The page: below 1 becomes 1; the size: below 1 becomes 1,
// above 100 becomes 100; a page whose offset leaves 64 bits is empty, with the full total.
Result<database::Paginated<LeaveRequestItem>> list_leave_request_rows(database::Connection& connection,
                                                                      const LeaveRequestFilters& filters,
                                                                      std::int64_t page, std::int64_t page_size);
Result<LeaveRequestDetail> get_leave_request_detail(database::Connection& connection, std::string_view request_id);

// The command bodies, both needing "leave.read"; an absent page is 1, an absent size 20.
Result<database::Paginated<LeaveRequestItem>> list_leave_requests(const database::Database& database,
                                                                  std::string_view user_id,
                                                                  const LeaveRequestFilters& filters,
                                                                  std::optional<std::int64_t> page,
                                                                  std::optional<std::int64_t> page_size);
Result<LeaveRequestDetail> get_leave_request(const database::Database& database, std::string_view user_id,
                                             std::string_view request_id);

}  // namespace tavrel::leave
