/*
 * Decodes, checks, saves and lists weekly work schedules. The kWeekdays table drives the decoder
 * keys, the defaults, the column list, the parameter binding and the row reading, so all five keep
 * the same Monday-first order. A save first applies the defaults with with_defaults and checks the
 * header and each day. It then opens a deferred transaction, clears every default flag when
 * needed, and inserts or updates the row. It confirms that a row was hit, writes the audit row and
 * commits. A listing reads each row by position in the same column order.
 */
#include "attendance/work_schedules.hpp"

#include <exception>
#include <vector>

#include "access/rbac.hpp"
#include "attendance/local_time.hpp"
#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "database/audit_log.hpp"
#include "database/column_reads.hpp"
#include "database/transaction_steps.hpp"
#include "platform/random.hpp"

namespace tavrel::attendance {

namespace {

using Payload = SaveWorkSchedulePayload;

constexpr std::string_view kDefaultScheduleType = "standard";
// 2640 minutes is 44 hours: despite its name, weekly_hours holds minutes, which is why
// is_valid_header bounds it by kMinutesPerWeek.
constexpr std::int32_t kDefaultWeeklyMinutes = 2640;
constexpr std::int32_t kDefaultGraceLateMinutes = 15;
constexpr std::int32_t kDefaultGraceEarlyLeaveMinutes = 5;
constexpr std::int32_t kWeekdayBreakMinutes = 60;
constexpr std::int32_t kWeekendBreakMinutes = 0;
// Parameters of a save: seven header values, then four per weekday, then the two flags.
constexpr int kFirstWeekdayParameter = 8;
// With seven header values at ?1 to ?7, Monday takes ?8 to ?11 and Sunday ?32 to ?35, so is_active
// lands on ?36 and is_default on ?37, matching the 37 columns.
constexpr int kColumnsPerWeekday = 4;

// One weekday of the payload: its four keys (also its column names), its members and its defaults.
struct WeekdayField {
  std::string_view start_key;
  std::string_view end_key;
  std::string_view break_key;
  std::string_view workday_key;
  std::optional<std::string> Payload::*start;
  std::optional<std::string> Payload::*end;
  std::optional<std::int32_t> Payload::*break_minutes;
  std::optional<bool> Payload::*is_workday;
  std::int32_t default_break;
  bool default_workday;
};

// The order of these entries fixes the column order, the parameter numbers, the decode order and
// ScheduleFields::days indexing. Reordering or inserting a day shifts all of them together.
// Saturday and Sunday default to non-workdays with no break, and the other five default to
// workdays with a 60-minute break.
const std::array<WeekdayField, 7> kWeekdays = {{
    {"monday_start", "monday_end", "monday_break_minutes", "monday_is_workday", &Payload::monday_start,
     &Payload::monday_end, &Payload::monday_break_minutes, &Payload::monday_is_workday, kWeekdayBreakMinutes, true},
    {"tuesday_start", "tuesday_end", "tuesday_break_minutes", "tuesday_is_workday", &Payload::tuesday_start,
     &Payload::tuesday_end, &Payload::tuesday_break_minutes, &Payload::tuesday_is_workday, kWeekdayBreakMinutes,
     true},
    {"wednesday_start", "wednesday_end", "wednesday_break_minutes", "wednesday_is_workday",
     &Payload::wednesday_start, &Payload::wednesday_end, &Payload::wednesday_break_minutes,
     &Payload::wednesday_is_workday, kWeekdayBreakMinutes, true},
    {"thursday_start", "thursday_end", "thursday_break_minutes", "thursday_is_workday", &Payload::thursday_start,
     &Payload::thursday_end, &Payload::thursday_break_minutes, &Payload::thursday_is_workday, kWeekdayBreakMinutes,
     true},
    {"friday_start", "friday_end", "friday_break_minutes", "friday_is_workday", &Payload::friday_start,
     &Payload::friday_end, &Payload::friday_break_minutes, &Payload::friday_is_workday, kWeekdayBreakMinutes, true},
    {"saturday_start", "saturday_end", "saturday_break_minutes", "saturday_is_workday", &Payload::saturday_start,
     &Payload::saturday_end, &Payload::saturday_break_minutes, &Payload::saturday_is_workday, kWeekendBreakMinutes,
     false},
    {"sunday_start", "sunday_end", "sunday_break_minutes", "sunday_is_workday", &Payload::sunday_start,
     &Payload::sunday_end, &Payload::sunday_break_minutes, &Payload::sunday_is_workday, kWeekendBreakMinutes,
     false},
}};

// The 37 columns a save writes, in table order, `id` first.
std::vector<std::string> stored_columns() {
  // Seven header columns, plus four for each of seven days, plus the two flags, gives 37.
  std::vector<std::string> columns = {"id", "name", "description", "schedule_type", "weekly_hours",
                                      "grace_period_late_minutes", "grace_period_early_leave_minutes"};
  for (const WeekdayField& day : kWeekdays) {
    columns.emplace_back(day.start_key);
    columns.emplace_back(day.end_key);
    columns.emplace_back(day.break_key);
    columns.emplace_back(day.workday_key);
  }
  columns.emplace_back("is_active");
  columns.emplace_back("is_default");
  return columns;
}

const std::string& insert_statement() {
  // Built once on first use, thanks to the function-local static. Parameter i+1 names column i,
  // giving "VALUES (?1, ?2, …, ?37)" with id at ?1, exactly the positions bind_schedule fills.
  static const std::string statement = [] {
    const auto columns = stored_columns();
    std::string names;
    std::string values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      names += (i == 0 ? "" : ", ") + columns[i];
      values += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
    }
    return "INSERT INTO work_schedules (" + names + ") VALUES (" + values + ")";
  }();
  return statement;
}

const std::string& update_statement() {
  static const std::string statement = [] {
    const auto columns = stored_columns();
    std::string assignments;
    // Starts at 1 so that id is not reassigned, but keeps the numbering i+1: name stays ?2, and id
    // stays ?1 for the WHERE clause. This lets the insert and the update share one binding.
    // created_at is left untouched, and updated_at is set by SQLite itself.
    for (std::size_t i = 1; i < columns.size(); ++i) {
      assignments += columns[i] + " = ?" + std::to_string(i + 1) + ", ";
    }
    return "UPDATE work_schedules SET " + assignments + "updated_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') " +
           "WHERE id = ?1";
  }();
  return statement;
}

const std::string& list_statement() {
  static const std::string statement = [] {
    std::string names;
    for (const std::string& column : stored_columns()) names += column + ", ";
    // Selects the 37 stored columns, then created_at and updated_at, which is the exact order
    // schedule_row reads. is_default DESC puts the default schedule first.
    return "SELECT " + names + "created_at, updated_at FROM work_schedules ORDER BY is_default DESC, name ASC";
  }();
  return statement;
}

// Both ends are inclusive, so zero is accepted.
bool within(std::int32_t value, std::int32_t high) { return value >= 0 && value <= high; }

bool is_valid_header(const ScheduleFields& schedule) {
  // The name only has to be non-blank after trimming. The stored name keeps its surrounding white
  // space, since with_defaults copies it as sent.
  return !core::trim_white_space(schedule.name).empty() && within(schedule.weekly_hours, kMinutesPerWeek) &&
         within(schedule.grace_period_late_minutes, kMinutesPerDay) &&
         within(schedule.grace_period_early_leave_minutes, kMinutesPerDay);
}

// Minutes after midnight of a 5- or 8-character time of day.
std::optional<int> day_minute(const std::optional<std::string>& text) {
  // An absent time gives no minute, which validate_schedule_day reports as an invalid start or end
  // time, on workdays only.
  if (!text) return std::nullopt;
  return parse_time_minutes(*text);
}

void bind_schedule(database::Statement& statement, const std::string& id, const ScheduleFields& schedule) {
  // The header values take ?1 to ?7 in stored_columns order, with the generated or supplied id
  // first.
  statement.bind_all(id, schedule.name, schedule.description, schedule.schedule_type, schedule.weekly_hours,
                     schedule.grace_period_late_minutes, schedule.grace_period_early_leave_minutes);
  int index = kFirstWeekdayParameter;
  for (const ScheduleDay& day : schedule.days) {
    statement.bind(index, day.start);
    statement.bind(index + 1, day.end);
    statement.bind(index + 2, day.break_minutes);
    statement.bind(index + 3, day.is_workday);
    index += kColumnsPerWeekday;
  }
  statement.bind(index, schedule.is_active);
  statement.bind(index + 1, schedule.is_default);
}

// One listed schedule, read by column position; throws when a column cannot be read.
Json schedule_row(const database::Statement& row) {
  Json item = Json::object();
  int column = 0;
  item["id"] = database::read_text(row, column++);
  item["name"] = database::read_text(row, column++);
  item["description"] = optional_json(database::read_optional_text(row, column++));
  item["schedule_type"] = database::read_text(row, column++);
  item["weekly_hours"] = database::read_int32(row, column++);
  item["grace_period_late_minutes"] = database::read_int32(row, column++);
  item["grace_period_early_leave_minutes"] = database::read_int32(row, column++);
  for (const WeekdayField& day : kWeekdays) {
    item[std::string(day.start_key)] = optional_json(database::read_optional_text(row, column++));
    item[std::string(day.end_key)] = optional_json(database::read_optional_text(row, column++));
    item[std::string(day.break_key)] = database::read_int32(row, column++);
    // The flags are stored as integers, and only the value 1 reads back as true.
    item[std::string(day.workday_key)] = database::read_int32(row, column++) == 1;
  }
  item["is_active"] = database::read_int32(row, column++) == 1;
  item["is_default"] = database::read_int32(row, column++) == 1;
  item["created_at"] = database::read_text(row, column++);
  item["updated_at"] = database::read_text(row, column++);
  return item;
}

}  // namespace

void SaveWorkSchedulePayload::describe(invoke::RecordFields<SaveWorkSchedulePayload>& f) {
  f("id", &Payload::id)("name", &Payload::name)("description", &Payload::description)(
      "schedule_type", &Payload::schedule_type)("weekly_hours", &Payload::weekly_hours)(
      "grace_period_late_minutes", &Payload::grace_period_late_minutes)("grace_period_early_leave_minutes",
                                                                         &Payload::grace_period_early_leave_minutes);
  // The weekday keys are registered from kWeekdays, so each payload key is spelled exactly like
  // its column.
  for (const WeekdayField& day : kWeekdays) {
    f(day.start_key, day.start)(day.end_key, day.end)(day.break_key, day.break_minutes)(day.workday_key,
                                                                                         day.is_workday);
  }
  f("is_active", &Payload::is_active)("is_default", &Payload::is_default);
}

// Only absent fields take a default; the start and end times have none. For example, a payload
// with just a name gets type "standard", 2640 weekly minutes, grace periods of 15 and 5, Monday to
// Friday as workdays with 60-minute breaks, and an inactive default flag. Such a payload is then
// refused, because Monday is a workday without a start time.
ScheduleFields with_defaults(const SaveWorkSchedulePayload& payload) {
  ScheduleFields schedule;
  schedule.id = payload.id;
  schedule.name = payload.name;
  schedule.description = payload.description;
  schedule.schedule_type = payload.schedule_type.value_or(std::string(kDefaultScheduleType));
  schedule.weekly_hours = payload.weekly_hours.value_or(kDefaultWeeklyMinutes);
  schedule.grace_period_late_minutes = payload.grace_period_late_minutes.value_or(kDefaultGraceLateMinutes);
  schedule.grace_period_early_leave_minutes =
      payload.grace_period_early_leave_minutes.value_or(kDefaultGraceEarlyLeaveMinutes);
  for (std::size_t i = 0; i < kWeekdays.size(); ++i) {
    const WeekdayField& field = kWeekdays[i];
    ScheduleDay& day = schedule.days[i];
    day.start = payload.*field.start;
    day.end = payload.*field.end;
    day.break_minutes = (payload.*field.break_minutes).value_or(field.default_break);
    day.is_workday = (payload.*field.is_workday).value_or(field.default_workday);
  }
  schedule.is_active = payload.is_active.value_or(true);
  schedule.is_default = payload.is_default.value_or(false);
  return schedule;
}

std::optional<std::string> validate_schedule_day(bool is_workday, const std::optional<std::string>& start,
                                                 const std::optional<std::string>& end, std::int32_t break_minutes) {
  // The break is bounded even on a non-workday, so an out-of-range weekend break still refuses the
  // whole save.
  if (!within(break_minutes, kMinutesPerDay)) return std::string(kInvalidBreak);
  // A non-workday's times are neither parsed nor required.
  if (!is_workday) return std::nullopt;
  const auto start_minute = day_minute(start);
  if (!start_minute) return std::string(kInvalidStartTime);
  const auto end_minute = day_minute(end);
  if (!end_minute) return std::string(kInvalidEndTime);
  // Equal times are refused too. For example, 22:00 to 06:00 gives end 360 ≤ start 1320, so it is
  // reported as crossing midnight.
  if (*end_minute <= *start_minute) return std::string(kScheduleCrossesMidnight);
  // The break may fill the whole span: 09:00 to 17:00 spans 480 minutes, so a 480-minute break
  // passes and 481 is refused.
  if (break_minutes > *end_minute - *start_minute) return std::string(kBreakLongerThanDay);
  return std::nullopt;
}

Result<std::string> save_work_schedule(const database::Database& database, std::string_view user_id,
                                       const SaveWorkSchedulePayload& payload) {
  // Permission is checked before any validation, so an unauthorised caller never learns whether
  // the payload was valid.
  if (auto allowed = access::check_command_permission(database, user_id, "attendance.manage"); !allowed) {
    return fail(std::move(allowed).error());
  }
  // Checked as it will be stored: a day whose flag or break is left out is checked with its default.
  const ScheduleFields schedule = with_defaults(payload);
  if (!is_valid_header(schedule)) return fail(std::string(kInvalidSchedule));
  for (const ScheduleDay& day : schedule.days) {
    if (auto refused = validate_schedule_day(day.is_workday, day.start, day.end, day.break_minutes)) {
      return fail(std::move(*refused));
    }
  }

  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;

  // Only an absent id means creation; an id that is present, even an empty one, leads to an
  // update.
  const bool creating = !schedule.id.has_value();
  const std::string id = creating ? platform::new_uuid_v4() : *schedule.id;
  std::optional<database::Transaction> transaction;
  // From here on, every early return leaves before commit_transaction, so none of these writes is
  // committed.
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kOperationFailed));
  // Clearing every flag before the write, not after, means that this schedule's own is_default = 1
  // survives. After commit it is then the only default.
  if (schedule.is_default) {
    try {
      c.prepare("UPDATE work_schedules SET is_default = 0").run();
    } catch (const database::SqliteError&) {
      return fail(std::string(kOperationFailed));
    }
  }
  try {
    auto write = c.prepare(creating ? insert_statement() : update_statement());
    bind_schedule(write, id, schedule);
    write.run();
  } catch (const database::SqliteError& error) {
    // Unlike the other failures, this message carries the SQLite error text.
    return fail(std::string(creating ? "Erreur création horaire: " : "Erreur mise à jour horaire: ") +
                error.what());
  }
  // An update that names no schedule would otherwise commit the cleared default flags alone.
  if (!creating && c.changes() == 0) return fail(std::string(kOperationFailed));
  // The audit row belongs to the save: without it nothing is kept, so that a retry saves once.
  if (auto audited =
          database::write_audit_log(c, user_id, creating ? "CREATE" : "UPDATE", "attendance", "work_schedule", id,
                                    "Enregistrement du planning " + schedule.name, "{}");
      !audited) {
    return fail(std::move(audited).error());
  }
  // Answers the new UUID on creation, or the supplied id on update.
  if (!database::commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  return id;
}

Result<Json> list_work_schedules(const database::Database& database, std::string_view user_id) {
  if (auto allowed = access::check_command_permission(database, user_id, "attendance.view"); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;

  std::optional<database::Statement> rows;
  try {
    // Both a failed prepare and a failed step give the same request failure.
    rows.emplace(c.prepare(list_statement()));
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  Json schedules = Json::array();
  try {
    // Rows arrive in list_statement order, and each is turned into an object by schedule_row
    // before being appended.
    database::for_each_readable_row(*rows, schedule_row,
                                    [&schedules](Json schedule) { schedules.push_back(std::move(schedule)); });
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));  // a failed step: never a shorter list
  }
  return schedules;
}

}  // namespace tavrel::attendance
