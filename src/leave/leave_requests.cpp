/*
 * Submits a new leave request. It checks "leave.create" and opens a connection. It then counts the
 * requested minutes from the employee, dates and half-day periods, inserts a PENDING row under a
 * fresh UUID with the caller as creator, and writes a "LEAVE_SUBMITTED" audit entry. The new id is
 * returned.
 */
#include "leave/leave_requests.hpp"

#include <exception>

#include "access/rbac.hpp"
#include "database/audit_log.hpp"
#include "leave/leave_count.hpp"
#include "platform/random.hpp"

namespace tavrel::leave {

Result<std::string> create_leave_request(const database::Database& database, std::string_view user_id,
                                         const NewLeaveRequest& request) {
  if (auto allowed = access::check_command_permission(database, user_id, "leave.create"); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;

  // Absent periods default to kFullDayPeriod. The same values feed both the minute count and the
  // insert, so the stored periods match what was counted.
  const std::string_view start_period = request.start_period ? std::string_view(*request.start_period) : kFullDayPeriod;
  const std::string_view end_period = request.end_period ? std::string_view(*request.end_period) : kFullDayPeriod;
  auto minutes = leave_requested_minutes(c, request.employee_id, request.start_date, request.end_date, start_period,
                                         end_period);
  // If the count fails, its error is returned before any row is written.
  if (!minutes) return fail(std::move(minutes).error());

  std::string id = platform::new_uuid_v4();
  try {
    auto insert = c.prepare(
        "INSERT INTO leave_requests(id, employee_id, leave_type_id, start_date, end_date, start_period, end_period, "
        "requested_minutes, reason, status, created_by) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,'PENDING',?10)");
    insert.bind_all(id, request.employee_id, request.leave_type_id, request.start_date, request.end_date,
                    start_period, end_period, minutes.value(), request.reason, user_id);
    // Any SqliteError from preparing or running the insert becomes kLeaveCreateFailed.
    insert.run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveCreateFailed));
  }
  // The audit entry names the new id and is written on the same connection after the insert. If
  // writing it fails, its error is returned instead of the id.
  if (auto audited = database::write_audit_log(c, user_id, "LEAVE_SUBMITTED", "leave", "leave_request", id,
                                               "Leave request submitted", "{}");
      !audited) {
    return fail(std::move(audited).error());
  }
  return id;
}

}  // namespace tavrel::leave
