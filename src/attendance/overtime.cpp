/*
 * Saves and lists overtime records. save_overtime opens a deferred transaction, checks
 * "overtime.manage", validates the input and requires an active employee. When editing, it reads
 * the stored status and demands "overtime.approve" for anything but pending kept pending. It then
 * writes the row and its audit row and commits. list_overtime reads one month's records, joined
 * with employee names, into a JSON array without a transaction.
 */
#include "attendance/overtime.hpp"

#include <array>
#include <exception>

#include "access/rbac.hpp"
#include "core/date_keys.hpp"
#include "core/unicode_text.hpp"
#include "database/audit_log.hpp"
#include "database/column_reads.hpp"
#include "database/transaction_steps.hpp"
#include "platform/random.hpp"

namespace tavrel::attendance {

namespace {

constexpr std::string_view kPending = "PENDING";
constexpr std::array<std::string_view, 3> kOvertimeStatuses = {"PENDING", "APPROVED", "REJECTED"};

// Accepts a valid date key, minutes from 1 to 1440, a reason that is non-blank after trimming and
// at most 2000 bytes before it, and one of the three statuses, matched exactly and
// case-sensitively.
bool is_valid_input(const OvertimeInput& input) {
  if (!core::is_valid_date_key(input.date)) return false;
  if (input.minutes < kMinOvertimeMinutes || input.minutes > kMaxOvertimeMinutes) return false;
  if (input.reason.size() > kMaxOvertimeReasonBytes || core::trim_white_space(input.reason).empty()) return false;
  for (std::string_view status : kOvertimeStatuses) {
    if (input.status == status) return true;
  }
  return false;
}

}  // namespace

Result<std::string, ServiceError> save_overtime(const database::Database& database, std::string_view user_id,
                                                const OvertimeInput& input) {
  auto connection = database::connect(database);
  if (!connection) return fail(ServiceError::Database);
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(log_database_error());

  // The permission is read on the same connection and inside the same transaction as the later
  // write.
  if (auto allowed = access::require_active_permission(c, user_id, "overtime.manage"); !allowed) {
    return fail(allowed.error());
  }
  if (!is_valid_input(input)) return fail(ServiceError::Validation);

  try {
    auto active = c.prepare("SELECT EXISTS(SELECT 1 FROM employees WHERE id=?1 AND status='active')");
    active.bind(1, input.employee_id);
    // A missing employee and an inactive one both give EXISTS 0 and the same InactiveEmployee
    // failure.
    if (!active.step() || active.get_int64(0) != 1) return fail(ServiceError::InactiveEmployee);
  } catch (const database::SqliteError&) {
    return fail(log_database_error());
  }

  std::optional<std::string> current_status;
  if (input.id) {
    try {
      auto current = c.prepare("SELECT status FROM overtime_records WHERE id=?1");
      current.bind(1, *input.id);
      // An id that names no record is reported as a database failure, not a validation error, and
      // no update is tried.
      if (!current.step()) return fail(log_database_error());
      current_status = database::read_text(current, 0);
    } catch (const database::SqliteError&) {
      return fail(log_database_error());
    }
  }

  // A new PENDING record, or PENDING kept PENDING, needs only manage. A new APPROVED record,
  // PENDING to APPROVED, APPROVED back to PENDING, or REJECTED kept REJECTED all need approve as
  // well.
  const bool stays_pending = input.status == kPending && (!current_status || *current_status == kPending);
  if (!stays_pending) {
    if (auto allowed = access::require_active_permission(c, user_id, "overtime.approve"); !allowed) {
      return fail(allowed.error());
    }
  }

  // The stored reason is trimmed, while its length limit was checked on the untrimmed text.
  const std::string reason(core::trim_white_space(input.reason));
  // An existing record keeps its id, and a new one gets a random UUID. Either way the id is also
  // the audit target and the return value.
  const std::string record_id = input.id ? *input.id : platform::new_uuid_v4();
  try {
    if (input.id) {
      // The update leaves created_by as the insert wrote it.
      auto update = c.prepare(
          "UPDATE overtime_records SET employee_id=?2,date_key=?3,duration_minutes=?4,reason=?5,status=?6,"
          "updated_at=CURRENT_TIMESTAMP WHERE id=?1");
      update.bind_all(record_id, input.employee_id, input.date, input.minutes, reason, input.status);
      update.run();
    } else {
      auto insert = c.prepare(
          "INSERT INTO overtime_records(id,employee_id,date_key,duration_minutes,reason,status,created_by) "
          "VALUES(?1,?2,?3,?4,?5,?6,?7)");
      insert.bind_all(record_id, input.employee_id, input.date, input.minutes, reason, input.status, user_id);
      insert.run();
    }
  } catch (const database::SqliteError&) {
    return fail(log_database_error());
  }

  // An audit failure returns Database without calling log_database_error, unlike the SQL failures
  // above.
  if (!database::write_audit_log(c, user_id, "SAVE", "overtime", "overtime", record_id, "Overtime record saved",
                                 "{}")) {
    return fail(ServiceError::Database);
  }
  if (!database::commit_transaction(transaction)) return fail(log_database_error());
  return record_id;
}

Result<Json, ServiceError> list_overtime(const database::Database& database, std::string_view user_id,
                                         std::string_view month, const std::optional<std::string>& department_id) {
  auto connection = database::connect(database);
  if (!connection) return fail(ServiceError::Database);
  database::Connection& c = connection->connection;
  if (auto allowed = access::require_active_permission(c, user_id, "overtime.view"); !allowed) {
    return fail(allowed.error());
  }
  // The month is checked by appending "-01" and validating the result as a date key, so a
  // thirteenth month or non-digits fail; the length test refuses a one-digit month.
  if (month.size() != kMonthKeyLength || !core::is_valid_date_key(std::string(month) + "-01")) {
    return fail(ServiceError::Validation);
  }

  Json records = Json::array();
  try {
    // The name is built as last name, a space, then first name. The department filter uses the
    // employee's current department, and a NULL ?2 turns the filter off.
    auto rows = c.prepare(
        "SELECT o.id,o.employee_id,e.last_name||' '||e.first_name,e.department_id,o.date_key,o.duration_minutes,"
        "o.reason,o.status FROM overtime_records o JOIN employees e ON e.id=o.employee_id "
        "WHERE substr(o.date_key,1,7)=?1 AND (?2 IS NULL OR e.department_id=?2) ORDER BY o.date_key DESC,o.id");
    rows.bind(1, month).bind(2, department_id);
    // Any exception stops the loop and fails the whole call, discarding the records already read.
    while (rows.step()) {
      Json record = Json::object();
      record["id"] = database::read_text(rows, 0);
      record["employeeId"] = database::read_text(rows, 1);
      record["employeeName"] = database::read_text(rows, 2);
      const auto department = database::read_optional_text(rows, 3);
      record["departmentId"] = department ? Json(*department) : Json(nullptr);
      record["date"] = database::read_text(rows, 4);
      record["minutes"] = read_int64(rows, 5);
      record["reason"] = database::read_text(rows, 6);
      record["status"] = database::read_text(rows, 7);
      records.push_back(std::move(record));
    }
  } catch (const database::SqliteError&) {
    return fail(log_database_error());
  }
  return records;
}

}  // namespace tavrel::attendance
