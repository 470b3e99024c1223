// The dashboard commands as the window calls them: name and JSON arguments through handle_invoke
// (gates, argument decoding, body), on a fresh data directory whose rows are seeded by SQL.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "database/database.hpp"
#include "support/command_harness.hpp"
#include "support/ipc_driver.hpp"
#include "support/seed.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel {
namespace {

using test_support::kForbidden;
using test_support::kValidation;
// Most calls use this day, which puts the scope in 2025-03 with 2025-02 as the previous month and,
// with the default 30-day deadline, a window ending 2025-04-09.
constexpr const char* kReference = "2025-03-10";

class DashboardCommands : public ::testing::Test {
 protected:
  // harness_ is declared before connection_, so it is already constructed when connect() is called
  // here.
  DashboardCommands() : connection_(harness_.connect()) {}

  void exec(const std::string& sql) { connection_.connection.exec(sql); }

  // The answer as the wire carries it: {"ok": value} or {"err": value}.
  Json call(const std::string& command, const Json& args) {
    return harness_.wire_answer(command, args);
  }
  Json overview(const Json& filters) {
    return call("get_dashboard_overview", {{"userId", user_.user_id}, {"filters", filters}});
  }
  Json trends(const Json& filters) {
    return call("get_dashboard_trends", {{"userId", user_.user_id}, {"filters", filters}});
  }
  // The data of a section of a successful overview (fails the test otherwise).
  Json section(const Json& answer, const std::string& key) {
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    if (!answer.contains("ok")) return nullptr;
    const Json& value = answer["ok"][key];
    EXPECT_TRUE(value.is_object() && value["error"].is_null()) << key << ": " << value.dump();
    return value.is_object() ? value["data"] : Json(nullptr);
  }
  // The keys come out in the object's own order, and the expected lists are not alphabetical, so
  // comparisons against them also check the order of the sections.
  static std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
    return out;
  }

  // One user of the role named "Administrator" (every permission), signed in again when asked twice.
  void sign_in_administrator() {
    // The first call creates the user and later calls only switch back to its session, so the user
    // id, and anything updated on it, stays the same across cases.
    if (!administrator_) {
      administrator_ = harness_.sign_in({}, "Administrator");
    } else {
      harness_.set_session(administrator_->session_id);
    }
    user_ = *administrator_;
  }
  // Each call signs in a new user holding exactly these permission codes.
  void sign_in_with(const std::vector<std::string>& codes) { user_ = harness_.sign_in(codes); }

  void department(const std::string& id, const std::string& name, const std::string& status = "active") {
    exec("INSERT INTO departments(id,name,status) VALUES('" + id + "','" + name + "','" + status + "')");
  }
  // `department` and `hire_date` are SQL expressions ("'d1'", "NULL").
  void employee(const std::string& id, const std::string& first, const std::string& last,
                const std::string& department, const std::string& status = "active",
                const std::string& hire_date = "'2020-01-01'") {
    exec("INSERT INTO employees(id,matricule,first_name,last_name,department_id,status,hire_date) VALUES('" + id +
         "','M-" + id + "','" + first + "','" + last + "'," + department + ",'" + status + "'," + hire_date + ")");
  }
  // `late` is an SQL expression so that a wrong kind can be stored.
  void summary(const std::string& employee_id, const std::string& day, const std::string& status,
               const std::string& late = "0", int overtime = 0) {
    // Every summary expects 480 minutes, starts at 08:05:00 and has no check-out, which is why
    // every attendance detail shows checkIn "08:05:00", checkOut null and expectedMinutes 480.
    exec("INSERT INTO attendance_daily_summaries(id,employee_id,date_key,status,late_minutes,expected_minutes,"
         "overtime_minutes,first_check_in) VALUES('s-" + employee_id + "-" + day + "','" + employee_id + "','" + day +
         "','" + status + "'," + late + ",480," + std::to_string(overtime) + ",'08:" + std::string("05:00") + "')");
  }
  void leave_type() {
    // OR IGNORE lets leave() insert the single type "lt1" before every request without failing on
    // the second insert.
    exec("INSERT OR IGNORE INTO leave_types(id,code,name_fr,name_ar) VALUES('lt1','CA','Congé annuel','عطلة سنوية')");
  }
  void leave(const std::string& id, const std::string& employee_id, const std::string& start, const std::string& end,
             const std::string& status) {
    leave_type();
    exec("INSERT INTO leave_requests(id,employee_id,leave_type_id,start_date,end_date,requested_minutes,status) "
         "VALUES('" + id + "','" + employee_id + "','lt1','" + start + "','" + end + "',480,'" + status + "')");
  }
  void absence(const std::string& id, const std::string& employee_id, const std::string& day,
               const std::string& status, int justification_required) {
    exec("INSERT INTO absence_records(id,employee_id,absence_date,duration_minutes,absence_type,status,"
         "justification_required) VALUES('" + id + "','" + employee_id + "','" + day + "',480,'UNPAID','" + status +
         "'," + std::to_string(justification_required) + ")");
  }
  // `end_date` is an SQL expression.
  void contract(const std::string& id, const std::string& employee_id, const std::string& end_date,
                const std::string& status = "active") {
    exec("INSERT INTO contracts(id,reference,employee_id,contract_type,start_date,end_date,status) VALUES('" + id +
         "','R-" + id + "','" + employee_id + "','CDD','2024-01-01'," + end_date + ",'" + status + "')");
  }
  void setting(const std::string& key, const std::string& value) {
    // The old row is deleted first, so the setting is replaced whether or not it already exists.
    exec("DELETE FROM application_settings WHERE key='" + key + "'");
    exec("INSERT INTO application_settings(key,value) VALUES('" + key + "','" + value + "')");
  }

  // Two departments and nine employees with the reference day's summaries, leave and absences.
  void seed_figures() {
    department("d1", "Finance");
    department("d2", "Ressources");
    employee("e1", "Sara", "Alaoui", "'d1'");
    employee("e2", "Omar", "Benali", "'d1'", "active", "NULL");
    employee("e3", "Nadia", "Chraibi", "'d2'", "active", "'2025-03-05'");
    employee("e4", "Youssef", "Daoudi", "'d2'", "active", "'2025-03-20'");
    employee("e5", "Karim", "El Fassi", "NULL", "active", "'2019-05-01'");
    employee("e6", "Leila", "Fahmi", "'d1'", "suspended");
    employee("e7", "Hamid", "Ghali", "'d2'", "active", "NULL");
    employee("e8", "Amal", "Idrissi", "NULL");
    employee("e9", "Zineb", "Jabri", "'d1'", "active", "NULL");
    // Five summaries on the reference day: LATE counts as present as well as late, giving present
    // 2 (e2, e8), absent 1, late 1, rest 1 (e3's HOLIDAY) and unresolved 1 (MYSTERY). onLeave
    // stays 0 although l3 covers e3 that day.
    summary("e1", kReference, "ABSENT");
    summary("e2", kReference, "LATE", "15", 30);
    summary("e3", kReference, "HOLIDAY");
    summary("e7", kReference, "MYSTERY");
    summary("e8", kReference, "PRESENT");
    summary("e8", "2025-03-03", "PRESENT", "0", 45);
    summary("e1", "2025-03-09", "REST_DAY");
    summary("e2", "2025-02-20", "PRESENT", "0", 100);
    // Leave on the reference day: current 1 (l3); pending 2 (l1 and l2, whatever their dates);
    // upcoming 2 (l7 and l4, since 10 March plus 30 days is 9 April, so l5 on the 10th falls
    // outside). inPeriod 4 counts every request overlapping March, the cancelled l6 included.
    leave("l1", "e1", "2020-01-01", "2020-01-02", "PENDING");
    leave("l2", "e2", "2025-03-12", "2025-03-13", "PENDING");
    leave("l3", "e3", "2025-03-10", "2025-03-11", "APPROVED");
    leave("l4", "e5", "2025-04-09", "2025-04-10", "APPROVED");
    leave("l5", "e7", "2025-04-10", "2025-04-10", "APPROVED");
    leave("l6", "e8", "2025-02-27", "2025-03-02", "CANCELLED");
    leave("l7", "e9", "2025-03-20", "2025-03-21", "APPROVED");
    // March absences give total 4, because a5 is cancelled; requiringJustification 3 (a1, a3, a6);
    // previousTotal 1 (a4 in February).
    absence("a1", "e1", "2025-03-10", "RECORDED", 1);
    absence("a2", "e2", "2025-03-03", "JUSTIFIED", 0);
    absence("a3", "e3", "2025-03-04", "UNJUSTIFIED", 1);
    absence("a4", "e5", "2025-02-15", "RECORDED", 1);
    absence("a5", "e7", "2025-03-05", "CANCELLED", 1);
    absence("a6", "e8", "2025-03-25", "RECORDED", 1);
  }

  test_support::CommandHarness harness_;
  database::DbConnection connection_;
  test_support::SignedInUser user_;
  std::optional<test_support::SignedInUser> administrator_;
};

// A null expected value marks the array form, checked only for the month and the end it yields. An
// expected value holding "code" is an error answer, and anything else is the whole scope.
TEST_F(DashboardCommands, ScopeIsBuiltFromTheFiltersOrRefused) {
  sign_in_administrator();
  struct Case {
    const char* name;
    Json filters;
    Json expected;  // the scope, or the error value
  };
  const auto scope = [](const char* reference, const char* month, const char* end, const char* previous_start,
                        const char* previous_end, Json department = nullptr, Json status = nullptr) {
    // start is always the first of the month; end is its last day, and the previous bounds are the
    // whole month before, for example 2024-03 giving 2024-02-01 to 2024-02-29.
    return Json{{"referenceDate", reference},
                {"month", month},
                {"start", std::string(month) + "-01"},
                {"end", end},
                {"previousStart", previous_start},
                {"previousEnd", previous_end},
                {"departmentId", department},
                {"employeeStatus", status},
                {"timezone", "Africa/Casablanca"},
                {"deadlineDays", 30}};
  };
  // 128 bytes is the longest department id accepted; the 129-byte case below is refused.
  const std::string id_128(128, 'x');
  const std::vector<Case> cases{
      {"month of December", {{"referenceDate", "2024-12-05"}, {"month", "2024-12"}},
       scope("2024-12-05", "2024-12", "2024-12-31", "2024-11-01", "2024-11-30")},
      {"January reaches back a year", {{"referenceDate", "2024-01-15"}},
       scope("2024-01-15", "2024-01", "2024-01-31", "2023-12-01", "2023-12-31")},
      {"March of a leap year", {{"referenceDate", "2024-03-15"}},
       scope("2024-03-15", "2024-03", "2024-03-31", "2024-02-01", "2024-02-29")},
      {"month independent of the date", {{"referenceDate", "2025-03-10"}, {"month", "2024-02"}},
       scope("2025-03-10", "2024-02", "2024-02-29", "2024-01-01", "2024-01-31")},
      {"array form", Json::array({nullptr, "2024-12", nullptr, nullptr}), nullptr},
      {"unknown keys ignored, null absent",
       {{"referenceDate", "2024-12-05"}, {"month", nullptr}, {"other", 5}, {"employeeStatus", "archived"}},
       scope("2024-12-05", "2024-12", "2024-12-31", "2024-11-01", "2024-11-30", nullptr, "archived")},
      {"128-byte department", {{"referenceDate", "2024-12-05"}, {"departmentId", id_128}},
       scope("2024-12-05", "2024-12", "2024-12-31", "2024-11-01", "2024-11-30", id_128)},
      {"month 13", {{"month", "2024-13"}}, kValidation},
      {"month with a slash", {{"month", "2024/02"}}, kValidation},
      {"month as a date", {{"month", "2024-02-01"}}, kValidation},
      {"month in 9999", {{"month", "9999-01"}}, kValidation},
      {"month in 1900", {{"month", "1900-06"}}, kValidation},
      {"date of 1900 through its default month", {{"referenceDate", "1900-06-15"}}, kValidation},
      {"short date", {{"referenceDate", "2024-2-3"}}, kValidation},
      {"empty date", {{"referenceDate", ""}}, kValidation},
      {"empty department", {{"departmentId", ""}}, kValidation},
      {"129-byte department", {{"departmentId", std::string(129, 'x')}}, kValidation},
      {"status in capitals", {{"employeeStatus", "Active"}}, kValidation},
      {"empty status", {{"employeeStatus", ""}}, kValidation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json answer = overview(c.filters);
    if (c.expected.is_null()) {
      ASSERT_TRUE(answer.contains("ok")) << answer.dump();
      // The second array element stands for the month, so "2024-12" must reach the scope with
      // December's end date.
      EXPECT_EQ(answer["ok"]["scope"]["month"], "2024-12");
      EXPECT_EQ(answer["ok"]["scope"]["end"], "2024-12-31");
    } else if (c.expected.contains("code")) {
      EXPECT_EQ(answer, Json({{"err", c.expected}}));
    } else {
      ASSERT_TRUE(answer.contains("ok")) << answer.dump();
      EXPECT_EQ(answer["ok"]["scope"], c.expected);
    }
  }
  // The trends command shares the same scope and its refusals.
  EXPECT_EQ(trends({{"month", "2024-13"}}), Json({{"err", kValidation}}));
}

TEST_F(DashboardCommands, FiltersOfAnotherShapeAreArgumentErrors) {
  sign_in_administrator();
  for (const char* command : {"get_dashboard_overview", "get_dashboard_trends"}) {
    SCOPED_TRACE(command);
    // The error texts are compared in full, so their exact wording, including the prefix naming
    // the argument and command, is part of what is checked.
    const std::string prefix = std::string("invalid args `filters` for command `") + command + "`: ";
    struct Case {
      const char* name;
      Json args;
      std::string expected;
    };
    const std::vector<Case> cases{
        {"number for a text", {{"filters", {{"departmentId", 5}}}}, prefix + "invalid type: integer `5`, expected a string"},
        {"null", {{"filters", nullptr}}, prefix + "invalid type: null, expected struct Filters"},
        {"a string", {{"filters", "2024-12"}}, prefix + "invalid type: string \"2024-12\", expected struct Filters"},
        {"three elements", {{"filters", Json::array({nullptr, "2024-12", nullptr})}},
         prefix + "invalid length 3, expected struct Filters with 4 elements"},
        {"five elements", {{"filters", Json::array({nullptr, nullptr, nullptr, nullptr, nullptr})}},
         prefix + "invalid length 5, expected fewer elements in array"},
        {"no filters", Json::object(), prefix + "command " + command + " missing required key filters"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Json args = c.args;
      args["userId"] = user_.user_id;
      EXPECT_EQ(call(command, args), Json({{"err", c.expected}}));
    }
  }
}

// With no referenceDate the day comes from the clock in the configured zone, so only its shape and
// the fields derived from it are checked.
TEST_F(DashboardCommands, UntouchedFiltersMeanTodayInTheConfiguredZone) {
  sign_in_administrator();
  const Json answer = overview(Json::object());
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const Json& scope = answer["ok"]["scope"];
  const std::string reference = scope["referenceDate"];
  ASSERT_EQ(reference.size(), 10u);
  EXPECT_EQ(scope["month"], reference.substr(0, 7));
  EXPECT_EQ(scope["start"], reference.substr(0, 7) + "-01");
  EXPECT_EQ(scope["timezone"], "Africa/Casablanca");
}

TEST_F(DashboardCommands, SettingsAreReadOnEveryCall) {
  sign_in_administrator();
  struct Case {
    const char* name;
    const char* key;
    const char* value;  // nullptr: no row
    Json expected;      // the scope field, or the error value
  };
  // The deadline accepts a plus sign and leading zeros but no blanks, and must lie from 1 to 365;
  // a value beyond 64 bits is refused instead of wrapping around. A missing row gives 30, and a
  // missing zone row gives Africa/Casablanca.
  const std::vector<Case> cases{
      {"deadline with a plus", "dashboard_deadline_days", "+30", 30},
      {"deadline with a leading zero", "dashboard_deadline_days", "030", 30},
      {"deadline of a year", "dashboard_deadline_days", "365", 365},
      {"deadline too long", "dashboard_deadline_days", "366", kValidation},
      {"deadline of zero", "dashboard_deadline_days", "0", kValidation},
      {"negative deadline", "dashboard_deadline_days", "-5", kValidation},
      {"deadline with a blank", "dashboard_deadline_days", "30 ", kValidation},
      {"deadline beyond 64 bits", "dashboard_deadline_days", "99999999999999999999", kValidation},
      {"deadline without a row", "dashboard_deadline_days", nullptr, 30},
      {"zone with a leading blank", "timezone", " Africa/Casablanca", kValidation},
      {"zone in lower case", "timezone", "africa/casablanca", kValidation},
      {"another zone", "timezone", "Europe/Paris", "Europe/Paris"},
      {"zone without a row", "timezone", nullptr, "Africa/Casablanca"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is removed before and after each case, so one case's setting never reaches the next
    // call.
    exec(std::string("DELETE FROM application_settings WHERE key='") + c.key + "'");
    if (c.value != nullptr) setting(c.key, c.value);
    const Json answer = overview({{"referenceDate", kReference}});
    // Error values are objects with a code, while expected scope fields are numbers or strings,
    // which is how the two kinds of case are told apart.
    if (c.expected.is_object()) {
      EXPECT_EQ(answer, Json({{"err", c.expected}}));
    } else {
      ASSERT_TRUE(answer.contains("ok")) << answer.dump();
      const char* field = std::string(c.key) == "timezone" ? "timezone" : "deadlineDays";
      EXPECT_EQ(answer["ok"]["scope"][field], c.expected);
    }
    exec(std::string("DELETE FROM application_settings WHERE key='") + c.key + "'");
  }
}

TEST_F(DashboardCommands, SectionsFollowThePermissions) {
  seed_figures();
  struct Case {
    std::vector<std::string> codes;  // empty with administrator = true: the Administrator role
    bool administrator;
    std::vector<std::string> overview_keys;
    Json actions;
    std::vector<std::string> trend_keys;
  };
  // The keys "scope", "overtime", "deadlines", "alerts", "departments" and "actions" appear for
  // every user, even one with no codes; the other sections and trends appear only with their
  // permission, and "actions" lists just the routes the user may open.
  const std::vector<Case> cases{
      {{},
       true,
       {"scope", "workforce", "attendance", "leave", "absence", "overtime", "deadlines", "alerts", "departments",
        "actions"},
       {"/employees/new", "/attendance", "/leaves", "/absences"},
       {"attendance", "absence", "leave"}},
      {{"attendance.view"},
       false,
       {"scope", "attendance", "overtime", "deadlines", "alerts", "departments", "actions"},
       {"/attendance"},
       {"attendance"}},
      {{"leave.read", "employees.create"},
       false,
       {"scope", "leave", "overtime", "deadlines", "alerts", "departments", "actions"},
       {"/employees/new", "/leaves"},
       {"leave"}},
      {{}, false, {"scope", "overtime", "deadlines", "alerts", "departments", "actions"}, Json::array(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Json(c.codes).dump());
    if (c.administrator) {
      sign_in_administrator();
    } else {
      sign_in_with(c.codes);
    }
    const Json answer = overview({{"referenceDate", kReference}});
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    const Json& ok = answer["ok"];
    EXPECT_EQ(keys(ok), c.overview_keys);
    EXPECT_EQ(ok["actions"], c.actions);
    // Overtime has data only for the administrator or with "attendance.view"; for the others the
    // key is present with a null value.
    EXPECT_EQ(ok["overtime"].is_null(), !c.administrator && c.codes != std::vector<std::string>{"attendance.view"});
    EXPECT_EQ(ok["deadlines"].is_null(), !c.administrator);
    EXPECT_EQ(ok["departments"].empty(), !c.administrator);
    const Json trend = trends({{"referenceDate", kReference}});
    ASSERT_TRUE(trend.contains("ok")) << trend.dump();
    EXPECT_EQ(keys(trend["ok"]), c.trend_keys);
  }
  // An inactive user is refused whatever the role holds.
  sign_in_administrator();
  // This comes after the loop, so the inactive flag set on the cached administrator cannot affect
  // the earlier cases.
  exec("UPDATE users SET is_active=0 WHERE id='" + user_.user_id + "'");
  EXPECT_EQ(overview({{"referenceDate", kReference}}), Json({{"err", kForbidden}}));
  EXPECT_EQ(trends({{"referenceDate", kReference}}), Json({{"err", kForbidden}}));
}

TEST_F(DashboardCommands, OverviewFiguresOfOneFixture) {
  seed_figures();
  sign_in_administrator();
  const Json answer = overview({{"referenceDate", kReference}});
  // e4 counts as hired although the hire date lies after the reference day, because hires are
  // counted over the whole month.
  EXPECT_EQ(section(answer, "workforce"), Json::parse(R"({"total":9,"active":8,"inactive":1,"hired":2})"));
  const Json attendance = section(answer, "attendance");
  // withoutSummary is 2 (e5, e9): e4 is active but not yet hired on the reference day, and e6 is
  // suspended, so neither is counted.
  EXPECT_EQ(attendance.dump(),
            R"({"present":2,"absent":1,"late":1,"onLeave":0,"rest":1,"unresolved":1,"withoutSummary":2,"recorded":5,)"
            R"("details":[)"
            R"({"employeeId":"e1","employeeName":"Sara Alaoui","department":"Finance","status":"ABSENT",)"
            R"("checkIn":"08:05:00","checkOut":null,"lateMinutes":0,"expectedMinutes":480},)"
            R"({"employeeId":"e2","employeeName":"Omar Benali","department":"Finance","status":"LATE",)"
            R"("checkIn":"08:05:00","checkOut":null,"lateMinutes":15,"expectedMinutes":480},)"
            R"({"employeeId":"e3","employeeName":"Nadia Chraibi","department":"Ressources","status":"HOLIDAY",)"
            R"("checkIn":"08:05:00","checkOut":null,"lateMinutes":0,"expectedMinutes":480},)"
            R"({"employeeId":"e7","employeeName":"Hamid Ghali","department":"Ressources","status":"MYSTERY",)"
            R"("checkIn":"08:05:00","checkOut":null,"lateMinutes":0,"expectedMinutes":480},)"
            R"({"employeeId":"e8","employeeName":"Amal Idrissi","department":null,"status":"PRESENT",)"
            R"("checkIn":"08:05:00","checkOut":null,"lateMinutes":0,"expectedMinutes":480}]})");
  // The details list the two upcoming requests, ordered by start date.
  EXPECT_EQ(section(answer, "leave").dump(),
            R"({"current":1,"pending":2,"upcoming":2,"inPeriod":4,"details":[)"
            R"({"id":"l7","employeeName":"Zineb Jabri","typeFr":"Congé annuel","typeAr":"عطلة سنوية",)"
            R"("start":"2025-03-20","end":"2025-03-21","minutes":480},)"
            R"({"id":"l4","employeeName":"Karim El Fassi","typeFr":"Congé annuel","typeAr":"عطلة سنوية",)"
            R"("start":"2025-04-09","end":"2025-04-10","minutes":480}]})");
  EXPECT_EQ(section(answer, "absence"),
            Json::parse(R"({"total":4,"justified":1,"unjustified":1,"requiringJustification":3,"previousTotal":1})"));
  EXPECT_EQ(section(answer, "overtime"), 75);
  // Employees without a department form a group with null id and name, listed first.
  EXPECT_EQ(answer["ok"]["departments"].dump(),
            R"([{"id":null,"name":null,"active":2,"total":2},{"id":"d1","name":"Finance","active":3,"total":4},)"
            R"({"id":"d2","name":"Ressources","active":3,"total":3}])");

  // A department filter narrows every section but not the department list.
  const Json filtered = overview({{"referenceDate", kReference}, {"departmentId", "d2"}});
  // In d2, e3 and e4 are hired in March; e3 and e7 have summaries, and neither has overtime.
  EXPECT_EQ(section(filtered, "workforce"), Json::parse(R"({"total":3,"active":3,"inactive":0,"hired":2})"));
  EXPECT_EQ(section(filtered, "attendance")["recorded"], 2);
  EXPECT_EQ(section(filtered, "overtime"), 0);
  EXPECT_EQ(filtered["ok"]["departments"], answer["ok"]["departments"]);
  // A status filter narrows the department list too.
  const Json suspended = overview({{"referenceDate", kReference}, {"employeeStatus", "suspended"}});
  EXPECT_EQ(section(suspended, "workforce"), Json::parse(R"({"total":1,"active":0,"inactive":1,"hired":0})"));
  // Only e6 matches, so groups with no matching employee, the null one included, drop out of the
  // list.
  EXPECT_EQ(suspended["ok"]["departments"].dump(), R"([{"id":"d1","name":"Finance","active":0,"total":1}])");
  // A department id that names nothing gives empty figures.
  const Json nothing = overview({{"referenceDate", kReference}, {"departmentId", std::string(128, 'x')}});
  EXPECT_EQ(section(nothing, "workforce"), Json::parse(R"({"total":0,"active":0,"inactive":0,"hired":0})"));
  EXPECT_EQ(section(nothing, "leave")["details"], Json::array());
}

// Ids p00 to p13 come from the two-digit format; only p13 is absent.
TEST_F(DashboardCommands, AttendanceDetailsStopAtTwelve) {
  department("d1", "Finance");
  for (int i = 0; i < 14; ++i) {
    char id[8];
    std::snprintf(id, sizeof(id), "p%02d", i);
    employee(id, "Prenom", std::string("Nom") + id, "'d1'");
    summary(id, kReference, i == 13 ? "ABSENT" : "PRESENT");
  }
  sign_in_administrator();
  const Json attendance = section(overview({{"referenceDate", kReference}}), "attendance");
  ASSERT_EQ(attendance["details"].size(), 12u);
  // The absent employee comes first, ahead of p00, although its id sorts last; recorded still
  // counts all fourteen summaries.
  EXPECT_EQ(attendance["details"][0]["employeeId"], "p13");
  EXPECT_EQ(attendance["details"][1]["employeeId"], "p00");
  EXPECT_EQ(attendance["recorded"], 14);
}

TEST_F(DashboardCommands, TrendsOfTheMonthAndTheMonthBefore) {
  seed_figures();
  sign_in_administrator();
  const Json answer = trends({{"referenceDate", kReference}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  // Attendance covers only days of the chosen month that have summaries, a REST_DAY giving a row
  // of zeros, while absence and leave are counted by month over the previous month and this one;
  // leave is counted by start month, so l6 falls in February.
  EXPECT_EQ(answer["ok"].dump(),
            R"({"attendance":{"data":[{"date":"2025-03-03","present":1,"absent":0,"late":0},)"
            R"({"date":"2025-03-09","present":0,"absent":0,"late":0},)"
            R"({"date":"2025-03-10","present":2,"absent":1,"late":1}],"error":null},)"
            R"("absence":{"data":[{"month":"2025-02","count":1},{"month":"2025-03","count":4}],"error":null},)"
            R"("leave":{"data":[{"month":"2025-02","count":1},{"month":"2025-03","count":3}],"error":null}})");
  // A month without summaries gives empty lists, not null.
  EXPECT_EQ(trends({{"referenceDate", kReference}, {"month", "2023-07"}})["ok"].dump(),
            R"({"attendance":{"data":[],"error":null},"absence":{"data":[],"error":null},)"
            R"("leave":{"data":[],"error":null}})");
}

// With the reference day 10 March and 30 days, contracts ending up to 9 April qualify: c1, already
// ended, is CRITICAL, and c2, ending on the reference day, is a WARNING. c4 ends a day too late,
// c5 is expired and c6 has no end date.
TEST_F(DashboardCommands, ContractDeadlines) {
  department("d1", "Finance");
  employee("e1", "Sara", "Alaoui", "'d1'");
  employee("e2", "Omar", "Benali", "'d1'");
  contract("c1", "e1", "'2025-03-09'");
  contract("c2", "e2", "'2025-03-10'");
  contract("c3", "e1", "'2025-04-09'");
  contract("c4", "e2", "'2025-04-10'");
  contract("c5", "e1", "'2020-01-01'", "expired");
  contract("c6", "e2", "NULL");
  sign_in_administrator();
  const Json deadlines = section(overview({{"referenceDate", kReference}}), "deadlines");
  EXPECT_EQ(deadlines.dump(),
            R"([{"id":"contract:c1","kind":"contract","severity":"CRITICAL","count":1,"entityId":"c1",)"
            R"("employeeName":"Sara Alaoui","dueDate":"2025-03-09","actionRoute":"/contracts"},)"
            R"({"id":"contract:c2","kind":"contract","severity":"WARNING","count":1,"entityId":"c2",)"
            R"("employeeName":"Omar Benali","dueDate":"2025-03-10","actionRoute":"/contracts"},)"
            R"({"id":"contract:c3","kind":"contract","severity":"WARNING","count":1,"entityId":"c3",)"
            R"("employeeName":"Sara Alaoui","dueDate":"2025-04-09","actionRoute":"/contracts"}])");

  // Twenty-five qualifying contracts: the twenty earliest by end date, then by id.
  std::vector<std::pair<std::string, std::string>> qualifying{{"2025-03-09", "c1"}, {"2025-03-10", "c2"},
                                                              {"2025-04-09", "c3"}};
  // Ids run downward from k21 while end dates cycle through the 11th to the 14th, so insertion
  // order differs from the expected order of end date, then id.
  for (int i = 0; i < 22; ++i) {
    char id[8];
    char end[16];
    std::snprintf(id, sizeof(id), "k%02d", 21 - i);
    std::snprintf(end, sizeof(end), "2025-03-%02d", 11 + i % 4);
    contract(id, i % 2 == 0 ? "e1" : "e2", std::string("'") + end + "'");
    qualifying.emplace_back(end, id);
  }
  std::sort(qualifying.begin(), qualifying.end());
  const Json many = section(overview({{"referenceDate", kReference}}), "deadlines");
  ASSERT_EQ(many.size(), 20u);
  for (std::size_t i = 0; i < many.size(); ++i) {
    EXPECT_EQ(many[i]["entityId"], qualifying[i].second) << i;
  }
}

TEST_F(DashboardCommands, AlertsComeFromPendingLeaveAndAbsencesToJustify) {
  department("d1", "Finance");
  employee("e1", "Sara", "Alaoui", "'d1'");
  sign_in_administrator();
  // No pending leave and no absence to justify gives an empty list, not null.
  EXPECT_EQ(overview({{"referenceDate", kReference}})["ok"]["alerts"], Json::array());
  for (const char* id : {"l1", "l2", "l3"}) leave(id, "e1", "2025-05-01", "2025-05-02", "PENDING");
  absence("a1", "e1", "2025-03-01", "RECORDED", 1);
  // Leave alerts count every pending request, whatever its dates; both alerts carry the reference
  // day as their due date.
  EXPECT_EQ(overview({{"referenceDate", kReference}})["ok"]["alerts"].dump(),
            R"([{"id":"leave","kind":"leave","severity":"WARNING","count":3,"entityId":null,"employeeName":null,)"
            R"("dueDate":"2025-03-10","actionRoute":"/leaves?status=PENDING"},)"
            R"({"id":"absence","kind":"absence","severity":"WARNING","count":1,"entityId":null,"employeeName":null,)"
            R"("dueDate":"2025-03-10","actionRoute":"/absences"}])");
  // Without "absence.read" there is no absence alert.
  sign_in_with({"leave.read"});
  const Json alerts = overview({{"referenceDate", kReference}})["ok"]["alerts"];
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]["kind"], "leave");
}

TEST_F(DashboardCommands, StatsCountEmployeesAndActiveCatalogues) {
  user_ = harness_.sign_in({"employees.view"});
  // Archived departments and positions are not counted; suspended employees count in the total but
  // not among the active.
  EXPECT_EQ(call("get_dashboard_stats", Json::object()).dump(),
            R"({"ok":{"totalEmployees":0,"activeEmployees":0,"totalDepartments":0,"totalPositions":0}})");
  department("d1", "Finance");
  department("d2", "Archives", "archived");
  exec("INSERT INTO positions(id,title,status) VALUES('p1','Comptable','active'),('p2','Ancien','archived')");
  employee("e1", "Sara", "Alaoui", "'d1'");
  employee("e2", "Omar", "Benali", "'d2'", "suspended");
  EXPECT_EQ(call("get_dashboard_stats", Json::object()).dump(),
            R"({"ok":{"totalEmployees":2,"activeEmployees":1,"totalDepartments":1,"totalPositions":1}})");
  sign_in_with({"leave.read"});
  // Without "employees.view" the stats are refused.
  EXPECT_EQ(call("get_dashboard_stats", Json::object()), Json({{"err", kForbidden}}));
}

// Through the headless driver, whose standard error the test reads: a section that meets a value
// of the wrong kind is answered in place with the two fixed lines; a department list that cannot
// be read fails the whole call.
TEST(DashboardDriver, FailuresAreReportedWithFixedLinesOnly) {
  test_support::TempDir root;
  const auto data_dir = root.path() / "data" / "com.tavrel.orvanta";
  std::string user_id;
  std::string session_id;
  {
    // The block closes the seeding connection before the driver process opens the same database.
    auto database = test_support::open_database_or_throw(data_dir);
    auto connection = database::connect(database);
    ASSERT_TRUE(connection) << connection.error();
    auto& c = connection.value().connection;
    const std::string role = test_support::seed_role(c, "Administrator");
    user_id = test_support::seed_user(c, role, "admin");
    session_id = test_support::seed_session(c, user_id);
    // The late_minutes value 'x' is text where a number is read, which makes the attendance
    // section fail while the other sections still answer.
    c.exec("INSERT INTO departments(id,name) VALUES('d1','Finance');"
           "INSERT INTO employees(id,matricule,first_name,last_name,department_id) VALUES"
           "('e1','M1','Sara','Alaoui','d1'),('e2','M2','Omar','Benali','d1');"
           "INSERT INTO attendance_daily_summaries(id,employee_id,date_key,status,late_minutes) VALUES"
           "('s1','e1','2025-03-10','LATE','x');"
           "INSERT INTO leave_types(id,code,name_fr,name_ar) VALUES('lt1','CA','Congé annuel','عطلة سنوية');"
           "INSERT INTO leave_requests(id,employee_id,leave_type_id,start_date,end_date,requested_minutes,status) "
           "VALUES('l1','e2','lt1','2025-04-01','2025-04-02',480,'PENDING');");
  }
  // The seeded session id reaches the driver process through its environment.
  test_support::IpcDriver driver(root.path(), {{"TAVREL_TEST_SESSION_ID", session_id}},
                                 test_support::testing_driver_path());
  const Json args = {{"userId", user_id}, {"filters", {{"referenceDate", kReference}}}};
  Json answer = driver.call("get_dashboard_overview", args);
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const Json& ok = answer["ok"];
  EXPECT_EQ(ok["attendance"], Json::parse(R"({"data":null,"error":"QUERY_FAILED"})"));
  EXPECT_EQ(ok["workforce"]["data"], Json::parse(R"({"total":2,"active":2,"inactive":0,"hired":0})"));
  EXPECT_EQ(ok["leave"]["data"]["pending"], 1);
  EXPECT_EQ(ok["alerts"].size(), 1u);
  EXPECT_EQ(ok["overtime"]["data"], 0);
  const std::string section_lines =
      "Application database operation failed\nDashboard section failed: Unable to complete the operation\n";

  // A department name stored as a blob: the department list fails and with it the whole call.
  {
    // busy_timeout waits while the running driver still holds the database, instead of failing
    // with a busy error.
    auto c = database::Connection::open((data_dir / "tavrel-orvanta.db").string(), SQLITE_OPEN_READWRITE);
    c.exec("PRAGMA busy_timeout=10000; UPDATE departments SET name=X'46696e616e6365' WHERE id='d1'");
  }
  // A department list that cannot be read turns the whole answer into an error with the code
  // "DATABASE".
  EXPECT_EQ(driver.call("get_dashboard_overview", args)["err"], Json::parse(R"({"code":"DATABASE"})"));
  // The driver still exits with status 0 after a failed call.
  EXPECT_EQ(driver.finish(), 0);
  // The second call's attendance section fails too (the same summary) before the department list.
  EXPECT_EQ(driver.stderr_text(), section_lines + section_lines + "Application database operation failed\n");
}

}  // namespace
}  // namespace tavrel
