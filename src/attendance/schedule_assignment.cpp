/*
 * Assigns a work schedule to an employee. It first passes the "attendance.manage" command check
 * and the date checks. It then opens its own connection and a deferred transaction, inserts the
 * assignment under a fresh UUID, writes its "ASSIGN" audit row and commits.
 */
#include "attendance/schedule_assignment.hpp"

#include <exception>
#include <optional>

#include "access/rbac.hpp"
#include "core/date_keys.hpp"
#include "core/errors.hpp"
#include "database/audit_log.hpp"
#include "database/transaction_steps.hpp"
#include "platform/random.hpp"

namespace tavrel::attendance {

namespace {

bool are_valid_dates(const AssignEmployeeSchedulePayload& payload) {
  if (!core::parse_date_key(payload.start_date)) return false;
  if (!payload.end_date) return true;
  // Two valid keys compare as text in the order of their dates.
  return core::parse_date_key(*payload.end_date) && *payload.end_date >= payload.start_date;
}

}  // namespace

Result<std::string> assign_employee_schedule(const database::Database& database, std::string_view user_id,
                                             const AssignEmployeeSchedulePayload& payload) {
  // The permission check and the date checks run before this function opens its connection, so a
  // refused call opens no transaction.
  if (auto allowed = access::check_command_permission(database, user_id, "attendance.manage"); !allowed) {
    return fail(std::move(allowed).error());
  }
  if (!are_valid_dates(payload)) return fail(std::string(kInvalidAssignmentDates));

  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;

  // The row and its audit row are kept together or not at all, so that a retry assigns once.
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kRequestFailed));
  // The id is drawn before the insert so that the same value is stored, audited and returned.
  std::string id = platform::new_uuid_v4();
  try {
    auto insert = c.prepare(
        "INSERT INTO employee_schedules (id, employee_id, schedule_id, start_date, end_date, created_by) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    insert.bind_all(id, payload.employee_id, payload.schedule_id, payload.start_date, payload.end_date, user_id);
    insert.run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }

  // The ids go into the text exactly as sent, untrimmed.
  const std::string description =
      "Assignation planning " + payload.schedule_id + " à l'employé " + payload.employee_id;
  if (auto audited =
          database::write_audit_log(c, user_id, "ASSIGN", "attendance", "employee_schedule", id, description, "{}");
      !audited) {
    return fail(std::move(audited).error());
  }
  if (!database::commit_transaction(transaction)) return fail(std::string(kRequestFailed));
  return id;
}

}  // namespace tavrel::attendance
