// Manual correction of a daily summary through the invoke path: the checks, the lock that later
// punches respect, and the audit row.

#include <string>
#include <vector>

#include "attendance/attendance_test_support.hpp"

namespace tavrel {
namespace {

using attendance_testing::AttendanceCommandsFixture;

// The exact err text every refused correction expects.
constexpr const char* kInvalidCorrection = "Correction de pointage invalide.";
constexpr const char* kDay = "2025-06-16";  // a Monday

class SummaryCorrection : public AttendanceCommandsFixture {
 protected:
  // One employee made with add_employee's default arguments.
  SummaryCorrection() : employee_(add_employee("C-001", "Hicham", "Ouazzani")) {}

  // The id of the employee's summary of the day, after a morning punch.
  std::string punched_summary() {
    // The check-in creates the day's summary row; the query expects exactly one row for this
    // employee.
    EXPECT_TRUE(punch(employee_, "CHECK_IN", kDay, "08:30").contains("ok"));
    return one("SELECT id FROM attendance_daily_summaries WHERE employee_id = '" + employee_ + "'");
  }
  // An accepted correction: 420, 0, 0 and 60 minutes, PRESENT, and a reason; unlike the other
  // commands, its arguments sit at the top level with no wrapper key.
  static Json correction(const std::string& summary_id) {
    return {{"summaryId", summary_id}, {"workedMinutes", 420}, {"lateMinutes", 0},     {"overtimeMinutes", 0},
            {"absenceMinutes", 60},    {"status", "PRESENT"},  {"lockReason", "Badge défectueux"}};
  }
  // The corrected columns of the summary and the count of correction audit rows.
  std::string state() {
    // Pipe-joined corrected columns, ending with the count of MANUAL_OVERRIDE audit rows across
    // all summaries.
    return one("SELECT worked_minutes || '|' || late_minutes || '|' || overtime_minutes || '|' || absence_minutes "
               "|| '|' || status || '|' || is_manually_locked || '|' || COALESCE(lock_reason, '<null>') || '|' || "
               "(SELECT COUNT(*) FROM audit_logs WHERE action = 'MANUAL_OVERRIDE') FROM attendance_daily_summaries "
               "WHERE employee_id = '" + employee_ + "'");
  }

  std::string employee_;
};

TEST_F(SummaryCorrection, FiguresWithinADayAKnownStatusAndAReasonAreRequired) {
  const std::string id = punched_summary();
  struct Case {
    std::string key;
    Json value;
  };
  // Refused: 1441 is one minute over a day of 1440, negatives, a lower-case, unknown or empty
  // status, and a reason that is empty or only whitespace, including the ideographic space U+3000
  // outside ASCII.
  const std::vector<Case> refused = {
      {"workedMinutes", 1441},    {"lateMinutes", -1},     {"overtimeMinutes", 1441}, {"absenceMinutes", -1},
      {"status", "present"},      {"status", "HOLIDAY"},   {"status", ""},            {"lockReason", ""},
      {"lockReason", " \t\n "},   {"lockReason", "\u3000"},
  };
  const std::string before = state();
  for (const Case& c : refused) {
    SCOPED_TRACE(c.key + " = " + c.value.dump());
    Json args = correction(id);
    args[c.key] = c.value;
    EXPECT_EQ(call(admin_, "update_attendance_summary", args), Json({{"err", kInvalidCorrection}}));
  }
  EXPECT_EQ(state(), before);

  // 60.0 and 1e2 are whole in value, so they are written straight into the text; both must fail
  // while the arguments are decoded.
  for (const std::string fraction : {"60.0", "1e2"}) {
    Json args = correction(id);
    args["userId"] = admin_.user_id;
    std::string text = args.dump();
    const std::string needle = "\"workedMinutes\":420";
    // The dumped arguments must contain the needle exactly as written for this replacement to
    // apply.
    text.replace(text.find(needle), needle.size(), "\"workedMinutes\":" + fraction);
    harness_.set_session(admin_.session_id);
    const invoke::InvokeAnswer answer = harness_.invoke("update_attendance_summary", text);
    EXPECT_FALSE(answer.ok);
    // rfind(prefix, 0) == 0 checks that the error text starts with the prefix.
    EXPECT_EQ(answer.value.get<std::string>().rfind("invalid args `workedMinutes`", 0), 0u) << answer.value.dump();
  }
  // manager_ is refused and the summary stays as it was.
  EXPECT_EQ(call(manager_, "update_attendance_summary", correction(id)), Json({{"err", "Accès non autorisé."}}));
  EXPECT_EQ(state(), before);
}

TEST_F(SummaryCorrection, ACorrectionLocksTheDayAgainstLaterPunches) {
  const std::string id = punched_summary();
  Json args = correction(id);
  // A reason with outer spaces, 1440 worked minutes and status ABSENT are all accepted; the reason
  // is stored untrimmed.
  args["lockReason"] = "  Badge défectueux ";
  args["workedMinutes"] = 1440;
  args["status"] = "ABSENT";  // figures and status are not compared
  EXPECT_EQ(call(admin_, "update_attendance_summary", args), Json({{"ok", nullptr}}));
  // Worked, late, overtime and absence minutes, status, lock flag, reason as sent, one audit row.
  const std::string corrected = "1440|0|0|60|ABSENT|1|  Badge défectueux |1";
  EXPECT_EQ(state(), corrected);
  EXPECT_EQ(one("SELECT user_id || '|' || module || '|' || entity_type || '|' || entity_id || '|' || description "
                "|| '|' || metadata_json FROM audit_logs WHERE action = 'MANUAL_OVERRIDE'"),
            admin_.user_id + "|attendance|attendance_daily_summary|" + id +
                "|Ajustement manuel résumé pointage:   Badge défectueux |{}");
  // updated_by becomes the admin, while first_check_in and expected_minutes of 480 keep the values
  // the punch computed.
  EXPECT_EQ(one("SELECT updated_by || '|' || first_check_in || '|' || expected_minutes FROM "
                "attendance_daily_summaries"),
            admin_.user_id + "|08:30|480");

  // A later punch is stored, but the day keeps its corrected figures.
  ASSERT_TRUE(punch(employee_, "CHECK_OUT", kDay, "17:30").contains("ok"));
  // The check-out is stored as a second event, yet the summary keeps its figures and
  // last_check_out stays NULL.
  EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_events"), "2");
  EXPECT_EQ(state(), corrected);
  EXPECT_EQ(one("SELECT COALESCE(last_check_out, '<null>') FROM attendance_daily_summaries"), "<null>");
  const Json row = day_row(kDay, employee_);
  EXPECT_EQ(row["is_manually_locked"], true);
  EXPECT_EQ(row["lock_reason"], "  Badge défectueux ");
  EXPECT_EQ(row["worked_minutes"], 1440);
  EXPECT_EQ(row["status"], "ABSENT");

  // So does a clock import of the same day.
  const Json imported = call(admin_, "import_biometric_events",
                             {{"rows", Json::array({Json{{"matricule", "C-001"},
                                                         {"date", kDay},
                                                         {"time", "07:00"},
                                                         {"event_type", "IN"}}})}});
  ASSERT_TRUE(imported.contains("ok")) << imported.dump();
  // The imported row is counted and stored as an event even though the locked day ignores it.
  EXPECT_EQ(imported["ok"]["imported_count"], 1);
  EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_events"), "3");
  EXPECT_EQ(state(), corrected);
  // The 07:00 import is earlier than 08:30 but does not move first_check_in.
  EXPECT_EQ(one("SELECT first_check_in FROM attendance_daily_summaries"), "08:30");

  // A second correction overwrites the figures and keeps the lock.
  Json again = correction(id);
  again["status"] = "LATE";
  again["lateMinutes"] = 25;
  EXPECT_EQ(call(admin_, "update_attendance_summary", again), Json({{"ok", nullptr}}));
  // The reason is now stored without spaces, the lock stays 1 and a second audit row is added.
  EXPECT_EQ(state(), "420|25|0|60|LATE|1|Badge défectueux|2");
}

TEST_F(SummaryCorrection, ASummaryIdThatNamesNoRowIsRefusedAndNotRecorded) {
  punched_summary();
  const std::string before = state();
  // An empty id and an unknown id both get the generic database message and add no audit row.
  for (const std::string& id : {std::string(), std::string("no-such-summary")}) {
    EXPECT_EQ(call(admin_, "update_attendance_summary", correction(id)),
              Json({{"err", "Unable to complete the requested operation."}}));
  }
  EXPECT_EQ(state(), before);
  EXPECT_EQ(one("SELECT COUNT(*) FROM audit_logs WHERE action = 'MANUAL_OVERRIDE'"), "0");
}

}  // namespace
}  // namespace tavrel
