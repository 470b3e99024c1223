// The day board is written straight to text: byte for byte the dump of the board built as a
// document from the same rows ({items, stats}, every row's keys in their order, nulls, whole-number
// rates as "100.0"), for rows of every kind: Arabic names, null times, every status, placeholders.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "attendance/attendance_test_support.hpp"

namespace tavrel {
namespace {

using attendance_testing::AttendanceCommandsFixture;

// Maps an SQL NULL column to a JSON null and any other value to its text.
Json text_or_null(const database::Statement& row, int column) {
  return row.is_null(column) ? Json(nullptr) : Json(row.get_text(column));
}

// The board as a document, read with its own query: the rows of the active employees matching
// `where`, each with the day's summary or a placeholder, then the counts.
std::string board_as_document(database::Connection& connection, const std::string& date_key, const std::string& where) {
  // LEFT JOINs keep every active employee, with or without a summary for the date. `where` is
  // appended as raw SQL after the active filter. The ORDER BY is department name, then last name,
  // then first name.
  auto rows = connection.prepare(
      "SELECT s.id, e.id, e.matricule, e.first_name, e.last_name, e.photo_path, d.name, p.title, s.date_key, "
      "ws.name, s.first_check_in, s.last_check_out, s.expected_minutes, s.worked_minutes, s.late_minutes, "
      "s.early_departure_minutes, s.overtime_minutes, s.absence_minutes, s.status, s.is_manually_locked, "
      "s.lock_reason FROM employees e LEFT JOIN attendance_daily_summaries s ON s.employee_id = e.id AND "
      "s.date_key = ?1 LEFT JOIN work_schedules ws ON ws.id = s.schedule_id LEFT JOIN departments d ON d.id = "
      "e.department_id LEFT JOIN positions p ON p.id = e.position_id WHERE e.status = 'active' " +
      where + " ORDER BY d.name ASC, e.last_name ASC, e.first_name ASC");
  rows.bind(1, date_key);
  const std::vector<std::string> minute_keys = {"expected_minutes", "worked_minutes",   "late_minutes",
                                                "early_departure_minutes", "overtime_minutes", "absence_minutes"};
  Json items = Json::array();
  std::int64_t present = 0, late = 0, absent = 0, rest_or_leave = 0;
  while (rows.step()) {
    Json item = Json::object();
    // An employee with no summary gets a placeholder row: an empty id, the requested date, zero
    // minutes and status ABSENT.
    item["id"] = rows.is_null(0) ? std::string() : rows.get_text(0);
    item["employee_id"] = rows.get_text(1);
    item["matricule"] = rows.get_text(2);
    item["first_name"] = rows.get_text(3);
    item["last_name"] = rows.get_text(4);
    item["photo_path"] = text_or_null(rows, 5);
    item["department_name"] = text_or_null(rows, 6);
    item["position_title"] = text_or_null(rows, 7);
    item["date_key"] = rows.is_null(8) ? date_key : rows.get_text(8);
    item["schedule_name"] = text_or_null(rows, 9);
    item["first_check_in"] = text_or_null(rows, 10);
    item["last_check_out"] = text_or_null(rows, 11);
    for (std::size_t index = 0; index < minute_keys.size(); ++index) {
      const int column = 12 + static_cast<int>(index);
      // Minutes are stored as 32-bit integers, so the dump writes them as integers.
      item[minute_keys[index]] = rows.is_null(column) ? 0 : static_cast<std::int32_t>(rows.get_int64(column));
    }
    const std::string status = rows.is_null(18) ? "ABSENT" : rows.get_text(18);
    item["status"] = status;
    // The flag is true only when the column is exactly 1. NULL and 0 give false.
    item["is_manually_locked"] = !rows.is_null(19) && rows.get_int64(19) == 1;
    item["lock_reason"] = text_or_null(rows, 20);
    items.push_back(std::move(item));
    // LATE counts both as present and as late, as does any status other than ABSENT among PRESENT,
    // LATE and HALF_DAY. ON_LEAVE, REST_DAY and any other status fall into rest_or_leave.
    if (status == "PRESENT" || status == "LATE" || status == "HALF_DAY") {
      ++present;
      if (status == "LATE") ++late;
    } else if (status == "ABSENT") {
      ++absent;
    } else {
      ++rest_or_leave;
    }
  }
  const auto total = static_cast<std::int64_t>(items.size());
  // The rate leaves rest and leave days out of its base. On the seeded day, 6 rows include 3
  // present and 2 rest or leave, so the base is 4 and the rate is round(3/4·100) = 75.
  const std::int64_t base = total - rest_or_leave;
  Json stats = Json::object();
  stats["total_employees"] = static_cast<std::int32_t>(total);
  stats["present_count"] = static_cast<std::int32_t>(present);
  stats["late_count"] = static_cast<std::int32_t>(late);
  stats["absent_count"] = static_cast<std::int32_t>(absent);
  stats["rest_or_leave_count"] = static_cast<std::int32_t>(rest_or_leave);
  // With no rows, or only rest and leave rows, the base is 0 or less and the rate is 100. A double
  // is stored, so the dump writes "100.0" or "75.0".
  stats["attendance_rate"] =
      base <= 0 ? 100.0 : std::round(static_cast<double>(present) / static_cast<double>(base) * 100.0);
  Json board = Json::object();
  board["items"] = std::move(items);
  board["stats"] = std::move(stats);
  return board.dump();
}

// Seeds text that needs JSON escaping or multi-byte UTF-8: Arabic names, quotes and a backslash, a
// tab, a newline and a four-byte character. It also seeds an archived employee and one hired in
// 2030, and summaries for e-1 to e-6 covering every status.
class DayBoardText : public AttendanceCommandsFixture {
 protected:
  DayBoardText() {
    exec("INSERT INTO departments (id, name) VALUES ('d-ar', 'الموارد البشرية'), ('d-q', 'Ops \"Nord\" \\ Sud')");
    exec("INSERT INTO positions (id, title) VALUES ('p-1', 'Technicien' || char(9) || 'chef')");
    exec(
        "INSERT INTO employees (id, matricule, first_name, last_name, status, department_id, position_id, "
        "photo_path, hire_date) VALUES "
        "('e-1','M-1','يوسف','بن علي','active','d-ar','p-1','photos/e-1.jpg',NULL),"
        "('e-2','M-2','Amina','Berrada','active','d-ar',NULL,NULL,'2020-01-01'),"
        "('e-3','M-3','Zoé','O''Neil' || char(10),'active','d-q',NULL,NULL,NULL),"
        "('e-4','M-4','𝄞','Clef','active',NULL,'p-1',NULL,NULL),"
        "('e-5','M-5','Driss','El Amrani','active','d-q',NULL,NULL,NULL),"
        "('e-6','M-6','Hiba','Iraqi','active',NULL,NULL,NULL,NULL),"
        "('e-7','M-7','Ancien','Archive','archived',NULL,NULL,NULL,NULL),"
        "('e-8','M-8','Futur','Embauche','active',NULL,NULL,NULL,'2030-01-01')");
    const std::string schedule = attendance_testing::kSeedSchedule;
    // s-2 has a locked reason with non-ASCII quotes and a dash. s-4 has an empty-string reason,
    // which must stay "" and not become null.
    exec(
        "INSERT INTO attendance_daily_summaries (id, employee_id, date_key, schedule_id, first_check_in, "
        "last_check_out, expected_minutes, worked_minutes, late_minutes, early_departure_minutes, "
        "overtime_minutes, absence_minutes, status, is_manually_locked, lock_reason) VALUES "
        "('s-1','e-1','2025-06-16','" + schedule + "','08:02','17:31',480,509,2,0,29,0,'LATE',0,NULL),"
        "('s-2','e-2','2025-06-16',NULL,NULL,NULL,480,0,0,0,0,480,'ABSENT',1,'Absence justifiée — « maladie »'),"
        "('s-3','e-3','2025-06-16','" + schedule + "',NULL,NULL,0,0,0,0,0,0,'ON_LEAVE',0,NULL),"
        "('s-4','e-4','2025-06-16','" + schedule + "','08:00',NULL,480,240,0,240,0,0,'HALF_DAY',0,''),"
        "('s-5','e-5','2025-06-16',NULL,NULL,NULL,0,0,0,0,0,0,'REST_DAY',0,NULL),"
        "('s-6','e-6','2025-06-16','" + schedule + "','07:55','17:00',480,545,0,0,65,0,'PRESENT',1,'ok')");
  }

  // The answer's text, as the window receives it.
  std::string answer_text(Json args) {
    // The call is made as `admin_`. `append_value_text` gives the answer's text directly, which is
    // the text compared with the document's dump.
    harness_.set_session(admin_.session_id);
    args["userId"] = admin_.user_id;
    const invoke::InvokeAnswer answer = harness_.invoke("get_daily_attendance", args);
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    std::string text;
    answer.append_value_text(text);
    return text;
  }
};

TEST_F(DayBoardText, AnswerTextIsTheDumpOfTheDocument) {
  struct Case {
    const char* name;
    Json args;
    std::string date_key;
    std::string where;  // the same rows, chosen by the document's own query
  };
  const std::vector<Case> cases = {
      {"every status, Arabic names, null times", {{"dateKey", "2025-06-16"}}, "2025-06-16", ""},
      {"one status", {{"dateKey", "2025-06-16"}, {"status", "LATE"}}, "2025-06-16", "AND s.status = 'LATE'"},
      {"one department", {{"dateKey", "2025-06-16"}, {"departmentId", "d-ar"}}, "2025-06-16",
       "AND e.department_id = 'd-ar'"},
      {"nothing matches", {{"dateKey", "2025-06-16"}, {"query", "personne"}}, "2025-06-16", "AND 0"},
      {"placeholders of a day that does not exist", {{"dateKey", "2024-02-30"}}, "2024-02-30", ""},
  };
  // The hire-date filter added below drops e-8, hired in 2030, on every date. "AND 0" selects no
  // rows, so the rate is 100.0. On the non-existent 2024-02-30 no summary matches, so every row is
  // a placeholder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = answer_text(c.args);
    // Each case opens its own connection for the reference query.
    auto connection = harness_.connect();
    EXPECT_EQ(text, board_as_document(connection.connection, c.date_key,
                                      std::string("AND (e.hire_date IS NULL OR e.hire_date <= '") + c.date_key +
                                          "') " + c.where));
  }
  // The whole-number rate keeps its ".0", as the document's dump writes it.
  EXPECT_NE(answer_text({{"dateKey", "2025-06-16"}}).find(R"("attendance_rate":75.0})"), std::string::npos);
}

// A name that is not UTF-8 (a file changed by hand) makes its row one that cannot be read: it is
// left out like any unreadable row, the counts cover the others, and no library's message is sent.
TEST_F(DayBoardText, ANameThatIsNotUtf8LeavesItsRowOut) {
  // Makes e-6's last name invalid UTF-8.
  exec("UPDATE employees SET last_name = 'Bad' || CAST(X'C328' AS TEXT) WHERE id = 'e-6'");
  const std::string text = answer_text({{"dateKey", "2025-06-16"}});
  auto connection = harness_.connect();
  // The reference board simply leaves e-6 out. Five rows remain with 2 present and 2 rest or
  // leave, so the base is 3 and the rate is round(66.67) = 67.0.
  EXPECT_EQ(text, board_as_document(connection.connection, "2025-06-16",
                                    "AND (e.hire_date IS NULL OR e.hire_date <= '2025-06-16') AND e.id <> 'e-6'"));
  // No trace of e-6 may appear anywhere in the answer's text.
  EXPECT_EQ(text.find("e-6"), std::string::npos);
}

}  // namespace
}  // namespace tavrel
