/*
 * Reads leave requests for the list and detail commands. The filters become one WHERE clause with
 * numbered placeholders, and the values are bound in the same order. The list reuses that clause
 * for a COUNT query and a page query. The detail reads one joined row and then its status history.
 * The two command functions check "leave.read", open a connection and pass it to the row-level
 * functions. Each SqliteError is caught and returned as an error code, so no exception leaves
 * these functions.
 */
#include "leave/leave_request_queries.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "access/rbac.hpp"
#include "database/column_reads.hpp"
#include "database/paging.hpp"
#include "leave/leave_codes.hpp"

namespace tavrel::leave {

namespace {

// These are the floors for the page number and the page size. A page of 0 or -3 becomes 1, and so
// does a size of 0 or less.
constexpr std::int64_t kFirstPage = 1;
constexpr std::int64_t kSmallestPageSize = 1;

// " WHERE 1=1" and one " AND …=?n" per given filter, in the fixed order; the values to bind.
struct RequestConditions {
  // The clause starts true, so every add can append " AND …" without a special first case. With no
  // filters the clause still parses and matches every row.
  std::string sql = " WHERE 1=1";
  std::vector<std::string> values;

  // The placeholder number is the count of values after the push. For example, with no employee_id
  // but a status given, status is the first value and gets " AND r.status=?1".
  void add(const char* fragment, const std::optional<std::string>& value) {
    // Only an absent filter is skipped. An empty string is present, so it is bound and matched
    // exactly.
    if (!value) return;
    values.push_back(*value);
    sql += fragment;
    sql += std::to_string(values.size());
  }
  // Values go to indexes 1, 2, … in push order, which is the same order that numbered the
  // placeholders. It returns the next free index: with two filters it binds 1 and 2 and returns 3.
  int bind(database::Statement& statement) const {
    int index = 1;
    for (const std::string& value : values) statement.bind(index++, value);
    return index;
  }
};

// Each add numbers its placeholder from the count of values pushed so far. The order of these
// calls therefore only decides which filter gets which number, and sql and values stay in step
// either way.
RequestConditions conditions_of(const LeaveRequestFilters& filters) {
  RequestConditions conditions;
  conditions.add(" AND r.employee_id=?", filters.employee_id);
  conditions.add(" AND r.status=?", filters.status);
  conditions.add(" AND r.leave_type_id=?", filters.leave_type_id);
  conditions.add(" AND r.start_date>=?", filters.start_date_from);
  conditions.add(" AND r.start_date<=?", filters.start_date_to);
  return conditions;
}

// These column indexes must match the select list of the page query in list_leave_request_rows.
// Reordering either one breaks the other silently.
LeaveRequestItem read_item(const database::Statement& row) {
  LeaveRequestItem item;
  item.id = database::read_text(row, 0);
  item.employee_id = database::read_text(row, 1);
  item.employee_name = database::read_text(row, 2);
  item.type_id = database::read_text(row, 3);
  item.type_name = database::read_text(row, 4);
  item.start_date = database::read_text(row, 5);
  item.end_date = database::read_text(row, 6);
  item.start_period = database::read_text(row, 7);
  item.end_period = database::read_text(row, 8);
  item.requested_minutes = database::read_int64(row, 9);
  item.status = database::read_text(row, 10);
  item.reason = database::read_optional_text(row, 11);
  item.created_at = database::read_text(row, 12);
  return item;
}

// These indexes follow the detail query's select list, where reason comes before status (11 and
// 12). That order is not the same as in read_item.
LeaveRequestDetail read_detail(const database::Statement& row) {
  LeaveRequestDetail detail;
  detail.id = database::read_text(row, 0);
  detail.employee_id = database::read_text(row, 1);
  detail.employee_name = database::read_text(row, 2);
  detail.type_id = database::read_text(row, 3);
  detail.type_name = database::read_text(row, 4);
  detail.type_code = database::read_text(row, 5);
  detail.start_date = database::read_text(row, 6);
  detail.end_date = database::read_text(row, 7);
  detail.start_period = database::read_text(row, 8);
  detail.end_period = database::read_text(row, 9);
  detail.requested_minutes = database::read_int64(row, 10);
  detail.reason = database::read_optional_text(row, 11);
  detail.status = database::read_text(row, 12);
  detail.submitted_at = database::read_optional_text(row, 13);
  detail.approved_at = database::read_optional_text(row, 14);
  detail.rejected_at = database::read_optional_text(row, 15);
  detail.cancelled_at = database::read_optional_text(row, 16);
  detail.created_by = database::read_optional_text(row, 17);
  detail.created_at = database::read_text(row, 18);
  return detail;
}

// Column 6 comes from the LEFT JOIN on users, so it is read as optional. It is absent when
// changed_by names no user.
LeaveStatusChange read_change(const database::Statement& row) {
  LeaveStatusChange change;
  change.id = database::read_text(row, 0);
  change.old_status = database::read_optional_text(row, 1);
  change.new_status = database::read_text(row, 2);
  change.comment = database::read_optional_text(row, 3);
  change.changed_by = database::read_optional_text(row, 4);
  change.created_at = database::read_text(row, 5);
  change.changed_by_name = database::read_optional_text(row, 6);
  return change;
}

}  // namespace

void to_json(Json& out, const LeaveRequestItem& item) {
  out = Json::object();
  out["id"] = item.id;
  out["employeeId"] = item.employee_id;
  out["employeeName"] = item.employee_name;
  out["typeId"] = item.type_id;
  out["typeName"] = item.type_name;
  out["startDate"] = item.start_date;
  out["endDate"] = item.end_date;
  out["startPeriod"] = item.start_period;
  out["endPeriod"] = item.end_period;
  out["requestedMinutes"] = item.requested_minutes;
  out["status"] = item.status;
  out["reason"] = optional_json(item.reason);
  out["createdAt"] = item.created_at;
}

void to_json(Json& out, const LeaveStatusChange& change) {
  out = Json::object();
  out["id"] = change.id;
  out["oldStatus"] = optional_json(change.old_status);
  out["newStatus"] = change.new_status;
  out["comment"] = optional_json(change.comment);
  out["changedBy"] = optional_json(change.changed_by);
  out["createdAt"] = change.created_at;
  out["changedByName"] = optional_json(change.changed_by_name);
}

// History entries keep the order in which they were read, which is oldest first. Each one is
// converted through the LeaveStatusChange overload above.
void to_json(Json& out, const LeaveRequestDetail& detail) {
  out = Json::object();
  out["id"] = detail.id;
  out["employeeId"] = detail.employee_id;
  out["employeeName"] = detail.employee_name;
  out["typeId"] = detail.type_id;
  out["typeName"] = detail.type_name;
  out["typeCode"] = detail.type_code;
  out["startDate"] = detail.start_date;
  out["endDate"] = detail.end_date;
  out["startPeriod"] = detail.start_period;
  out["endPeriod"] = detail.end_period;
  out["requestedMinutes"] = detail.requested_minutes;
  out["reason"] = optional_json(detail.reason);
  out["status"] = detail.status;
  out["submittedAt"] = optional_json(detail.submitted_at);
  out["approvedAt"] = optional_json(detail.approved_at);
  out["rejectedAt"] = optional_json(detail.rejected_at);
  out["cancelledAt"] = optional_json(detail.cancelled_at);
  out["createdBy"] = optional_json(detail.created_by);
  out["createdAt"] = detail.created_at;
  Json history = Json::array();
  for (const LeaveStatusChange& change : detail.history) history.push_back(Json(change));
  out["history"] = std::move(history);
}

Result<database::Paginated<LeaveRequestItem>> list_leave_request_rows(database::Connection& connection,
                                                                      const LeaveRequestFilters& filters,
                                                                      std::int64_t page, std::int64_t page_size) {
  // The size is clamped on both sides. For example, 0 becomes kSmallestPageSize and 500 becomes
  // database::kMaxPageSize.
  const std::int64_t size = std::clamp(page_size, kSmallestPageSize, database::kMaxPageSize);
  // The offset saturates: a page beyond reach comes back empty.
  const database::PageWindow window = database::page_window(std::max(page, kFirstPage), size);
  // One set of conditions serves both queries, so the total and the page are filtered by the same
  // values.
  const RequestConditions conditions = conditions_of(filters);

  database::Paginated<LeaveRequestItem> result;
  // The reported page and size are the corrected ones from the window, not the values the caller
  // passed.
  result.page = window.page;
  result.page_size = window.page_size;
  try {
    // The count runs on leave_requests alone, without the joins of the page query, and binds the
    // same filter values.
    auto count = connection.prepare("SELECT COUNT(*) FROM leave_requests r" + conditions.sql);
    conditions.bind(count);
    // A COUNT(*) query should always give one row, so a missing row is treated as a query failure.
    if (!count.step()) return fail(std::string(kLeaveQueryFailed));
    result.total = database::read_int64(count, 0);
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveQueryFailed));
  }

  // The statement is built in one try block and read in another. It is held in an optional so that
  // it outlives the first block.
  std::optional<database::Statement> rows;
  try {
    // LIMIT and OFFSET take the two numbers after the filters. With two filters they become ?3 and
    // ?4.
    const std::string limit = std::to_string(conditions.values.size() + 1);
    const std::string offset = std::to_string(conditions.values.size() + 2);
    rows.emplace(connection.prepare(
        "SELECT r.id, r.employee_id, e.first_name||' '||e.last_name, r.leave_type_id, t.name_fr, r.start_date, "
        "r.end_date, r.start_period, r.end_period, r.requested_minutes, r.status, r.reason, r.created_at "
        "FROM leave_requests r JOIN employees e ON e.id=r.employee_id JOIN leave_types t ON t.id=r.leave_type_id" +
        conditions.sql + " ORDER BY r.created_at DESC, r.id ASC LIMIT ?" + limit + " OFFSET ?" + offset));
    // next equals the count of values plus 1, which is the number written into the LIMIT
    // placeholder.
    const int next = conditions.bind(*rows);
    rows->bind(next, window.page_size).bind(next + 1, window.offset);
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveQueryFailed));
  }
  try {
    result.items = database::read_readable_rows<std::vector<LeaveRequestItem>>(*rows, read_item);
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveQueryFailed));  // a failed step: never a shorter page
  }
  return result;
}

Result<LeaveRequestDetail> get_leave_request_detail(database::Connection& connection, std::string_view request_id) {
  LeaveRequestDetail detail;
  try {
    auto row = connection.prepare(
        "SELECT r.id, r.employee_id, e.first_name||' '||e.last_name, r.leave_type_id, t.name_fr, t.code, "
        "r.start_date, r.end_date, r.start_period, r.end_period, r.requested_minutes, r.reason, r.status, "
        "r.submitted_at, r.approved_at, r.rejected_at, r.cancelled_at, r.created_by, r.created_at "
        "FROM leave_requests r JOIN employees e ON e.id=r.employee_id JOIN leave_types t ON t.id=r.leave_type_id "
        "WHERE r.id=?1");
    row.bind(1, request_id);
    // An unknown id gives no row and answers kLeaveNotFound.
    if (!row.step()) return fail(std::string(kLeaveNotFound));
    detail = read_detail(row);
  } catch (const database::SqliteError&) {
    // A failure to prepare or step the main query is also reported as kLeaveNotFound, not as
    // kLeaveQueryFailed.
    return fail(std::string(kLeaveNotFound));
  }

  // Oldest first: changes of the same second (whole-second times) in the order they were written.
  std::optional<database::Statement> history;
  try {
    // The LEFT JOIN keeps changes whose changed_by is null or names a user that no longer exists.
    // Their name is null.
    history.emplace(connection.prepare(
        "SELECT h.id, h.old_status, h.new_status, h.comment, h.changed_by, h.created_at, u.full_name "
        "FROM leave_request_history h LEFT JOIN users u ON u.id=h.changed_by "
        "WHERE h.leave_request_id=?1 ORDER BY h.created_at ASC, h.rowid ASC"));
    // The history is fetched only after the request row has been found, so an unknown id never
    // reaches this query.
    history->bind(1, request_id);
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveQueryFailed));
  }
  try {
    detail.history = database::read_readable_rows<std::vector<LeaveStatusChange>>(*history, read_change);
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveQueryFailed));  // a failed step: never a shorter history
  }
  return detail;
}

Result<database::Paginated<LeaveRequestItem>> list_leave_requests(const database::Database& database,
                                                                  std::string_view user_id,
                                                                  const LeaveRequestFilters& filters,
                                                                  std::optional<std::int64_t> page,
                                                                  std::optional<std::int64_t> page_size) {
  // Permission is checked before a connection is opened, so a denied caller causes no database
  // work beyond the check.
  if (auto allowed = access::check_command_permission(database, user_id, kLeaveReadPermission); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  // The defaults are only filled in here. Clamping of out-of-range values happens in
  // list_leave_request_rows.
  return list_leave_request_rows(connection->connection, filters, page.value_or(kFirstPage),
                                 page_size.value_or(database::kDefaultPageSize));
}

Result<LeaveRequestDetail> get_leave_request(const database::Database& database, std::string_view user_id,
                                             std::string_view request_id) {
  if (auto allowed = access::check_command_permission(database, user_id, kLeaveReadPermission); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  return get_leave_request_detail(connection->connection, request_id);
}

}  // namespace tavrel::leave
