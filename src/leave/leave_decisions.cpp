/*
 * Carries out the approval, rejection and cancellation of leave requests. Each public command goes
 * through decide, which checks the "leave.approve" permission, opens its own connection and hands
 * a completion callback to a *_tx function. That function begins a deferred transaction, reads and
 * checks the request, writes the new status and a history row, then calls complete_and_commit. It
 * runs the callback, which recomputes the affected days' attendance and writes the audit row, and
 * then commits. An audit error that is not a connection failure is held back and returned only
 * after the commit.
 */
#include "leave/leave_decisions.hpp"

#include <exception>

#include "access/rbac.hpp"
#include "attendance/attendance_engine.hpp"
#include "database/audit_log.hpp"
#include "database/column_reads.hpp"
#include "database/transaction_steps.hpp"
#include "leave/leave_balance_rules.hpp"
#include "leave/leave_codes.hpp"
#include "leave/leave_days.hpp"
#include "platform/random.hpp"

namespace tavrel::leave {

namespace {

constexpr std::string_view kApprovePermission = "leave.approve";
constexpr std::string_view kLeaveInvalidTransition = "LEAVE_INVALID_TRANSITION";
constexpr std::string_view kLeaveValidationFailed = "LEAVE_VALIDATION_FAILED";
constexpr std::string_view kLeaveOverlap = "LEAVE_OVERLAP";
constexpr std::string_view kLeaveBalanceUnavailable = "LEAVE_BALANCE_UNAVAILABLE";
constexpr std::string_view kLeaveInsufficientBalance = "LEAVE_INSUFFICIENT_BALANCE";

// Status texts as stored in leave_requests.status; the SQL below also writes 'APPROVED' and
// 'PENDING' as literals, so those must match these values.
constexpr std::string_view kStatusPending = "PENDING";
constexpr std::string_view kStatusApproved = "APPROVED";
constexpr std::string_view kStatusRejected = "REJECTED";
constexpr std::string_view kStatusCancelled = "CANCELLED";

// The employee of a request, read before its transaction; nothing when it cannot be read.
std::optional<std::string> request_employee(database::Connection& connection, std::string_view request_id) {
  // A database error is handled like a missing row, so decide answers "LEAVE_NOT_FOUND" in both
  // cases.
  try {
    auto query = connection.prepare("SELECT employee_id FROM leave_requests WHERE id=?1");
    query.bind(1, request_id);
    if (!query.step()) return std::nullopt;
    return database::read_text(query, 0);
  } catch (const database::SqliteError&) {
    return std::nullopt;
  }
}

// The action code and description of one kind of decision for the audit log; the commands pass
// string literals, so the views outlive the call.
struct DecisionAudit {
  std::string_view action;
  std::string_view description;
};

Status write_decision_audit(database::Connection& connection, std::string_view user_id, std::string_view request_id,
                            const DecisionAudit& audit) {
  return database::write_audit_log(connection, user_id, audit.action, "leave", "leave_request", request_id,
                                   audit.description, "{}");
}

// The end of a decision's transaction: its completion (days and audit row), then the commit. Either
// failure leaves the transaction to roll back when it goes out of scope.
Status complete_and_commit(std::optional<database::Transaction>& transaction, const DecisionCompletion& complete,
                           std::string_view employee_id, const std::vector<std::string>& days) {
  // complete runs inside the still open transaction, so the summaries it recomputes and its audit
  // row are committed together with the status change.
  if (auto completed = complete(employee_id, days); !completed) return completed;
  if (!database::commit_transaction(transaction)) return code(kLeaveTransactionFailed);
  return {};
}

// The frame of every decision: the permission on a connection of its own, for approval and
// cancellation the request's employee (no request: "LEAVE_NOT_FOUND" before any transaction), then
// the transaction, which recomputes the days and writes the audit row before its commit. An audit
// row refused on its own does not undo the decision: its error is the answer after the commit.
template <typename Transition>
Status decide(const database::Database& database, std::string_view user_id, std::string_view request_id,
              const DecisionAudit& audit, bool reads_employee_first, Transition transition) {
  // The permission is checked against the database before this call's own connection is opened.
  if (auto allowed = access::check_command_permission(database, user_id, kApprovePermission); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  // Only approval and cancellation read the employee first; a rejection of a missing request fails
  // inside its transaction with the same code.
  if (reads_employee_first && !request_employee(c, request_id)) return code(kLeaveNotFound);

  // Set by the callback when the audit row alone is refused, and read only after transition has
  // returned, that is after the commit.
  std::optional<std::string> audit_error;
  const DecisionCompletion complete = [&](std::string_view employee_id,
                                          const std::vector<std::string>& days) -> Status {
    if (auto recomputed = rederive_leave_attendance(c, employee_id, days, user_id); !recomputed) return recomputed;
    if (auto audited = write_decision_audit(c, user_id, request_id, audit); !audited) {
      // A refusal on a connection that must stop fails the completion, so the whole decision rolls
      // back; any other refusal is kept and the commit goes ahead.
      if (database::bulk_write_must_stop(c)) return code(kLeaveTransactionFailed);
      audit_error = std::move(audited).error();
    }
    return {};
  };
  // A failure from the transition, including one passed up from the callback, is returned as it
  // is, and audit_error is then ignored.
  if (auto decided = transition(c, complete); !decided) return decided;
  if (audit_error) return fail(std::move(*audit_error));
  return {};
}

}  // namespace

Status approve_leave_request(const database::Database& database, std::string_view user_id,
                             std::string_view request_id) {
  // The transition is a lambda, so decide owns the connection and the completion while
  // approve_leave_request_tx owns the transaction.
  return decide(database, user_id, request_id, {"LEAVE_APPROVED", "Leave approved"}, true,
                [&](database::Connection& c, const DecisionCompletion& complete) {
                  return approve_leave_request_tx(c, request_id, user_id, complete);
                });
}

Status cancel_leave_request(const database::Database& database, std::string_view user_id, std::string_view request_id,
                            const std::optional<std::string>& comment) {
  return decide(database, user_id, request_id, {"LEAVE_CANCELLED", "Leave cancelled"}, true,
                [&](database::Connection& c, const DecisionCompletion& complete) {
                  return change_leave_status_tx(c, request_id, user_id, kStatusCancelled, comment, complete);
                });
}

Status reject_leave_request(const database::Database& database, std::string_view user_id, std::string_view request_id,
                            const std::optional<std::string>& comment) {
  // false: a rejection skips the employee pre-read.
  return decide(database, user_id, request_id, {"LEAVE_REJECTED", "Leave rejected"}, false,
                [&](database::Connection& c, const DecisionCompletion& complete) {
                  return change_leave_status_tx(c, request_id, user_id, kStatusRejected, comment, complete);
                });
}

Status approve_leave_request_tx(database::Connection& connection, std::string_view request_id, std::string_view user_id,
                                const DecisionCompletion& complete) {
  std::optional<database::Transaction> transaction;
  // Every return before complete_and_commit leaves this transaction uncommitted when the function
  // exits.
  if (!database::begin_transaction(transaction, connection, "BEGIN DEFERRED")) return code(kLeaveTransactionFailed);

  std::string employee_id, leave_type_id, start_date, end_date, status;
  std::int64_t requested_minutes = 0;
  try {
    auto query = connection.prepare(
        "SELECT employee_id, leave_type_id, start_date, end_date, requested_minutes, status FROM leave_requests "
        "WHERE id=?1");
    query.bind(1, request_id);
    // A missing row and a failed read give the same code.
    if (!query.step()) return code(kLeaveNotFound);
    employee_id = database::read_text(query, 0);
    leave_type_id = database::read_text(query, 1);
    start_date = database::read_text(query, 2);
    end_date = database::read_text(query, 3);
    requested_minutes = database::read_int64(query, 4);
    status = database::read_text(query, 5);
  } catch (const database::SqliteError&) {
    return code(kLeaveNotFound);
  }

  // Already approved: nothing is written and no days are recomputed, but complete still runs with
  // no days, so the audit row is written and the call succeeds.
  if (status == kStatusApproved) return complete_and_commit(transaction, complete, employee_id, {});
  if (status != kStatusPending) return code(kLeaveInvalidTransition);
  // At most one year, so that no approval holds the database for long; also refuses stored keys
  // that are not real dates, whose day walk could not be bounded.
  if (!is_within_leave_span(start_date, end_date)) return code(kLeaveInvalidDateRange);

  try {
    // The request's own id goes along with the employee and dates, to the overlap check.
    if (has_overlapping_approved_leave(connection, employee_id, start_date, end_date, request_id)) {
      return code(kLeaveOverlap);
    }
  } catch (const database::SqliteError&) {
    // A query error here is reported as a validation failure, not as an overlap.
    return code(kLeaveValidationFailed);
  }

  const auto deducts = leave_type_deducts_balance(connection, leave_type_id);
  // No answer for the leave type is reported as a missing type.
  if (!deducts) return code(kLeaveTypeNotFound);
  if (*deducts) {
    // The balance year comes from the leading characters of start_date; a key shorter than that
    // prefix has no year and is refused as a bad range.
    const auto year = start_date.size() < kYearPrefixLength
                          ? std::nullopt
                          : parse_year_prefix(std::string_view(start_date).substr(0, kYearPrefixLength));
    if (!year) return code(kLeaveInvalidDateRange);
    const std::string year_text = std::to_string(*year);
    auto available = available_leave_minutes(connection, employee_id, leave_type_id, year_text, *year, request_id);
    if (!available) return code(kLeaveBalanceUnavailable);
    // Without an entitlement for that year, the balance is 0, so any request with positive minutes
    // is refused. For example, 480 minutes available against a stored requested_minutes of 600
    // gives "LEAVE_INSUFFICIENT_BALANCE". The request's stored minutes are compared and are not
    // recounted here.
    const std::int64_t minutes = available->has_entitlement ? available->minutes : 0;
    if (minutes < requested_minutes) return code(kLeaveInsufficientBalance);
  }

  try {
    auto update = connection.prepare(
        "UPDATE leave_requests SET status='APPROVED', approved_at=CURRENT_TIMESTAMP, updated_by=?2, "
        "updated_at=CURRENT_TIMESTAMP WHERE id=?1");
    update.bind_all(request_id, user_id);
    update.run();
    auto history = connection.prepare(
        "INSERT INTO leave_request_history(id,leave_request_id,old_status,new_status,changed_by) "
        "VALUES(?1,?2,'PENDING','APPROVED',?3)");
    // The history row's old status is the literal 'PENDING', the only status that gets this far.
    history.bind_all(platform::new_uuid_v4(), request_id, user_id);
    history.run();
  } catch (const database::SqliteError&) {
    return code(kLeaveTransactionFailed);
  }
  // The days are walked only after the writes; a walk failure returns its error with the
  // transaction still uncommitted.
  auto days = leave_request_days(start_date, end_date);
  if (!days) return fail(std::move(days).error());
  return complete_and_commit(transaction, complete, employee_id, days.value());
}

Status change_leave_status_tx(database::Connection& connection, std::string_view request_id, std::string_view user_id,
                              std::string_view new_status, const std::optional<std::string>& comment,
                              const DecisionCompletion& complete) {
  // Each target has one allowed source: CANCELLED only from APPROVED, REJECTED only from PENDING.
  // Any other target fails before a transaction begins.
  std::string_view required;
  if (new_status == kStatusCancelled) {
    required = kStatusApproved;
  } else if (new_status == kStatusRejected) {
    required = kStatusPending;
  } else {
    return code(kLeaveInvalidTransition);
  }

  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, connection, "BEGIN DEFERRED")) return code(kLeaveTransactionFailed);

  std::string employee_id, start_date, end_date, status;
  try {
    auto query = connection.prepare("SELECT employee_id, start_date, end_date, status FROM leave_requests WHERE id=?1");
    query.bind(1, request_id);
    if (!query.step()) return code(kLeaveNotFound);
    employee_id = database::read_text(query, 0);
    start_date = database::read_text(query, 1);
    end_date = database::read_text(query, 2);
    status = database::read_text(query, 3);
  } catch (const database::SqliteError&) {
    return code(kLeaveNotFound);
  }

  // Already in the target status: nothing is written, but complete still runs with no days, so the
  // audit row is written and the call succeeds.
  if (status == new_status) return complete_and_commit(transaction, complete, employee_id, {});
  if (status != required) return code(kLeaveInvalidTransition);

  try {
    // The CASE expressions stamp cancelled_at or rejected_at according to the new status and leave
    // the other column unchanged.
    auto update = connection.prepare(
        "UPDATE leave_requests SET status=?2, updated_by=?3, updated_at=CURRENT_TIMESTAMP, "
        "cancelled_at=CASE WHEN ?2='CANCELLED' THEN CURRENT_TIMESTAMP ELSE cancelled_at END, "
        "rejected_at=CASE WHEN ?2='REJECTED' THEN CURRENT_TIMESTAMP ELSE rejected_at END WHERE id=?1");
    update.bind_all(request_id, new_status, user_id);
    update.run();
    auto history = connection.prepare(
        "INSERT INTO leave_request_history(id,leave_request_id,old_status,new_status,comment,changed_by) "
        "VALUES(?1,?2,?3,?4,?5,?6)");
    // At this point required equals the stored status, so it serves as the history row's old
    // status.
    history.bind_all(platform::new_uuid_v4(), request_id, required, new_status, comment, user_id);
    history.run();
  } catch (const database::SqliteError&) {
    return code(kLeaveTransactionFailed);
  }
  // A rejection completes with no days; only a cancellation hands the request's days to the
  // callback for recomputation.
  if (new_status != kStatusCancelled) return complete_and_commit(transaction, complete, employee_id, {});
  auto days = leave_request_days(start_date, end_date);
  if (!days) return fail(std::move(days).error());
  return complete_and_commit(transaction, complete, employee_id, days.value());
}

Status rederive_leave_attendance(database::Connection& connection, std::string_view employee_id,
                                 const std::vector<std::string>& days, std::string_view user_id) {
  // Days are handled in the given order; an empty list does nothing and succeeds.
  for (const std::string& day : days) {
    try {
      (void)attendance::recompute_daily_summary(connection, employee_id, day, user_id);
    } catch (const database::SqliteError&) {
      // the day's own failure: the others are still recomputed
    }
    // The engine reports no failure of the connection apart from a day's: ask the connection.
    if (database::bulk_write_must_stop(connection)) return code(kLeaveTransactionFailed);
  }
  // Success even when some days failed on their own, since those failures were absorbed above.
  return {};
}

}  // namespace tavrel::leave
