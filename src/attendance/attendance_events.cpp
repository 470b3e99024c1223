/*
 * Records one punch entered by hand and lists the punches of one employee-day. Recording checks
 * the permission and the punch type before it opens a connection. It then inserts the event,
 * recomputes the day's summary and writes the audit row, all on that one connection inside one
 * deferred transaction that is committed only after all three succeed. Any earlier return leaves
 * that transaction uncommitted. Listing needs no transaction and builds a JSON array of records.
 */
#include "attendance/attendance_events.hpp"

#include <algorithm>
#include <array>
#include <exception>

#include "access/rbac.hpp"
#include "attendance/attendance_engine.hpp"
#include "attendance/local_time.hpp"
#include "core/errors.hpp"
#include "database/audit_log.hpp"
#include "database/column_reads.hpp"
#include "database/transaction_steps.hpp"
#include "platform/random.hpp"

namespace tavrel::attendance {

namespace {

// The four accepted types. The match is exact and case-sensitive, so "check_in" is refused.
constexpr std::array<std::string_view, 4> kPunchTypes = {"CHECK_IN", "CHECK_OUT", "MANUAL_IN", "MANUAL_OUT"};

bool is_punch_type(std::string_view type) {
  return std::find(kPunchTypes.begin(), kPunchTypes.end(), type) != kPunchTypes.end();
}

}  // namespace

Result<std::string> record_attendance_event(const database::Database& database, std::string_view user_id,
                                            const PunchInput& punch) {
  if (auto allowed = access::check_command_permission(database, user_id, "attendance.record"); !allowed) {
    return fail(std::move(allowed).error());
  }
  // The type is checked before any connection is opened, so a bad type costs no database work.
  if (!is_punch_type(punch.event_type)) return fail(std::string(kInvalidEventType));

  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  // With a deferred begin, no write lock is taken until the insert below runs.
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kOperationFailed));

  // The same id is stored on the event, named as the audit row's target and returned to the
  // caller.
  std::string event_id = platform::new_uuid_v4();
  // The local date and time are turned into the value stored as timestamp_utc. An unparsable pair
  // returns its own error before anything is inserted.
  auto instant = parse_local_datetime(punch.date_key, punch.time_key);
  if (!instant) return fail(std::move(instant).error());
  // A punch without a source is stored as MANUAL_WEB. A source that is present but empty is kept
  // as given.
  const std::string_view source = punch.source ? std::string_view(*punch.source) : kManualWebSource;
  try {
    auto insert = c.prepare(
        "INSERT INTO attendance_events (id, employee_id, event_type, timestamp_utc, date_key, time_key, source, "
        "notes, created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    insert.bind_all(event_id, punch.employee_id, punch.event_type, instant.value(), punch.date_key, punch.time_key,
                    source, punch.notes, user_id);
    insert.run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }

  // The recompute runs on the same connection, so it sees the punch inserted above even though it
  // is not yet committed. A manually locked summary is left as it is and still counts as success.
  if (auto computed = recompute_daily_summary(c, punch.employee_id, punch.date_key, user_id); !computed) {
    return fail(std::move(computed).error());
  }
  const std::string description =
      "Pointage " + punch.event_type + " le " + punch.date_key + " à " + punch.time_key;
  if (auto audited =
          database::write_audit_log(c, user_id, "PUNCH", "attendance", "attendance_event", event_id, description, "{}");
      !audited) {
    return fail(std::move(audited).error());
  }
  // The commit comes last, so the punch, the summary and the audit row are kept together or not at
  // all.
  if (!database::commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  return event_id;
}

Result<Json> list_employee_attendance_events(const database::Database& database, std::string_view user_id,
                                             std::string_view employee_id, std::string_view date_key) {
  if (auto allowed = access::check_command_permission(database, user_id, "attendance.view"); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;

  std::optional<database::Statement> rows;
  try {
    rows.emplace(c.prepare(
        "SELECT id, employee_id, event_type, timestamp_utc, date_key, time_key, source, notes, created_at "
        "FROM attendance_events WHERE employee_id = ?1 AND date_key = ?2 ORDER BY time_key ASC"));
    // Both keys are bound exactly. Punches on other dates or of other employees never appear, and
    // ordering is by the time_key text.
    rows->bind(1, employee_id).bind(2, date_key);
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }

  Json events = Json::array();
  try {
    database::for_each_readable_row(
        *rows,
        [](const database::Statement& row) {
          Json event = Json::object();
          event["id"] = database::read_text(row, 0);
          event["employee_id"] = database::read_text(row, 1);
          event["event_type"] = database::read_text(row, 2);
          event["timestamp_utc"] = database::read_text(row, 3);
          event["date_key"] = database::read_text(row, 4);
          event["time_key"] = database::read_text(row, 5);
          event["source"] = database::read_text(row, 6);
          // Notes is the only nullable column here. A missing note becomes JSON null instead of an
          // empty string.
          event["notes"] = optional_json(database::read_optional_text(row, 7));
          event["created_at"] = database::read_text(row, 8);
          return event;
        },
        [&events](Json event) { events.push_back(std::move(event)); });
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));  // a failed step: never a shorter list
  }
  return events;
}

}  // namespace tavrel::attendance
