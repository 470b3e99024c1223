/*
 * Creates, lists, reads and justifies absence records. Each public function checks the user's
 * permission, opens a connection and then runs its SQL, turning any SQLite error into an absence
 * error code. Create and justify write their change and an audit log entry inside one deferred
 * transaction, and the commit runs only after both succeed. The list builds an optional WHERE
 * clause whose numbered parameters are bound in the same order, counts the matches, then reads one
 * page with the same condition.
 */
#include "leave/absences.hpp"

#include <algorithm>
#include <exception>
#include <vector>

#include "access/rbac.hpp"
#include "database/audit_log.hpp"
#include "database/column_reads.hpp"
#include "database/paging.hpp"
#include "database/transaction_steps.hpp"
#include "leave/leave_codes.hpp"
#include "platform/random.hpp"

namespace tavrel::leave {

namespace {

constexpr std::string_view kInvalidDate = "ABSENCE_INVALID_DATE";
constexpr std::string_view kInvalidDuration = "ABSENCE_INVALID_DURATION";
constexpr std::string_view kCreateFailed = "ABSENCE_CREATE_FAILED";
constexpr std::string_view kQueryFailed = "ABSENCE_QUERY_FAILED";
constexpr std::string_view kNotFound = "ABSENCE_NOT_FOUND";
constexpr std::string_view kInvalidStatus = "ABSENCE_INVALID_STATUS";
constexpr std::string_view kUpdateFailed = "ABSENCE_UPDATE_FAILED";

// A requested page size of zero or below is raised to this, so a page always asks for at least one
// row.
constexpr std::int64_t kMinimumPageSize = 1;

// Callers append WHERE and ORDER clauses after the JOIN; the employee name is built as first name,
// a space, then last name.
constexpr const char* kAbsenceColumns =
    "SELECT a.id, a.employee_id, e.first_name||' '||e.last_name, a.absence_date, a.duration_minutes, "
    "a.absence_type, a.reason, a.status, a.justification_required, a.justification_status, a.notes, "
    "a.created_at, a.updated_at FROM absence_records a JOIN employees e ON e.id=a.employee_id";

// Reads columns 0 to 12 in the order kAbsenceColumns selects them, so adding or moving a selected
// column needs the same change here.
AbsenceRecord read_absence(const database::Statement& row) {
  AbsenceRecord absence;
  absence.id = database::read_text(row, 0);
  absence.employee_id = database::read_text(row, 1);
  absence.employee_name = database::read_text(row, 2);
  absence.absence_date = database::read_text(row, 3);
  absence.duration_minutes = database::read_int64(row, 4);
  absence.absence_type = database::read_text(row, 5);
  absence.reason = database::read_optional_text(row, 6);
  absence.status = database::read_text(row, 7);
  absence.justification_required = database::read_flag(row, 8);
  absence.justification_status = database::read_optional_text(row, 9);
  absence.notes = database::read_optional_text(row, 10);
  absence.created_at = database::read_text(row, 11);
  absence.updated_at = database::read_text(row, 12);
  return absence;
}

Result<std::string> insert_absence_record(database::Connection& connection, const AbsenceInput& input,
                                          std::string_view user_id) {
  // Zero and negative durations are refused before any query; one minute is the smallest accepted.
  if (input.duration_minutes < 1) return code(kInvalidDuration);
  try {
    // The employee is checked first, so a missing employee gives its own code instead of a failed
    // insert; a query error is reported as a missing employee too.
    auto exists = connection.prepare("SELECT EXISTS(SELECT 1 FROM employees WHERE id=?1)");
    exists.bind(1, input.employee_id);
    if (!exists.step() || !database::read_flag(exists, 0)) return code(kEmployeeNotFound);
  } catch (const database::SqliteError&) {
    return code(kEmployeeNotFound);
  }
  // The id is made here rather than by the database, so it can be returned and audited without
  // reading the row back.
  std::string id = platform::new_uuid_v4();
  try {
    auto insert = connection.prepare(
        "INSERT INTO absence_records (id, employee_id, absence_date, duration_minutes, absence_type, reason, "
        "justification_required, notes, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // An absent justification_required is stored as false; the status and justification_status
    // columns are not set by this insert.
    insert.bind_all(id, input.employee_id, input.absence_date, input.duration_minutes, input.absence_type,
                    input.reason, input.justification_required.value_or(false), input.notes, user_id);
    insert.run();
  } catch (const database::SqliteError&) {
    return code(kCreateFailed);
  }
  return id;
}

Status update_absence_justification(database::Connection& connection, std::string_view absence_id,
                                    std::string_view justification_status, const std::optional<std::string>& notes,
                                    std::string_view user_id) {
  // Only these two exact upper-case values pass, and the same value is written to both status and
  // justification_status.
  if (justification_status != "JUSTIFIED" && justification_status != "UNJUSTIFIED") return code(kInvalidStatus);
  try {
    // An UPDATE that matches no row is not an SQL error, so an unknown id is caught by this check
    // rather than by the update.
    auto exists = connection.prepare("SELECT EXISTS(SELECT 1 FROM absence_records WHERE id=?1)");
    exists.bind(1, absence_id);
    if (!exists.step() || !database::read_flag(exists, 0)) return code(kNotFound);
  } catch (const database::SqliteError&) {
    return code(kNotFound);
  }
  try {
    // COALESCE keeps the stored notes when none are given, so omitting notes never clears them.
    auto update = connection.prepare(
        "UPDATE absence_records SET status=?1, justification_status=?2, notes=COALESCE(?3, notes), updated_by=?4, "
        "updated_at=CURRENT_TIMESTAMP WHERE id=?5");
    update.bind_all(justification_status, justification_status, notes, user_id, absence_id);
    update.run();
  } catch (const database::SqliteError&) {
    return code(kUpdateFailed);
  }
  return {};
}

// The optional conditions of the list, each value bound in order from ?1.
struct AbsenceCondition {
  // Starts with an always-true condition so every filter can be appended with AND.
  std::string sql = " WHERE 1=1";
  std::vector<std::string> texts;
  std::optional<bool> justification_required;

  // Filters are added in a fixed order and each text takes the next ?N; for example, with
  // employee_id and status set the clause reads a.employee_id=?1 AND a.status=?2.
  explicit AbsenceCondition(const AbsenceFilters& filters) {
    add(" AND a.employee_id=?", filters.employee_id);
    add(" AND a.absence_date>=?", filters.date_from);
    add(" AND a.absence_date<=?", filters.date_to);
    add(" AND a.status=?", filters.status);
    if (filters.justification_required) {
      // The flag takes the number after all texts, so it must be added after every text filter to
      // match bind.
      sql += " AND a.justification_required=?" + std::to_string(texts.size() + 1);
      justification_required = filters.justification_required;
    }
  }
  void add(std::string_view fragment, const std::optional<std::string>& value) {
    if (!value) return;  // an empty text is a filter too
    texts.push_back(*value);
    sql += std::string(fragment) + std::to_string(texts.size());
  }
  // Binds the values; returns the next free parameter number.
  int bind(database::Statement& statement) const {
    // Texts are bound from 1 in the order they were pushed, then the flag as 1 or 0; with two
    // texts and a flag, the flag is ?3 and 4 is returned.
    int index = 1;
    for (const std::string& text : texts) statement.bind(index++, text);
    if (justification_required) statement.bind(index++, static_cast<std::int64_t>(*justification_required ? 1 : 0));
    return index;
  }
};

}  // namespace

void to_json(Json& out, const AbsenceRecord& absence) {
  out = Json::object();
  out["id"] = absence.id;
  out["employeeId"] = absence.employee_id;
  out["employeeName"] = absence.employee_name;
  out["absenceDate"] = absence.absence_date;
  out["durationMinutes"] = absence.duration_minutes;
  out["absenceType"] = absence.absence_type;
  out["reason"] = optional_json(absence.reason);
  out["status"] = absence.status;
  out["justificationRequired"] = absence.justification_required;
  out["justificationStatus"] = optional_json(absence.justification_status);
  out["notes"] = optional_json(absence.notes);
  out["createdAt"] = absence.created_at;
  out["updatedAt"] = absence.updated_at;
}

Result<std::string> create_absence(const database::Database& database, std::string_view user_id,
                                   const AbsenceInput& input) {
  // Permission comes first, so invalid input from a user without the permission still yields the
  // permission error.
  if (auto allowed = access::check_command_permission(database, user_id, "absence.create"); !allowed) {
    return fail(std::move(allowed).error());
  }
  // Only the length of the date is checked here; its digits and separators are not parsed.
  if (input.absence_date.size() != kAbsenceDateLength) return code(kInvalidDate);
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  // The insert and its audit entry share this transaction; any failure returns before the commit
  // at the end.
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return code(kLeaveTransactionFailed);

  auto id = insert_absence_record(c, input, user_id);
  if (!id) return fail(std::move(id).error());
  if (auto audited = database::write_audit_log(c, user_id, "ABSENCE_CREATED", "leave", "absence_record", id.value(),
                                               "Absence recorded", "{}");
      !audited) {
    return fail(std::move(audited).error());
  }
  if (!database::commit_transaction(transaction)) return code(kLeaveTransactionFailed);
  return id;
}

Result<database::Paginated<AbsenceRecord>> list_absences(const database::Database& database, std::string_view user_id,
                                                         const AbsenceFilters& filters,
                                                         std::optional<std::int64_t> page,
                                                         std::optional<std::int64_t> page_size) {
  if (auto allowed = access::check_command_permission(database, user_id, "absence.read"); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;

  // The leave lists serve at least one row a page; the offset saturates, so a page far beyond the
  // last is simply empty.
  const auto window = database::page_window(
      page, std::max<std::int64_t>(page_size.value_or(database::kDefaultPageSize), kMinimumPageSize));
  // The count and page queries share this condition and its bindings, so the total reflects the
  // same filters as the page.
  const AbsenceCondition condition(filters);

  database::Paginated<AbsenceRecord> answer;
  answer.page = window.page;
  answer.page_size = window.page_size;
  std::optional<database::Statement> rows;
  try {
    // The count query has no join, which works because every condition refers only to the a alias.
    auto count = c.prepare("SELECT COUNT(*) FROM absence_records a" + condition.sql);
    condition.bind(count);
    if (!count.step()) return code(kQueryFailed);
    answer.total = database::read_int64(count, 0);

    // Sorted newest date first, with the id as tie-break so rows on the same date keep a stable
    // order across pages.
    rows.emplace(c.prepare(std::string(kAbsenceColumns) + condition.sql +
                           " ORDER BY a.absence_date DESC, a.id ASC LIMIT ? OFFSET ?"));
    // In SQLite an unnumbered ? takes the number after the highest used so far, so with one filter
    // LIMIT is ?2 and OFFSET ?3, matching next and next + 1.
    const int next = condition.bind(*rows);
    rows->bind(next, window.page_size).bind(next + 1, window.offset);
  } catch (const database::SqliteError&) {
    return code(kQueryFailed);
  }
  // An unreadable row is left out; the total still counts it. A failed step is the query's failure.
  try {
    answer.items = database::read_readable_rows<std::vector<AbsenceRecord>>(*rows, read_absence);
  } catch (const database::SqliteError&) {
    return code(kQueryFailed);
  }
  return answer;
}

Result<AbsenceRecord> get_absence(const database::Database& database, std::string_view user_id,
                                  std::string_view absence_id) {
  if (auto allowed = access::check_command_permission(database, user_id, "absence.read"); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  try {
    // Filtered by id alone; a missing row and any SQL error both give kNotFound.
    auto query = connection->connection.prepare(std::string(kAbsenceColumns) + " WHERE a.id=?1");
    query.bind(1, absence_id);
    if (!query.step()) return code(kNotFound);
    return read_absence(query);
  } catch (const database::SqliteError&) {
    return code(kNotFound);
  }
}

Status justify_absence(const database::Database& database, std::string_view user_id, std::string_view absence_id,
                       std::string_view justification_status, const std::optional<std::string>& notes) {
  if (auto allowed = access::check_command_permission(database, user_id, "absence.justify"); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  // The existence check, the update and the audit entry run in this one transaction, committed
  // only when all three succeed.
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return code(kLeaveTransactionFailed);

  // The update's own code (invalid status, not found or update failed) is returned as it is.
  if (auto updated = update_absence_justification(c, absence_id, justification_status, notes, user_id); !updated) {
    return updated;
  }
  if (auto audited = database::write_audit_log(c, user_id, "ABSENCE_JUSTIFIED", "leave", "absence_record", absence_id,
                                               "Absence justification updated", "{}");
      !audited) {
    return audited;
  }
  if (!database::commit_transaction(transaction)) return code(kLeaveTransactionFailed);
  return {};
}

}  // namespace tavrel::leave
