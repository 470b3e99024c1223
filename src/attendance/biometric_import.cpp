/*
 * Imports time-clock rows as BIOMETRIC_IMPORT punches. Each row is matched to an employee by
 * matricule, and its type code and local date and time are checked. The employee index is read
 * first, outside any transaction. The inserts, the recompute of every employee-day that received a
 * punch and the IMPORT audit row then share one deferred transaction, committed last. A problem
 * that belongs to a row becomes a numbered message and a skip. A failure of the connection itself
 * ends the import with nothing committed.
 */
#include "attendance/biometric_import.hpp"

#include <exception>
#include <new>
#include <set>
#include <utility>

#include "access/rbac.hpp"
#include "attendance/attendance_engine.hpp"
#include "attendance/local_time.hpp"
#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "database/audit_log.hpp"
#include "database/column_reads.hpp"
#include "database/transaction_steps.hpp"
#include "files/native_files.hpp"
#include "platform/random.hpp"

namespace tavrel::attendance {

namespace {

// Numbers are 1-based: the first row gives "Ligne 1: " followed by the text.
std::string row_message(std::size_t number, std::string_view text) {
  return "Ligne " + std::to_string(number) + ": " + std::string(text);
}

}  // namespace

Json clock_import_result_json(const ClockImportResult& result) {
  Json out = Json::object();
  out["imported_count"] = result.imported_count;
  out["skipped_count"] = result.skipped_count;
  out["errors"] = result.errors;
  return out;
}

// The code is uppercased before matching, so "in", "In", "IN" and "0" all give CHECK_IN. Any other
// code gives an empty view, which check_clock_row treats as an invalid type.
std::string_view clock_punch_type(std::string_view code) {
  const std::string upper = core::full_uppercase(code);
  if (upper == "0" || upper == "IN" || upper == "CHECK_IN") return "CHECK_IN";
  if (upper == "1" || upper == "OUT" || upper == "CHECK_OUT") return "CHECK_OUT";
  return {};
}

// Checks run in order: matricule, then type, then date and time. Only the first failure is
// reported for a row.
Result<ClockPunch> check_clock_row(const EmployeeIndex& index, const ClockRow& row, std::size_t number) {
  const auto employee = index.find(row.matricule);
  if (employee == index.end()) {
    return fail(row_message(number, "Matricule '" + row.matricule + "' introuvable"));
  }
  ClockPunch punch;
  punch.time_key = row.time;
  // A time of the short length gets the seconds suffix before it is parsed and stored, so both
  // forms end up as the same kind of time_key.
  if (punch.time_key.size() == kShortClockTimeLength) punch.time_key += kClockTimeSecondsSuffix;
  punch.event_type = clock_punch_type(row.event_type);
  if (punch.event_type.empty()) return fail(row_message(number, "type invalide"));
  auto instant = parse_local_datetime(row.date, punch.time_key);
  if (!instant) return fail(row_message(number, "date ou heure invalide"));
  punch.timestamp_utc = std::move(instant).value();
  punch.employee_id = employee->second;
  return punch;
}

// Every employee is indexed, whatever its status. An unreadable row is skipped, so its matricule
// is later reported as not found.
EmployeeIndex read_employee_index(database::Connection& connection) {
  auto rows = connection.prepare("SELECT matricule, id FROM employees");
  EmployeeIndex index;
  database::for_each_readable_row(
      rows,
      [](const database::Statement& row) {
        return std::pair{database::read_text(row, 0), database::read_text(row, 1)};
      },
      [&index](std::pair<std::string, std::string> entry) { index.emplace(std::move(entry)); });
  return index;
}

Result<ClockImportResult> import_clock_rows(database::Connection& connection, std::string_view user_id,
                                            const std::vector<ClockRow>& rows) {
  EmployeeIndex index;
  // A failed read ends the import before the transaction begins or any row is looked at.
  try {
    index = read_employee_index(connection);
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, connection, "BEGIN DEFERRED")) {
    return fail(std::string(kOperationFailed));
  }

  ClockImportResult result;
  // Each (employee, date) pair is kept once, so a day is recomputed only once however many punches
  // it received.
  std::set<std::pair<std::string, std::string>> touched_days;
  // The import is all or nothing at the level of the call: a failure that is not the row's own
  // (a full disk, an I/O error, no memory, the transaction rolled back by the engine) ends it, and
  // the transaction takes every row stored so far with it.
  std::optional<database::Statement> insert;
  try {
    // Prepared once and reset before each row, instead of being prepared again for every row.
    insert.emplace(connection.prepare(
        "INSERT INTO attendance_events (id, employee_id, event_type, timestamp_utc, date_key, time_key, source, "
        "created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'BIOMETRIC_IMPORT', ?7)"));
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t number = i + 1;
    auto punch = check_clock_row(index, rows[i], number);
    if (!punch) {
      result.errors.push_back(std::move(punch).error());
      ++result.skipped_count;
      continue;
    }
    try {
      insert->reset();
      insert->bind_all(platform::new_uuid_v4(), punch->employee_id, punch->event_type, punch->timestamp_utc,
                       rows[i].date, punch->time_key, user_id);
      insert->run();
    } catch (const database::SqliteError&) {
      // If the connection can no longer be used, the whole import stops. Otherwise the failure
      // belongs to the row, such as a constraint it breaks, and the row is skipped with a message.
      if (database::bulk_write_must_stop(connection)) return fail(std::string(kOperationFailed));
      result.errors.push_back(row_message(number, "enregistrement impossible"));
      ++result.skipped_count;
      continue;
    }
    ++result.imported_count;
    // Only rows that were actually inserted mark their day for recomputation. A skipped row's day
    // is not touched by that row.
    touched_days.emplace(punch->employee_id, rows[i].date);
  }
  // The insert statement is destroyed here, before the recomputes and the audit write run on the
  // same connection.
  insert.reset();

  for (const auto& [employee_id, date_key] : touched_days) {
    if (auto computed = recompute_daily_summary(connection, employee_id, date_key, user_id); !computed) {
      return fail(std::move(computed).error());
    }
    // The engine drops some read failures; one that was not the day's own ends the import too.
    if (database::bulk_write_must_stop(connection)) return fail(std::string(kOperationFailed));
  }
  const std::string description = "Import biométrique: " + std::to_string(result.imported_count) +
                                  " enregistrés, " + std::to_string(result.skipped_count) + " ignorés";
  // The target is null because the audit row describes the whole batch, not one event.
  if (auto audited = database::write_audit_log(connection, user_id, "IMPORT", "attendance", "attendance_import",
                                               std::nullopt, description, "{}");
      !audited) {
    return fail(std::move(audited).error());
  }
  if (!database::commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  return result;
}

// The permission is checked before a connection is opened. The actual work is done by
// import_clock_rows on that connection.
Result<ClockImportResult> import_biometric_events(const database::Database& database, std::string_view user_id,
                                                  const std::vector<ClockRow>& rows) {
  if (auto allowed = access::check_command_permission(database, user_id, "attendance.import"); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  return import_clock_rows(connection->connection, user_id, rows);
}

// Checks the same import permission, then returns the file's text as read by the UTF-16-aware
// reader, without parsing it into rows.
Result<std::string> read_biometric_import_file(const database::Database& database, std::string_view user_id,
                                               std::string_view path) {
  if (auto allowed = access::check_command_permission(database, user_id, "attendance.import"); !allowed) {
    return fail(std::move(allowed).error());
  }
  return files::read_text_file_utf16_aware(path);
}

}  // namespace tavrel::attendance
