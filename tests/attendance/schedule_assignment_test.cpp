// Assignment of work schedules to employees through the invoke path: the dates, both record forms,
// what the database refuses, and the assigned schedule reaching a punched day.

#include <string>
#include <vector>

#include "attendance/attendance_test_support.hpp"

namespace tavrel {
namespace {

using attendance_testing::AttendanceCommandsFixture;
using attendance_testing::SignedInUser;

using attendance_testing::kSeedSchedule;
// The exact err text every refused date case expects.
constexpr const char* kInvalidDates = "Dates de planning invalides.";

// One employee made with add_employee's default arguments; admin_ makes every assignment.
class ScheduleAssignment : public AttendanceCommandsFixture {
 protected:
  ScheduleAssignment() : employee_(add_employee("A-001", "Karim", "Tazi")) {}

  // Sends the payload under the "payload" argument key as admin_.
  Json assign(const Json& payload) { return call(admin_, "assign_employee_schedule", {{"payload", payload}}); }
  // end_date is left out of the object entirely when end is null, not sent as a JSON null; this is
  // the "left out" meaning of a null end in the date cases.
  static Json payload(const std::string& employee, const std::string& schedule, const std::string& start,
                      const Json& end = Json()) {
    Json built = {{"employee_id", employee}, {"schedule_id", schedule}, {"start_date", start}};
    if (!end.is_null()) built["end_date"] = end;
    return built;
  }
  // Reads as "assignments/ASSIGN audit rows", which a refused call must leave unchanged.
  std::string footprint() {
    return one("SELECT (SELECT COUNT(*) FROM employee_schedules) || '/' || "
               "(SELECT COUNT(*) FROM audit_logs WHERE action = 'ASSIGN')");
  }
  // Sends the arguments as raw text, so a payload that a Json object cannot hold, such as one with
  // a repeated key, still reaches the command.
  Json call_text(const SignedInUser& user, const std::string& command, const std::string& args) {
    harness_.set_session(user.session_id);
    return Json::parse(harness_.wire(command, args));
  }

  std::string employee_;
};

TEST_F(ScheduleAssignment, DatesAreRealKeysAndTheEndIsNotBeforeTheStart) {
  struct Case {
    std::string start;
    Json end;  // null: left out
    bool accepted;
  };
  // An end the day before the start is refused, an equal end is accepted, an empty end is refused
  // rather than taken as absent, and an unpadded month, 30 February or a leading space each fail
  // the date check.
  const std::vector<Case> cases = {
      {"2025-06-10", "2025-06-09", false}, {"2025-06-10", "2025-06-10", true}, {"2025-06-10", "2025-07-01", true},
      {"2025-06-10", Json(), true},        {"2025-06-10", "", false},          {"2025-06-10", "2025-2-5", false},
      {"2025-2-05", Json(), false},        {"2025-02-30", Json(), false},      {" 2025-06-10", Json(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " .. " + c.end.dump());
    const std::string before = footprint();
    const Json answer = assign(payload(employee_, kSeedSchedule, c.start, c.end));
    if (c.accepted) {
      ASSERT_TRUE(answer.contains("ok")) << answer.dump();
      const std::string id = answer["ok"];
      EXPECT_EQ(id.size(), 36u);
      // In a hyphenated UUID text, position 14 holds the version digit, so this expects a version
      // 4 id.
      EXPECT_EQ(id[14], '4');
      // Mirrors COALESCE in the query, so an omitted end reads "<null>".
      const std::string end = c.end.is_null() ? "<null>" : c.end.get<std::string>();
      EXPECT_EQ(one("SELECT employee_id || '|' || schedule_id || '|' || start_date || '|' || "
                    "COALESCE(end_date, '<null>') || '|' || created_by FROM employee_schedules WHERE id = '" +
                    id + "'"),
                employee_ + "|" + kSeedSchedule + "|" + c.start + "|" + end + "|" + admin_.user_id);
    } else {
      EXPECT_EQ(answer, Json({{"err", kInvalidDates}}));
      // A refused assignment adds neither a row nor an audit row.
      EXPECT_EQ(footprint(), before);
    }
  }
}

// Two identical open-ended assignments for the same day are both stored with distinct ids; nothing
// refuses the overlap.
TEST_F(ScheduleAssignment, EachCallAddsOneRowAndOneAuditRow) {
  const std::string first = assign(payload(employee_, kSeedSchedule, "2025-06-01"))["ok"];
  const std::string second = assign(payload(employee_, kSeedSchedule, "2025-06-01"))["ok"];
  EXPECT_NE(first, second);
  EXPECT_EQ(one("SELECT COUNT(*) FROM employee_schedules WHERE end_date IS NULL"), "2");
  // The audit text is built from the schedule id and the employee id.
  EXPECT_EQ(one("SELECT user_id || '|' || module || '|' || entity_type || '|' || description || '|' || "
                "metadata_json FROM audit_logs WHERE action = 'ASSIGN' AND entity_id = '" + first + "'"),
            admin_.user_id + "|attendance|employee_schedule|Assignation planning " + kSeedSchedule +
                " à l'employé " + employee_ + "|{}");
}

TEST_F(ScheduleAssignment, ThePayloadMayComeAsAnArrayButNeverWithARepeatedKey) {
  // The array form is positional: employee_id, schedule_id, start_date, end_date; the null end is
  // stored as NULL.
  const Json as_array = Json::array({employee_, kSeedSchedule, "2025-06-01", nullptr});
  const Json answer = call(admin_, "assign_employee_schedule", {{"payload", as_array}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(one("SELECT start_date || '|' || COALESCE(end_date, '<null>') FROM employee_schedules"),
            "2025-06-01|<null>");

  const std::string before = footprint();
  // Raw text with start_date twice, which a Json object would collapse to one key.
  const std::string repeated = R"({"userId":")" + admin_.user_id + R"(","payload":{"employee_id":")" + employee_ +
                               R"(","schedule_id":")" + kSeedSchedule +
                               R"(","start_date":"2025-06-01","start_date":"2025-07-01"}})";
  EXPECT_EQ(call_text(admin_, "assign_employee_schedule", repeated),
            Json({{"err", "invalid args `payload` for command `assign_employee_schedule`: duplicate field "
                          "`start_date`"}}));
  // A three-element array lacks the end_date slot and is refused, as is an object without
  // start_date, though an object may leave out end_date.
  const Json short_array = Json::array({employee_, kSeedSchedule, "2025-06-01"});
  EXPECT_TRUE(call(admin_, "assign_employee_schedule", {{"payload", short_array}}).contains("err"));
  EXPECT_TRUE(assign({{"employee_id", employee_}, {"schedule_id", kSeedSchedule}}).contains("err"));
  // None of the refused forms wrote a row or an audit row.
  EXPECT_EQ(footprint(), before);
}

TEST_F(ScheduleAssignment, NamesThatExistNowhereAreRefusedByTheDatabase) {
  const std::string before = footprint();
  for (const Json& refused : {payload("emp-unknown", kSeedSchedule, "2025-06-01"),
                              payload(employee_, "sched-unknown", "2025-06-01")}) {
    // Both unknown ids reach the database and come back as its generic message, not the date
    // message.
    EXPECT_EQ(assign(refused), Json({{"err", "Unable to complete the requested operation."}}));
  }
  // manager_ is refused before anything is written.
  EXPECT_EQ(call(manager_, "assign_employee_schedule", {{"payload", payload(employee_, kSeedSchedule, "2025-06-01")}}),
            Json({{"err", "Accès non autorisé."}}));
  EXPECT_EQ(footprint(), before);
  // An archived employee and an inactive schedule are accepted all the same.
  const std::string archived = add_employee("A-002", "Leila", "Bennani", "archived");
  // The seed schedule is made inactive; assigning it is still accepted.
  exec(std::string("UPDATE work_schedules SET is_active = 0 WHERE id = '") + kSeedSchedule + "'");
  EXPECT_TRUE(assign(payload(archived, kSeedSchedule, "2025-06-01")).contains("ok"));
}

TEST_F(ScheduleAssignment, APunchedDayFollowsTheAssignedSchedule) {
  Json schedule = {{"name", "Équipe de l'aube"}};
  // Monday to Friday run 06:00 to 14:00 with a 30-minute break; weekend keys are left out.
  for (const char* day : {"monday", "tuesday", "wednesday", "thursday", "friday"}) {
    const std::string prefix = day;
    schedule[prefix + "_start"] = "06:00";
    schedule[prefix + "_end"] = "14:00";
    schedule[prefix + "_break_minutes"] = 30;
  }
  // value() gives the ok value, here the new schedule's id.
  const std::string schedule_id = value(admin_, "save_work_schedule", {{"payload", schedule}});
  ASSERT_FALSE(schedule_id.empty());
  ASSERT_TRUE(assign(payload(employee_, schedule_id, "2025-06-01")).contains("ok"));

  // A Monday check-in at 06:40, forty minutes after the assigned start.
  ASSERT_TRUE(punch(employee_, "CHECK_IN", "2025-06-16", "06:40").contains("ok"));
  const Json row = day_row("2025-06-16", employee_);
  EXPECT_EQ(row["schedule_name"], "Équipe de l'aube");
  // 450 is the 480 minutes from 06:00 to 14:00 less the 30-minute break.
  EXPECT_EQ(row["expected_minutes"], 450);
  // 40 is 06:40 minus the 06:00 start.
  EXPECT_EQ(row["late_minutes"], 40);
  EXPECT_EQ(row["status"], "LATE");

  // Another employee, unassigned, still follows the default schedule.
  const std::string other = add_employee("A-003", "Sara", "Amrani");
  // The unassigned employee's day takes its name from the seed schedule.
  ASSERT_TRUE(punch(other, "CHECK_IN", "2025-06-16", "08:30").contains("ok"));
  EXPECT_EQ(day_row("2025-06-16", other)["schedule_name"],
            one(std::string("SELECT name FROM work_schedules WHERE id = '") + kSeedSchedule + "'"));
}

}  // namespace
}  // namespace tavrel
