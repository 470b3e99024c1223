#pragma once

// Decisions on leave requests: approval under the overlap and balance rules, rejection and
// cancellation, each one transaction with its history row; the audit row follows the commit and
// the days of an approved or cancelled request are then recomputed by the attendance engine.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::leave {

// The commands (permission "leave.approve"). A decision that finds the request already in the
// target status changes nothing and succeeds; its audit row is still written.
Status approve_leave_request(const db::Database& database, std::string_view user_id, std::string_view request_id);
Status reject_leave_request(const db::Database& database, std::string_view user_id, std::string_view request_id,
                            const std::optional<std::string>& comment);
Status cancel_leave_request(const db::Database& database, std::string_view user_id, std::string_view request_id,
                            const std::optional<std::string>& comment);

// PENDING -> APPROVED in one transaction on `connection`. Returns the request's days when it moved,
// an empty list when it already was APPROVED.
Result<std::vector<std::string>> approve_leave_request_tx(db::Connection& connection, std::string_view request_id,
                                                          std::string_view user_id);

// PENDING -> REJECTED or APPROVED -> CANCELLED in one transaction on `connection`. Returns the days
// of a request that moved to CANCELLED, an empty list otherwise.
Result<std::vector<std::string>> change_leave_status_tx(db::Connection& connection, std::string_view request_id,
                                                        std::string_view user_id, std::string_view new_status,
                                                        const std::optional<std::string>& comment);

// Recomputes each day's attendance summary of the employee, in order, on a connection of its own.
// Every failure (the connection, a day) is ignored: a locked or failing day does not stop the others.
void rederive_leave_attendance(const db::Database& database, std::string_view employee_id,
                               const std::vector<std::string>& days, std::string_view user_id);

}  // namespace tavrel::leave
