// The day board and one employee's month, through the invoke path.

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "attendance/attendance_test_support.hpp"
#include "support/database_full.hpp"
#include "support/sqlite_faults.hpp"

namespace tavrel {
namespace {

using attendance_testing::AttendanceCommandsFixture;

class AttendanceViews : public AttendanceCommandsFixture {
 protected:
  AttendanceViews() {
    exec("INSERT INTO departments (id, name) VALUES ('d-fin', 'Finance'), ('d-ops', 'Opérations')");
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> people = {
        {"P-01", "Amal", "Bennani", "d-fin"}, {"P-02", "Badr", "Chraibi", "d-fin"},
        {"P-03", "Chama", "Daoudi", "d-ops"}, {"P-04", "Driss", "El Amrani", "d-ops"},
        {"P-05", "Fatima", "Zahra", ""},      {"P-06", "Ghali", "Hajji", ""},
        {"P-07", "Hiba", "Iraqi", ""},        {"P-08", "Imane", "Jabri", ""}};
    for (const auto& [matricule, first, last, department] : people) {
      ids_.push_back(add_employee(matricule, first, last, "active", department));
    }
    add_employee("P-99", "Ancien", "Archive", "archived");
  }
  Json day(const Json& filters) {
    Json args = filters;
    return value(admin_, "get_daily_attendance", args);
  }
  std::vector<std::string> listed(const Json& result) {
    std::vector<std::string> matricules;
    for (const Json& item : result["items"]) matricules.push_back(item["matricule"]);
    return matricules;
  }

  std::vector<std::string> ids_;
};

TEST_F(AttendanceViews, OpeningADayFillsItOnceAndCountsTheRows) {
  const Json sunday = day({{"dateKey", "2025-06-22"}});
  ASSERT_EQ(sunday["items"].size(), 8u);
  for (const Json& item : sunday["items"]) EXPECT_EQ(item["status"], "REST_DAY");
  EXPECT_EQ(sunday["stats"], Json::parse(R"({"total_employees":8,"present_count":0,"late_count":0,"absent_count":0,)"
                                         R"("rest_or_leave_count":8,"attendance_rate":100.0})"));
  EXPECT_EQ(sunday["stats"].dump().find("100.0") != std::string::npos, true);
  // Employees without a department first, then by department name, last and first name.
  EXPECT_EQ(listed(sunday), (std::vector<std::string>{"P-06", "P-07", "P-08", "P-05", "P-01", "P-02", "P-03", "P-04"}));
  // The fill wrote no acting user; the archived employee got nothing.
  EXPECT_EQ(one("SELECT COUNT(*) || '/' || COUNT(updated_by) FROM attendance_daily_summaries"), "8/0");

  ASSERT_TRUE(punch(ids_[0], "CHECK_IN", "2025-06-16", "08:30").contains("ok"));
  const Json monday = day({{"dateKey", "2025-06-16"}});
  EXPECT_EQ(monday["stats"], Json::parse(R"({"total_employees":8,"present_count":1,"late_count":0,"absent_count":7,)"
                                         R"("rest_or_leave_count":0,"attendance_rate":13.0})"));
  std::vector<std::string> keys;
  for (auto it = monday["items"][0].begin(); it != monday["items"][0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "employee_id", "matricule", "first_name", "last_name", "photo_path",
                                            "department_name", "position_title", "date_key", "schedule_name",
                                            "first_check_in", "last_check_out", "expected_minutes", "worked_minutes",
                                            "late_minutes", "early_departure_minutes", "overtime_minutes",
                                            "absence_minutes", "status", "is_manually_locked", "lock_reason"}));

  // A summary already stored is shown as stored, not recomputed.
  exec("UPDATE attendance_daily_summaries SET worked_minutes = 999 WHERE employee_id = '" + ids_[1] +
       "' AND date_key = '2025-06-16'");
  const Json again = day({{"dateKey", "2025-06-16"}});
  for (const Json& item : again["items"]) {
    if (item["employee_id"] == ids_[1]) {
      EXPECT_EQ(item["worked_minutes"], 999);
    }
  }
}

TEST_F(AttendanceViews, AnImpossibleDateListsPlaceholdersAndStoresNothing) {
  const Json result = day({{"dateKey", "2024-02-30"}});
  ASSERT_EQ(result["items"].size(), 8u);
  for (const Json& item : result["items"]) {
    EXPECT_EQ(item["id"], "");
    EXPECT_EQ(item["date_key"], "2024-02-30");
    EXPECT_EQ(item["status"], "ABSENT");
    EXPECT_EQ(item["worked_minutes"], 0);
    EXPECT_EQ(item["expected_minutes"], 0);
    EXPECT_EQ(item["is_manually_locked"], false);
    EXPECT_EQ(item["schedule_name"], nullptr);
  }
  EXPECT_EQ(result["stats"]["attendance_rate"], 0.0);
  EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_daily_summaries"), "0");
}

// The fill meets a full disk part way through the employees: the engine rolls the transaction back
// by itself, and the summaries of the employees after it must not be committed one by one.
TEST_F(AttendanceViews, ADiskThatFillsUpPartWayKeepsNothingOfTheFill) {
  std::string values;
  for (int n = 0; n < 600; ++n) {
    if (n != 0) values += ",";
    values += "('emp-F" + std::to_string(n) + "','F-" + std::to_string(1000 + n) + "','Prénom','Nom','active')";
  }
  exec("INSERT INTO employees (id, matricule, first_name, last_name, status) VALUES " + values);
  const auto stored = [this] { return one("SELECT COUNT(*) FROM attendance_daily_summaries"); };
  {
    test_support::ScopedPageLimit full(std::stoll(one("PRAGMA page_count")) + 6);
    EXPECT_EQ(call(admin_, "get_daily_attendance", {{"dateKey", "2025-06-16"}}),
              (Json{{"err", "Unable to complete the requested operation."}}));
    EXPECT_EQ(stored(), "0");
  }
  // With room again the day fills whole.
  EXPECT_EQ(day({{"dateKey", "2025-06-16"}})["items"].size(), 608u);
  EXPECT_EQ(stored(), "608");
}

// The fill's own failures end the board with its error, and nothing of the fill stays: a read of
// approved leave that fails in the engine (the engine has rolled the fill back by itself, so a
// summary written after it would commit on its own), and a COMMIT refused by a full disk.
TEST_F(AttendanceViews, AFillThatFailsAnswersTheErrorAndStoresNothing) {
  const Json failed = {{"err", "Unable to complete the requested operation."}};
  const auto stored = [this](const std::string& date) {
    return one("SELECT COUNT(*) FROM attendance_daily_summaries WHERE date_key = '" + date + "'");
  };
  {
    const test_support::ScopedFailFunction failing;
    // Every read of leave_types fails as an I/O error would (a TEMP view hides the table; with a
    // LIMIT it is read whole before the query's own rows).
    const test_support::ScopedConnectionSql leave_read_fails(
        "CREATE TEMP VIEW leave_types AS SELECT * FROM main.leave_types WHERE test_fail(10) IS NULL LIMIT -1");
    EXPECT_EQ(call(admin_, "get_daily_attendance", {{"dateKey", "2025-06-16"}}), failed);
    EXPECT_EQ(stored("2025-06-16"), "0");
  }
  {
    test_support::ScopedDiskFaults disk;
    disk.fail_writes(true);
    EXPECT_EQ(call(admin_, "get_daily_attendance", {{"dateKey", "2025-06-17"}}), failed);
    disk.fail_writes(false);
    EXPECT_EQ(stored("2025-06-17"), "0");
  }
  // Without the faults both days fill whole.
  for (const char* date : {"2025-06-16", "2025-06-17"}) {
    const Json board = day({{"dateKey", date}});
    EXPECT_EQ(board["stats"]["absent_count"], 8) << date;
    for (const Json& item : board["items"]) EXPECT_NE(item["id"], "") << date;
    EXPECT_EQ(stored(date), "8") << date;
  }
}

// A disk read that fails (EIO) at any point of the board's day fill or of the board read from it,
// one point at a time: a board answered as failed stored nothing of the day; one answered has
// filled the day whole, and lists every employee with the summary it stored.
TEST_F(AttendanceViews, EachFailingReadOfTheDayFillLeavesTheDayWholeOrEmpty) {
  constexpr std::uint64_t kStride = 1;  // every read: the board of eight is quick
  test_support::ScopedDiskFaults disk;
  int next_day = 0;
  std::uint64_t errors = 0;
  const std::uint64_t points = test_support::sweep_failing_reads(kStride, [&](std::uint64_t read) {
    // A day nobody has a summary of yet.
    const std::string date = one("SELECT date('2025-01-01', '+" + std::to_string(next_day++) + " days')");
    const std::string before = one("SELECT COUNT(*) FROM attendance_daily_summaries");
    disk.fail_read_at(read);
    const Json answer = call(admin_, "get_daily_attendance", {{"dateKey", date}});
    const bool came = disk.read_failed();
    disk.fail_read_at(0);
    SCOPED_TRACE(date + ", read " + std::to_string(read) + ": " + answer.dump().substr(0, 200));
    if (answer.contains("err")) {
      ++errors;
      EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_daily_summaries"), before);
    } else {
      EXPECT_EQ(answer["ok"]["items"].size(), 8u);
      for (const Json& item : answer["ok"]["items"]) EXPECT_NE(item["id"], "");
      EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_daily_summaries WHERE date_key = '" + date + "'"), "8");
    }
    return came;
  });
  std::cout << "[ reads    ] get_daily_attendance: " << points << " reads failed one at a time, " << errors
            << " answered as failed" << std::endl;
  EXPECT_GE(points, 5u);
}

TEST_F(AttendanceViews, FiltersNarrowTheRowsAndTheCounts) {
  ASSERT_TRUE(punch(ids_[2], "CHECK_IN", "2025-06-16", "09:10").contains("ok"));
  struct Case {
    Json filters;
    std::vector<std::string> matricules;
  };
  const std::vector<Case> cases = {
      {{{"status", "ALL"}}, {"P-06", "P-07", "P-08", "P-05", "P-01", "P-02", "P-03", "P-04"}},
      {{{"status", ""}, {"departmentId", ""}, {"query", "   "}}, {"P-06", "P-07", "P-08", "P-05", "P-01", "P-02", "P-03", "P-04"}},
      {{{"status", "all"}}, {}},
      {{{"status", "LATE"}}, {"P-03"}},
      {{{"departmentId", "d-fin"}}, {"P-01", "P-02"}},
      {{{"query", " ben "}}, {"P-01"}},
      {{{"query", "p-0"}}, {"P-06", "P-07", "P-08", "P-05", "P-01", "P-02", "P-03", "P-04"}},
      {{{"query", "%"}, {"departmentId", "d-ops"}}, {"P-03", "P-04"}},
      {{{"query", "archive"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filters.dump());
    Json filters = c.filters;
    filters["dateKey"] = "2025-06-16";
    const Json result = day(filters);
    EXPECT_EQ(listed(result), c.matricules);
    EXPECT_EQ(result["stats"]["total_employees"], c.matricules.size());
  }
  const Json late = day({{"dateKey", "2025-06-16"}, {"status", "LATE"}});
  EXPECT_EQ(late["stats"]["late_count"], 1);
  EXPECT_EQ(late["stats"]["attendance_rate"], 100.0);
  const Json empty = day({{"dateKey", "2025-06-16"}, {"status", "all"}});
  EXPECT_EQ(empty["stats"]["attendance_rate"], 100.0);
}

TEST_F(AttendanceViews, AnEmployeeBelongsToTheDaysFromHisHireDateOn) {
  // Hired on the 17th: the 16th neither lists, counts nor fills him; the 17th does. The other eight
  // have no hire date and belong to every day; one hired earlier belongs to the 16th.
  const std::string newcomer = add_employee("P-20", "Nouveau", "Recrue");
  const std::string earlier = add_employee("P-21", "Ancienne", "Recrue");
  exec("UPDATE employees SET hire_date = '2025-06-17' WHERE id = '" + newcomer + "'");
  exec("UPDATE employees SET hire_date = '2025-06-16' WHERE id = '" + earlier + "'");

  struct Case {
    Json filters;
    std::size_t rows;
    int absent;
  };
  const std::vector<Case> cases = {{Json::object(), 9u, 9}, {{{"status", "ABSENT"}}, 9u, 9},
                                   {{{"query", "Recrue"}}, 1u, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filters.dump());
    Json filters = c.filters;
    filters["dateKey"] = "2025-06-16";
    const Json before = day(filters);
    const std::vector<std::string> matricules = listed(before);
    EXPECT_EQ(std::count(matricules.begin(), matricules.end(), "P-20"), 0);
    EXPECT_EQ(before["items"].size(), c.rows);
    EXPECT_EQ(before["stats"]["total_employees"], c.rows);
    EXPECT_EQ(before["stats"]["absent_count"], c.absent);
    EXPECT_EQ(before["stats"]["attendance_rate"], 0.0);
  }
  EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_daily_summaries WHERE employee_id = '" + newcomer + "'"), "0");
  EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_daily_summaries WHERE date_key = '2025-06-16'"), "9");

  ASSERT_TRUE(punch(newcomer, "CHECK_IN", "2025-06-17", "08:30").contains("ok"));
  const Json hired = day({{"dateKey", "2025-06-17"}});
  EXPECT_EQ(hired["stats"]["total_employees"], 10);
  EXPECT_EQ(hired["stats"]["present_count"], 1);
  EXPECT_EQ(day_row("2025-06-17", newcomer)["status"], "PRESENT");
  EXPECT_TRUE(day_row("2025-06-16", newcomer).is_null());
}

TEST_F(AttendanceViews, AMonthListsItsStoredDaysWithTotals) {
  for (const char* date : {"2025-06-17", "2025-06-16"}) {
    ASSERT_TRUE(punch(ids_[0], "CHECK_IN", date, "08:50").contains("ok"));
    ASSERT_TRUE(punch(ids_[0], "CHECK_OUT", date, "17:30").contains("ok"));
  }
  day({{"dateKey", "2025-06-18"}});
  day({{"dateKey", "2025-06-22"}});
  day({{"dateKey", "2025-07-01"}});
  const Json month = value(admin_, "get_employee_monthly_attendance",
                           {{"employeeId", ids_[0]}, {"year", 2025}, {"month", 6}});
  std::vector<std::string> dates;
  for (const Json& summary : month["summaries"]) dates.push_back(summary["date_key"]);
  EXPECT_EQ(dates, (std::vector<std::string>{"2025-06-16", "2025-06-17", "2025-06-18", "2025-06-22"}));
  Json totals = month;
  totals.erase("summaries");
  EXPECT_EQ(totals, Json::parse(R"({"total_worked_minutes":920,"total_expected_minutes":1440,"total_late_minutes":40,)"
                                R"("total_overtime_minutes":0,"total_absence_minutes":480,"present_days":2,)"
                                R"("absent_days":1})"));
  EXPECT_EQ(month["summaries"][0]["department_name"], "Finance");

  for (const Json& args : {Json{{"employeeId", ids_[0]}, {"year", 2025}, {"month", 13}},
                           Json{{"employeeId", ids_[0]}, {"year", 2025}, {"month", 0}},
                           Json{{"employeeId", "nobody"}, {"year", 2025}, {"month", 6}}}) {
    const Json nothing = value(admin_, "get_employee_monthly_attendance", args);
    EXPECT_EQ(nothing, Json::parse(R"({"summaries":[],"total_worked_minutes":0,"total_expected_minutes":0,)"
                                   R"("total_late_minutes":0,"total_overtime_minutes":0,"total_absence_minutes":0,)"
                                   R"("present_days":0,"absent_days":0})"));
  }
  const Json fraction = call(admin_, "get_employee_monthly_attendance",
                             {{"employeeId", ids_[0]}, {"year", 2025}, {"month", 6.0}});
  EXPECT_TRUE(fraction.contains("err"));
}

}  // namespace
}  // namespace tavrel
