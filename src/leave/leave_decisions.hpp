#pragma once

// Decisions on leave requests: approval under the overlap, length and balance rules, rejection and
// cancellation. A decision and everything it brings about are one transaction: the status and its
// history row, the attendance summaries of the days of an approved or cancelled request recomputed
// by the attendance engine, and the decision's audit row. A crash leaves either all of it or none.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::leave {

// The commands (permission "leave.approve"). A decision that finds the request already in the
// target status changes nothing and succeeds; its audit row is still written. When the audit row
// alone is refused (a constraint on audit_logs), the decision and its days are still committed and
// the audit writer's error is the answer.
Status approve_leave_request(const database::Database& database, std::string_view user_id, std::string_view request_id);
Status reject_leave_request(const database::Database& database, std::string_view user_id, std::string_view request_id,
                            const std::optional<std::string>& comment);
Status cancel_leave_request(const database::Database& database, std::string_view user_id, std::string_view request_id,
                            const std::optional<std::string>& comment);

// The work a decision does inside its transaction after its own writes and before the commit, given
// the request's employee and the days whose attendance the decision changes (none when it changed
// nothing, and for a rejection). Its failure rolls the whole decision back and is the answer.
using DecisionCompletion =
    std::function<Status(std::string_view employee_id, const std::vector<std::string>& days)>;

// PENDING -> APPROVED in one transaction on `connection`, `complete` running before the commit
// with the request's days (none when the request already was APPROVED).
Status approve_leave_request_tx(database::Connection& connection, std::string_view request_id, std::string_view user_id,
                                const DecisionCompletion& complete);

// PENDING -> REJECTED or APPROVED -> CANCELLED in one transaction on `connection`, `complete`
// running before the commit with the days of a request that moves to CANCELLED (none otherwise).
Status change_leave_status_tx(database::Connection& connection, std::string_view request_id, std::string_view user_id,
                              std::string_view new_status, const std::optional<std::string>& comment,
                              const DecisionCompletion& complete);

// Recomputes each day's attendance summary of the employee, in order, on `connection` inside the
// caller's transaction. A day that fails on its own (a schedule the engine refuses, a value it
// cannot read, a refused row) is left as it was and the others go on. A database failure that is
// not a row's own (a full disk, an I/O error, no memory..., or the transaction gone) stops at once
// with "LEAVE_TRANSACTION_FAILED": the caller rolls back, and nothing of the call stays.
Status rederive_leave_attendance(database::Connection& connection, std::string_view employee_id,
                                 const std::vector<std::string>& days, std::string_view user_id);

}  // namespace tavrel::leave
