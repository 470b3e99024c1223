// The attendance engine and schedule resolution: through punches and the day board, and directly
// on a connection for stored rules that no command writes yet.

#include <optional>
#include <string>
#include <vector>

#include "attendance/attendance_engine.hpp"
#include "attendance/attendance_test_support.hpp"
#include "attendance/local_time.hpp"
#include "attendance/schedule_resolution.hpp"

namespace tavrel {
namespace {

using attendance_testing::AttendanceCommandsFixture;

// Adds direct-SQL helpers to the command fixture. Tests can store schedules and assignments that
// no command writes, then run the engine or the resolver on a fresh connection and read a summary
// row back whole.
class AttendanceEngine : public AttendanceCommandsFixture {
 protected:
  // A schedule with every weekday set to the same rule.
  void add_schedule(const std::string& id, const std::string& start, const std::string& end, int break_minutes,
                    bool active = true) {
    // The column list and the values list grow in step, one group of four per weekday, so the nth
    // column always meets the nth value. is_default is fixed at 0, so these schedules are reached
    // only through an assignment.
    std::string sql = "INSERT INTO work_schedules (id, name, is_active, is_default";
    std::string values = "VALUES ('" + id + "', 'Planning " + id + "', " + (active ? "1" : "0") + ", 0";
    for (const char* day : {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"}) {
      sql += std::string(", ") + day + "_start, " + day + "_end, " + day + "_break_minutes, " + day + "_is_workday";
      // Every day, Sunday included, gets the same start, end and break and is marked a workday. A
      // start after the end, as in the night schedule, is stored as given.
      values += ", '" + start + "', '" + end + "', " + std::to_string(break_minutes) + ", 1";
    }
    exec(sql + ") " + values + ")");
  }
  void assign(const std::string& employee, const std::string& schedule, const std::string& from,
              const std::string& to = "") {
    // The static counter outlives each test, so generated ids go as-1, as-2 and on through the
    // whole run and never collide within one database.
    static int count = 0;
    // An empty to writes a NULL end_date, which makes an open-ended assignment such as the year
    // schedule below.
    exec("INSERT INTO employee_schedules (id, employee_id, schedule_id, start_date, end_date) VALUES ('as-" +
         std::to_string(++count) + "', '" + employee + "', '" + schedule + "', '" + from + "', " +
         (to.empty() ? std::string("NULL") : "'" + to + "'") + ")");
  }
  Status recompute(const std::string& employee, const std::string& date) {
    // Each call opens its own connection through the harness, so the engine sees the rows that the
    // earlier exec calls stored.
    auto connection = harness_.connect();
    return attendance::recompute_daily_summary(connection.connection, employee, date, std::nullopt);
  }
  Result<std::optional<attendance::DaySchedule>> resolve(const std::string& employee, const std::string& date) {
    auto connection = harness_.connect();
    return attendance::resolve_employee_schedule(connection.connection, employee, date);
  }
  std::string summary(const std::string& employee, const std::string& date) {
    // Columns are joined with '|' and nulls shown as '-' so a whole row compares as one string.
    // The order is id, schedule, first in, last out, expected, worked, break, late, early,
    // overtime, absence, status, lock flag, lock reason, updated_at, and the find() patterns below
    // follow it.
    return one("SELECT id || '|' || coalesce(schedule_id, '-') || '|' || coalesce(first_check_in, '-') || '|' || "
               "coalesce(last_check_out, '-') || '|' || expected_minutes || '|' || worked_minutes || '|' || "
               "break_minutes || '|' || late_minutes || '|' || early_departure_minutes || '|' || overtime_minutes "
               "|| '|' || absence_minutes || '|' || status || '|' || is_manually_locked || '|' || "
               "coalesce(lock_reason, '-') || '|' || updated_at FROM attendance_daily_summaries WHERE employee_id = '" +
               employee + "' AND date_key = '" + date + "'");
  }
};

TEST_F(AttendanceEngine, PunchesBecomeTheDaysMinutesAndStatus) {
  struct Case {
    std::string date;
    std::vector<std::pair<std::string, std::string>> punches;  // type, time
    int expected, worked, late, early, overtime, absence;
    std::string status;
  };
  const std::string in = "CHECK_IN";
  const std::string out = "CHECK_OUT";
  // The seeded Monday runs 08:30 to 17:30 with 480 expected and a 60-minute break. Case one, 08:50
  // to 17:30, spans 520, less the 60 gives 460, and it is 20 late. 08:45 gives 0 late, but 08:46
  // gives 16, counted from 08:30 rather than from the end of the grace. A four-punch day keeps all
  // 540 with 60 overtime. A second IN, as at 08:00 then 09:00, does not restart the span, so 08:00
  // to 12:00 gives 240.
  const std::vector<Case> cases = {
      {"2025-06-16", {{in, "08:50"}, {out, "17:30"}}, 480, 460, 20, 0, 0, 0, "LATE"},
      {"2025-06-16", {{in, "08:00"}, {out, "12:00"}, {in, "13:00"}, {out, "18:00"}}, 480, 540, 0, 0, 60, 0, "PRESENT"},
      {"2025-06-16", {{in, "08:30"}, {out, "12:30"}}, 480, 240, 0, 300, 0, 240, "HALF_DAY"},
      {"2025-06-22", {{in, "09:00"}, {out, "12:00"}}, 0, 180, 0, 0, 180, 0, "PRESENT"},
      {"2025-06-16", {{in, "08:30"}, {out, "17:30"}}, 480, 480, 0, 0, 0, 0, "PRESENT"},
      {"2025-06-16", {{in, "08:45"}, {out, "17:30"}}, 480, 465, 0, 0, 0, 0, "PRESENT"},
      {"2025-06-16", {{in, "08:46"}, {out, "17:30"}}, 480, 464, 16, 0, 0, 0, "LATE"},
      {"2025-06-16", {{in, "08:30"}, {out, "10:00"}}, 480, 90, 0, 450, 0, 390, "PRESENT"},
      {"2025-06-16", {{in, "08:30"}}, 480, 0, 0, 0, 0, 0, "PRESENT"},
      {"2025-06-16", {{out, "17:30"}}, 480, 0, 0, 0, 0, 480, "PRESENT"},
      {"2025-06-16", {{in, "08:00"}, {in, "09:00"}, {out, "12:00"}}, 480, 240, 0, 330, 0, 240, "HALF_DAY"},
      // Punches pair in the order of their instants, whatever order they were entered in.
      {"2025-06-16", {{in, "10:00"}, {out, "09:00"}, {out, "11:00"}}, 480, 60, 90, 390, 0, 420, "LATE"},
      {"2025-06-16", {{"MANUAL_IN", "08:30:59"}, {"MANUAL_OUT", "17:30:00"}}, 480, 480, 0, 0, 0, 0, "PRESENT"},
      {"2025-06-21", {{in, "08:30"}, {out, "12:30"}}, 240, 240, 0, 0, 0, 0, "PRESENT"},
      {"2025-06-16", {{in, "08:30"}, {out, "16:31"}}, 480, 421, 0, 59, 0, 59, "HALF_DAY"},
  };
  int number = 0;
  for (const Case& c : cases) {
    ++number;
    // Each case gets its own employee, so its punches and summary never mix with another case's.
    const std::string employee = add_employee("E-" + std::to_string(number), "Prenom", "Nom" + std::to_string(number));
    SCOPED_TRACE("case " + std::to_string(number));
    // Each punch goes through the command path, which also rewrites the day's summary that day_row
    // then reads from the board.
    for (const auto& [type, time] : c.punches) ASSERT_TRUE(punch(employee, type, c.date, time).contains("ok"));
    const Json row = day_row(c.date, employee);
    EXPECT_EQ(row["expected_minutes"], c.expected);
    EXPECT_EQ(row["worked_minutes"], c.worked);
    EXPECT_EQ(row["late_minutes"], c.late);
    EXPECT_EQ(row["early_departure_minutes"], c.early);
    EXPECT_EQ(row["overtime_minutes"], c.overtime);
    EXPECT_EQ(row["absence_minutes"], c.absence);
    EXPECT_EQ(row["status"], c.status);
    EXPECT_EQ(row["schedule_name"], "Horaire Standard Marocain (44h)");
    // The first check-in is the first punch's time only when that punch is an IN kind, so the lone
    // CHECK_OUT case expects null.
    EXPECT_EQ(row["first_check_in"], c.punches.front().first.find("IN") != std::string::npos
                                         ? Json(c.punches.front().second)
                                         : Json(nullptr));
  }
}

TEST_F(AttendanceEngine, DaysWithoutPunchesLeaveAndMissingSchedules) {
  const std::string absent = add_employee("A-1", "Aya", "Absente");
  const std::string on_leave = add_employee("A-2", "Leila", "Conge");
  const std::string punched = add_employee("A-3", "Rachid", "Present");
  // Only a type with impacts_attendance = 1 turns a day into leave: the absent employee's approved
  // N leave and pending T leave still leave the day ABSENT with 480 absence minutes.
  exec("INSERT INTO leave_types (id, code, name_fr, name_ar, impacts_attendance) VALUES ('lt-t', 'T', 'T', 'T', 1)");
  exec("INSERT INTO leave_types (id, code, name_fr, name_ar, impacts_attendance) VALUES ('lt-n', 'N', 'N', 'N', 0)");
  for (const auto& [employee, type, status] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {on_leave, "lt-t", "APPROVED"}, {punched, "lt-t", "APPROVED"}, {absent, "lt-t", "PENDING"},
           {absent, "lt-n", "APPROVED"}}) {
    exec("INSERT INTO leave_requests (id, employee_id, leave_type_id, start_date, end_date, requested_minutes, status) "
         "VALUES (lower(hex(randomblob(8))), '" + employee + "', '" + type + "', '2025-06-16', '2025-06-17', 960, '" +
         status + "')");
  }
  // An approved leave does not hide a punch, so this employee shows PRESENT.
  ASSERT_TRUE(punch(punched, "CHECK_IN", "2025-06-16", "08:30").contains("ok"));
  EXPECT_EQ(day_row("2025-06-16", absent)["status"], "ABSENT");
  EXPECT_EQ(day_row("2025-06-16", absent)["absence_minutes"], 480);
  EXPECT_EQ(day_row("2025-06-16", on_leave)["status"], "ON_LEAVE");
  EXPECT_EQ(day_row("2025-06-16", on_leave)["absence_minutes"], 0);
  EXPECT_EQ(day_row("2025-06-16", on_leave)["expected_minutes"], 480);
  EXPECT_EQ(day_row("2025-06-16", punched)["status"], "PRESENT");
  // A rest day stays a rest day under leave; its break is the rule's (0 on Sunday).
  EXPECT_EQ(day_row("2025-06-22", on_leave)["status"], "REST_DAY");
  // This summary row exists only because the day_row calls above opened the board for that date,
  // which fills a row for each employee.
  EXPECT_EQ(one("SELECT break_minutes FROM attendance_daily_summaries WHERE employee_id = '" + absent +
                "' AND date_key = '2025-06-16'"),
            "60");

  // Without any schedule the day is a workday that expects nothing.
  exec("UPDATE work_schedules SET is_active = 0");
  const std::string free = add_employee("A-4", "Sans", "Planning");
  ASSERT_TRUE(punch(free, "CHECK_IN", "2025-06-18", "09:00").contains("ok"));
  ASSERT_TRUE(punch(free, "CHECK_OUT", "2025-06-18", "17:00").contains("ok"));
  const Json row = day_row("2025-06-18", free);
  EXPECT_EQ(row["status"], "PRESENT");
  EXPECT_EQ(row["worked_minutes"], 480);
  // With nothing expected, all 480 worked minutes count as overtime and no schedule name is shown.
  EXPECT_EQ(row["overtime_minutes"], 480);
  EXPECT_EQ(row["schedule_name"], nullptr);
  EXPECT_EQ(day_row("2025-06-18", absent)["status"], "ABSENT");
  // The leave rows cover only the 16th and 17th, so the 18th is ABSENT but, expecting 0, owes 0
  // absence minutes.
  EXPECT_EQ(day_row("2025-06-18", absent)["absence_minutes"], 0);
}

TEST_F(AttendanceEngine, StoredRulesDecideBeforeAnythingIsWritten) {
  const std::string employee = add_employee("S-1", "Nuit", "Equipe");
  ASSERT_TRUE(punch(employee, "CHECK_IN", "2025-06-16", "08:30").contains("ok"));
  const std::string before = summary(employee, "2025-06-16");

  // A schedule crossing midnight is refused: the punch is not kept and the old summary stays.
  add_schedule("night", "22:00", "06:00", 0);
  // The night assignment starts before the 16th and has no end, so it covers the check-out's date,
  // and the punch is refused before its event is stored.
  assign(employee, "night", "2025-06-01");
  EXPECT_EQ(punch(employee, "CHECK_OUT", "2025-06-16", "17:30"),
            Json({{"err", "Planning traversant minuit non pris en charge."}}));
  // Only the earlier CHECK_IN is in the table.
  EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_events WHERE employee_id = '" + employee + "'"), "1");
  EXPECT_EQ(summary(employee, "2025-06-16"), before);
  // A start equal to its end is refused with the same message. The flat assignment's later start
  // makes it the one that covers the 16th.
  add_schedule("flat", "09:00", "09:00", 0);
  assign(employee, "flat", "2025-06-10");
  EXPECT_EQ(recompute(employee, "2025-06-16").error(), "Planning traversant minuit non pris en charge.");

  // A locked summary stays byte for byte, and punches on its day are still stored.
  const std::string locked = add_employee("S-2", "Ver", "Rouille");
  ASSERT_TRUE(punch(locked, "CHECK_IN", "2025-06-16", "08:30").contains("ok"));
  // Sets the lock and changes fields that a recompute would rewrite, so any rewrite would show in
  // the comparison.
  exec("UPDATE attendance_daily_summaries SET is_manually_locked = 1, lock_reason = 'corrigé', worked_minutes = 7, "
       "updated_at = '2025-01-01T00:00:00Z' WHERE employee_id = '" + locked + "'");
  const std::string frozen = summary(locked, "2025-06-16");
  ASSERT_TRUE(punch(locked, "CHECK_OUT", "2025-06-16", "17:30").contains("ok"));
  // Recomputing a locked day answers ok but leaves its row untouched.
  EXPECT_TRUE(recompute(locked, "2025-06-16").ok());
  EXPECT_EQ(summary(locked, "2025-06-16"), frozen);
  EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_events WHERE employee_id = '" + locked + "'"), "2");

  // Types are read upper-cased; an unreadable time counts as minute 0 and gives no lateness.
  const std::string lower = add_employee("S-3", "Petite", "Casse");
  // Written straight to the table to get past the command's type check, which refuses lower-case
  // types as the events tests show.
  exec("INSERT INTO attendance_events (id, employee_id, event_type, timestamp_utc, date_key, time_key) VALUES "
       "('ev-1', '" + lower + "', 'check_in', '2025-06-16T07:30:00Z', '2025-06-16', '08:30'), "
       "('ev-2', '" + lower + "', 'check_out', '2025-06-16T16:30:00Z', '2025-06-16', '17:30'), "
       "('ev-3', '" + lower + "', 'BREAK_START', '2025-06-16T11:00:00Z', '2025-06-16', '12:00')");
  ASSERT_TRUE(recompute(lower, "2025-06-16").ok());
  const std::string first = summary(lower, "2025-06-16");
  // Every OUT closes the span: IN 10:00, then OUT 09:00 (before it), then OUT 11:00 adds nothing.
  const std::string closed = add_employee("S-5", "Horloge", "Decalee");
  // The timestamps put the IN first by instant, but its time_key 10:00 lies after the first OUT's
  // 09:00.
  exec("INSERT INTO attendance_events (id, employee_id, event_type, timestamp_utc, date_key, time_key) VALUES "
       "('ev-4', '" + closed + "', 'CHECK_IN', '2025-06-16T09:00:00Z', '2025-06-16', '10:00'), "
       "('ev-5', '" + closed + "', 'CHECK_OUT', '2025-06-16T09:10:00Z', '2025-06-16', '09:00'), "
       "('ev-6', '" + closed + "', 'CHECK_OUT', '2025-06-16T09:20:00Z', '2025-06-16', '11:00')");
  ASSERT_TRUE(recompute(closed, "2025-06-16").ok());
  // Worked is 0. Late 90 and early 390 come from the first IN 10:00 and the last OUT 11:00
  // measured against 08:30 to 17:30, and the full 480 counts as absence.
  EXPECT_NE(summary(closed, "2025-06-16").find("|10:00|11:00|480|0|60|90|390|0|480|LATE|"), std::string::npos)
      << summary(closed, "2025-06-16");
  // Three rows (one of another type): no break deduction.
  EXPECT_NE(first.find("|08:30|17:30|480|540|60|0|0|60|0|PRESENT|0|-|"), std::string::npos) << first;
  ASSERT_TRUE(recompute(lower, "2025-06-16").ok());
  // A second recompute of the same events gives the same leading part of the row; only the first
  // 36 characters are compared, so the later columns are left out of this check.
  EXPECT_EQ(summary(lower, "2025-06-16").substr(0, 36), first.substr(0, 36));

  // A workday whose start is missing expects nothing and measures no lateness.
  const std::string open_start = add_employee("S-4", "Sans", "Debut");
  // Only monday_start is given, and it is NULL; every other column takes the table's defaults.
  exec("INSERT INTO work_schedules (id, name, monday_start) VALUES ('nostart', 'Sans début', NULL)");
  assign(open_start, "nostart", "2025-01-01");
  ASSERT_TRUE(punch(open_start, "CHECK_IN", "2025-06-16", "11:00").contains("ok"));
  ASSERT_TRUE(punch(open_start, "CHECK_OUT", "2025-06-16", "12:00").contains("ok"));
  // The 11:00 to 12:00 hour shows 0 worked and 60 in the break column, with expected, late and
  // overtime all 0.
  EXPECT_NE(summary(open_start, "2025-06-16").find("|11:00|12:00|0|0|60|0|0|0|0|PRESENT|"), std::string::npos);

  // 2025 is no leap year, so the 29th of February is refused with the format message even though
  // the text has the YYYY-MM-DD shape.
  EXPECT_EQ(recompute(employee, "2025-02-29").error(), "Format de date invalide (attendu: YYYY-MM-DD)");
}

TEST_F(AttendanceEngine, ResolutionPicksTheLatestCoveringAssignmentThenTheDefault) {
  const std::string employee = add_employee("R-1", "Res", "Olution");
  add_schedule("year", "09:00", "18:00", 60);
  // The March schedule is stored inactive yet still resolves for its dates, so an assigned
  // schedule is used whatever its is_active flag.
  add_schedule("march", "07:00", "15:00", 30, /*active=*/false);
  assign(employee, "year", "2025-01-01");
  // The end date is inclusive: 2025-03-31 still resolves to march, and 2025-04-01 falls back to
  // the open year assignment.
  assign(employee, "march", "2025-03-01", "2025-03-31");
  struct Case {
    std::string date, schedule;
  };
  // 2024-12-31 lies before the first assignment starts, so the seeded default answers there.
  for (const Case& c : std::vector<Case>{{"2025-03-15", "march"},
                                         {"2025-03-31", "march"},
                                         {"2025-04-01", "year"},
                                         {"2024-12-31", "sched_morocco_std_44h"}}) {
    SCOPED_TRACE(c.date);
    auto resolved = resolve(employee, c.date);
    ASSERT_TRUE(resolved.ok());
    ASSERT_TRUE(resolved.value().has_value());
    EXPECT_EQ(resolved.value()->schedule_id, c.schedule);
  }

  // The seeded Sunday and a leap-day Thursday.
  auto sunday = resolve("nobody", "2025-03-16");
  ASSERT_TRUE(sunday.ok() && sunday.value().has_value());
  EXPECT_EQ(sunday.value()->start, std::nullopt);
  EXPECT_EQ(sunday.value()->end, std::nullopt);
  EXPECT_EQ(sunday.value()->break_minutes, 0);
  EXPECT_EQ(sunday.value()->grace_period_late_minutes, 15);
  EXPECT_EQ(sunday.value()->grace_period_early_leave_minutes, 5);
  EXPECT_FALSE(sunday.value()->is_workday);
  // A workday flag of 2 is read as not a workday, while the end time is still returned.
  exec("UPDATE work_schedules SET thursday_end = '16:00', thursday_is_workday = 2 WHERE id = 'sched_morocco_std_44h'");
  auto thursday = resolve("nobody", "2024-02-29");
  ASSERT_TRUE(thursday.ok() && thursday.value().has_value());
  EXPECT_EQ(thursday.value()->end, "16:00");
  EXPECT_FALSE(thursday.value()->is_workday);

  // An impossible day, an unpadded month and the empty string all fail the date check.
  for (const char* key : {"2025-02-29", "2025-2-01", ""}) {
    EXPECT_EQ(resolve(employee, key).error(), "Format de date invalide (attendu: YYYY-MM-DD)");
  }
  // A NULL break on the seeded Monday makes resolution fail with the generic message instead of
  // reading as 0.
  exec("UPDATE work_schedules SET monday_break_minutes = NULL WHERE id = 'sched_morocco_std_44h'");
  EXPECT_EQ(resolve("nobody", "2025-06-16").error(), "Impossible de terminer cette opération.");
  // An inactive default is no default.
  exec("UPDATE work_schedules SET is_active = 0 WHERE id = 'sched_morocco_std_44h'");
  auto none = resolve("nobody", "2025-06-17");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().has_value());
}

// Only HH:MM and HH:MM:SS with two digits per field parse. Seconds are dropped, so 08:30:45 gives
// 8×60+30 = 510. Hours must stay under 24, and minutes and seconds under 60.
TEST(AttendanceLocalTime, TimeTextsGiveMinutesOnlyInTheirTwoForms) {
  struct Case {
    const char* text;
    std::optional<int> minutes;
  };
  for (const Case& c : std::vector<Case>{{"08:30", 510},
                                         {"08:30:45", 510},
                                         {"08:29:59", 509},
                                         {"00:00", 0},
                                         {"23:59:59", 1439},
                                         {"8:30", std::nullopt},
                                         {"08:30:4", std::nullopt},
                                         {"24:00", std::nullopt},
                                         {"12:60", std::nullopt},
                                         {"12:30:60", std::nullopt},
                                         {"12-30", std::nullopt},
                                         {" 8:30", std::nullopt},
                                         {"", std::nullopt}}) {
    EXPECT_EQ(attendance::parse_time_minutes(c.text), c.minutes) << c.text;
  }
}

}  // namespace
}  // namespace tavrel
