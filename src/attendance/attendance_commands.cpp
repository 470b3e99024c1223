// Commands of time and attendance: decoding of their arguments and the calls into the services.

#include "attendance/attendance_commands.hpp"

#include "attendance/attendance_events.hpp"
#include "attendance/attendance_views.hpp"
#include "attendance/biometric_import.hpp"
#include "attendance/overtime.hpp"
#include "attendance/schedule_assignment.hpp"
#include "attendance/summary_correction.hpp"
#include "attendance/work_schedules.hpp"
#include "invoke/command_table.hpp"

namespace tavrel::attendance {

namespace {

// Arguments of record_attendance_event, decoded from the "payload" argument; the key names given
// in describe are the JSON keys the caller must send.
struct RecordAttendanceEventPayload {
  std::string employee_id;
  std::string event_type;
  std::string date_key;
  std::string time_key;
  std::optional<std::string> source;
  std::optional<std::string> notes;

  static constexpr std::string_view kRecordName = "RecordAttendanceEventPayload";
  // Each chained call pairs a JSON key with the member it fills; the std::optional members are
  // source and notes.
  static void describe(invoke::RecordFields<RecordAttendanceEventPayload>& fields) {
    fields("employee_id", &RecordAttendanceEventPayload::employee_id)(
        "event_type", &RecordAttendanceEventPayload::event_type)("date_key", &RecordAttendanceEventPayload::date_key)(
        "time_key", &RecordAttendanceEventPayload::time_key)("source", &RecordAttendanceEventPayload::source)(
        "notes", &RecordAttendanceEventPayload::notes);
  }
};

}  // namespace

// Records of the overtime and clock import commands.
namespace {

// One clock row: an object with the four keys, or an array of the four texts in this order.
struct BiometricImportRow {
  // The four texts are taken as sent; checking their form is left to import_biometric_events.
  std::string matricule;
  std::string date;
  std::string time;
  std::string event_type;

  static constexpr std::string_view kRecordName = "BiometricImportRow";
  // Of the three records here, only this one sets the duplicate-key refusal, so a clock row
  // repeating a key is refused by the decoder.
  static constexpr bool kRefuseDuplicateKeys = true;
  static void describe(invoke::RecordFields<BiometricImportRow>& fields) {
    // The order of these calls is the order of the texts in a row's array form.
    fields("matricule", &BiometricImportRow::matricule)("date", &BiometricImportRow::date)(
        "time", &BiometricImportRow::time)("event_type", &BiometricImportRow::event_type);
  }
};

// Arguments of save_overtime, decoded from "input"; the keys are camelCase as written here, unlike
// the snake_case keys of the punch payload.
struct OvertimeInputRecord {
  std::optional<std::string> id;
  std::string employeeId;
  std::string date;
  // Decoded as a 64-bit integer and passed to OvertimeInput unchanged.
  std::int64_t minutes = 0;
  std::string reason;
  std::string status;

  static constexpr std::string_view kRecordName = "Input";
  static void describe(invoke::RecordFields<OvertimeInputRecord>& fields) {
    // id is optional here; whether an absent id means a new record is decided by save_overtime.
    fields("id", &OvertimeInputRecord::id)("employeeId", &OvertimeInputRecord::employeeId)(
        "date", &OvertimeInputRecord::date)("minutes", &OvertimeInputRecord::minutes)(
        "reason", &OvertimeInputRecord::reason)("status", &OvertimeInputRecord::status);
  }
};

}  // namespace

// Registers twelve synchronous commands; each params list is decoded in order and handed to the
// lambda's parameters in the same order, starting with the database.
void register_attendance_commands(invoke::CommandTable& table) {
  using namespace invoke;
  // invoke::database() supplies the Database rather than reading an argument, so the lambda's
  // first parameter is that Database.
  table.add_sync("record_attendance_event",
                 params(invoke::database(), text("userId"), record<RecordAttendanceEventPayload>("payload")),
                 [](database::Database& database, std::string user_id, RecordAttendanceEventPayload payload) {
                   // The braces fill PunchInput in order, so these six values must stay in the
                   // order PunchInput takes them.
                   const PunchInput punch{std::move(payload.employee_id), std::move(payload.event_type),
                                          std::move(payload.date_key),    std::move(payload.time_key),
                                          std::move(payload.source),      std::move(payload.notes)};
                   // The punch is built as a const local and passed on together with the caller's
                   // user id; the service's result is the command's result.
                   return record_attendance_event(database, user_id, punch);
                 });
  table.add_sync("list_employee_attendance_events",
                 params(invoke::database(), text("userId"), text("employeeId"), text("dateKey")),
                 [](database::Database& database, std::string user_id, std::string employee_id, std::string date_key) {
                   // Lists one employee's events for one date key; the service receives the user
                   // id, so it can apply its own rules for that user.
                   return list_employee_attendance_events(database, user_id, employee_id, date_key);
                 });
  // The three filters are optional; an absent one reaches the service as an empty optional.
  table.add_sync("get_daily_attendance",
                 params(invoke::database(), text("userId"), text("dateKey"), optional_text("departmentId"),
                        optional_text("status"), optional_text("query")),
                 [](database::Database& database, std::string user_id, std::string date_key,
                    std::optional<std::string> department_id, std::optional<std::string> status,
                    std::optional<std::string> query) {
                   // The filters go on as one braced value, in the order department, status,
                   // query.
                   return get_daily_attendance(database, user_id, date_key,
                                               {std::move(department_id), std::move(status), std::move(query)});
                 });
  // Year and month are decoded as 32-bit integers; their ranges are not checked here.
  table.add_sync(
      "get_employee_monthly_attendance",
      params(invoke::database(), text("userId"), text("employeeId"), integer32("year"), integer32("month")),
      [](database::Database& database, std::string user_id, std::string employee_id, std::int32_t year,
         std::int32_t month) { return get_employee_monthly_attendance(database, user_id, employee_id, year, month); });

  // Overtime records and the clock import.
  table.add_sync("save_overtime", params(invoke::database(), text("userId"), record<OvertimeInputRecord>("input")),
                 [](database::Database& database, std::string user_id, OvertimeInputRecord input) {
                   // The texts are moved and minutes copied into OvertimeInput in its order: id,
                   // employee, date, minutes, reason, status.
                   const OvertimeInput overtime{std::move(input.id),     std::move(input.employeeId),
                                                std::move(input.date),   input.minutes,
                                                std::move(input.reason), std::move(input.status)};
                   return save_overtime(database, user_id, overtime);
                 });
  // month is taken as text here; departmentId is an optional filter.
  table.add_sync(
      "list_overtime", params(invoke::database(), text("userId"), text("month"), optional_text("departmentId")),
      [](database::Database& database, std::string user_id, std::string month,
         std::optional<std::string> department_id) { return list_overtime(database, user_id, month, department_id); });
  // Only the path text is decoded here; the file itself is opened and read by
  // read_biometric_import_file.
  table.add_sync("read_biometric_import_file", params(invoke::database(), text("userId"), text("path")),
                 [](database::Database& database, std::string user_id, std::string path) {
                   return read_biometric_import_file(database, user_id, path);
                 });
  // The explicit Result<Json> return type is needed because the lambda returns both a failure and
  // a Json value.
  table.add_sync("import_biometric_events",
                 params(invoke::database(), text("userId"), record_list<BiometricImportRow>("rows")),
                 [](database::Database& database, std::string user_id,
                    std::vector<BiometricImportRow> rows) -> Result<Json> {
                   // Each decoded row becomes one ClockRow in the same order; reserve makes room
                   // for all of them at once.
                   std::vector<ClockRow> clock_rows;
                   clock_rows.reserve(rows.size());
                   for (BiometricImportRow& row : rows) {
                     clock_rows.push_back(ClockRow{std::move(row.matricule), std::move(row.date),
                                                   std::move(row.time), std::move(row.event_type)});
                   }
                   auto imported = import_biometric_events(database, user_id, clock_rows);
                   // The import's error is passed on unchanged; only a success is turned into JSON
                   // by clock_import_result_json.
                   if (!imported) return fail(std::move(imported).error());
                   return clock_import_result_json(imported.value());
                 });
  // Correction of a summary, work schedules and their assignment.
  table.add_sync("update_attendance_summary",
                 params(invoke::database(), text("userId"), text("summaryId"), integer32("workedMinutes"),
                        integer32("lateMinutes"), integer32("overtimeMinutes"), integer32("absenceMinutes"),
                        text("status"), text("lockReason")),
                 [](database::Database& database, std::string user_id, std::string summary_id, std::int32_t worked,
                    std::int32_t late, std::int32_t overtime, std::int32_t absence, std::string status,
                    std::string lock_reason) {
                   // SummaryCorrection is filled positionally: summary id, worked, late, overtime,
                   // absence, status, lock reason, the same order as the decoded arguments.
                   const SummaryCorrection correction{std::move(summary_id), worked,           late, overtime,
                                                      absence,               std::move(status), std::move(lock_reason)};
                   return update_attendance_summary(database, user_id, correction);
                 });
  // SaveWorkSchedulePayload and AssignEmployeeSchedulePayload are decoded through the same record
  // mechanism as the records above.
  table.add_sync("save_work_schedule",
                 params(invoke::database(), text("userId"), record<SaveWorkSchedulePayload>("payload")),
                 [](database::Database& database, std::string user_id, SaveWorkSchedulePayload payload) {
                   return save_work_schedule(database, user_id, payload);
                 });
  // Takes no argument besides the user id.
  table.add_sync(
      "list_work_schedules", params(invoke::database(), text("userId")),
      [](database::Database& database, std::string user_id) { return list_work_schedules(database, user_id); });
  table.add_sync("assign_employee_schedule",
                 params(invoke::database(), text("userId"), record<AssignEmployeeSchedulePayload>("payload")),
                 [](database::Database& database, std::string user_id, AssignEmployeeSchedulePayload payload) {
                   return assign_employee_schedule(database, user_id, payload);
                 });
}

}  // namespace tavrel::attendance
