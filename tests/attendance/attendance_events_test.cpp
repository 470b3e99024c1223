// Punches entered by hand and listed back, through the invoke path.

#include <string>
#include <vector>

#include "attendance/attendance_test_support.hpp"

namespace tavrel {
namespace {

using attendance_testing::AttendanceCommandsFixture;

class AttendanceEvents : public AttendanceCommandsFixture {
 protected:
  // Events, summaries and audit rows: what a refused punch could have touched.
  std::string footprint() {
    // Joined as events/summaries/audit, so one string comparison checks all three counts at once.
    return one("SELECT (SELECT COUNT(*) FROM attendance_events) || '/' || "
               "(SELECT COUNT(*) FROM attendance_daily_summaries) || '/' || (SELECT COUNT(*) FROM audit_logs)");
  }
};

TEST_F(AttendanceEvents, APunchIsStoredAtItsInstantSummarisedAndAudited) {
  const std::string employee = add_employee("M-001", "Salma", "Idrissi");
  const Json answer = punch(employee, "CHECK_IN", "2025-06-16", "08:30");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const std::string id = answer["ok"];
  // The returned id has the 36-character UUID text form, with the version digit at index 14 set to
  // 4.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');

  const Json events = value(manager_, "list_employee_attendance_events",
                            {{"employeeId", employee}, {"dateKey", "2025-06-16"}});
  ASSERT_EQ(events.size(), 1u);
  const Json& event = events[0];
  std::vector<std::string> keys;
  // Collects the keys in the order the answer gives them, so the check also pins the column order
  // of the listing.
  for (auto it = event.begin(); it != event.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "employee_id", "event_type", "timestamp_utc", "date_key",
                                            "time_key", "source", "notes", "created_at"}));
  EXPECT_EQ(event["id"], id);
  EXPECT_EQ(event["event_type"], "CHECK_IN");
  // 08:30 local on 2025-06-16 is stored as 07:30 UTC; the offsets on other dates are covered in
  // the next test.
  EXPECT_EQ(event["timestamp_utc"], "2025-06-16T07:30:00Z");
  EXPECT_EQ(event["time_key"], "08:30");
  EXPECT_EQ(event["source"], "MANUAL_WEB");
  EXPECT_EQ(event["notes"], nullptr);

  // The audit row holds the acting user, the action, the module, the entity type and the new
  // event's id, a French description built from type, date and time, and empty metadata.
  EXPECT_EQ(one("SELECT user_id || '|' || action || '|' || module || '|' || entity_type || '|' || entity_id || '|' "
                "|| description || '|' || metadata_json FROM audit_logs WHERE action = 'PUNCH'"),
            manager_.user_id + "|PUNCH|attendance|attendance_event|" + id +
                "|Pointage CHECK_IN le 2025-06-16 à 08:30|{}");
  // The day's summary exists at once, written by the punching user.
  EXPECT_EQ(one("SELECT first_check_in || '|' || status || '|' || updated_by FROM attendance_daily_summaries"),
            "08:30|PRESENT|" + manager_.user_id);
}

TEST_F(AttendanceEvents, SecondsSourceAndNotesAreKeptAsGiven) {
  const std::string employee = add_employee("M-002", "Omar", "Alaoui");
  // MANUAL_OUT is an accepted type, and the seconds are kept both in time_key and in the UTC
  // instant.
  Json payload = punch_payload(employee, "MANUAL_OUT", "2025-06-16", "17:45:30");
  // An empty source is stored empty instead of MANUAL_WEB, and the unknown key is ignored.
  payload["source"] = "";
  payload["notes"] = "Oubli du badge";
  payload["ignored"] = 3;
  ASSERT_TRUE(call(manager_, "record_attendance_event", {{"payload", payload}}).contains("ok"));
  EXPECT_EQ(one("SELECT timestamp_utc || '|' || time_key || '|' || source || '|' || notes FROM attendance_events"),
            "2025-06-16T16:45:30Z|17:45:30||Oubli du badge");
}

TEST_F(AttendanceEvents, LocalTimesAndBadInputFollowTheZoneAndTheCheckOrder) {
  const std::string employee = add_employee("M-003", "Nadia", "Berrada");
  struct Case {
    std::string employee, type, date, time;
    std::string instant;  // empty when refused
    std::string error;
  };
  // The offsets: 0 on 2025-03-17, and +1 on 2025-04-06 from 03:00 and in June, where 00:30 falls
  // on the previous UTC day. 02:30 on 2025-04-06 and on 2025-02-23 has no single instant and is
  // refused.
  const std::vector<Case> cases = {
      {employee, "CHECK_IN", "2025-03-17", "08:30", "2025-03-17T08:30:00Z", ""},
      {employee, "CHECK_IN", "2025-04-06", "03:30", "2025-04-06T02:30:00Z", ""},
      {employee, "CHECK_IN", "2025-06-16", "00:30", "2025-06-15T23:30:00Z", ""},
      {employee, "CHECK_IN", "2025-04-06", "02:30", "", "Heure locale ambiguë ou inexistante."},
      {employee, "CHECK_IN", "2025-02-23", "02:30", "", "Heure locale ambiguë ou inexistante."},
      {employee, "check_in", "2025-02-30", "08:30", "", "Type de pointage invalide."},
      {employee, "CHECK_IN", "2025-02-29", "08:30", "", "Date invalide."},
      {employee, "CHECK_IN", "2025-2-01", "08:30", "", "Date invalide."},
      {employee, "CHECK_IN", "2025-06-16", "8:30", "", "Heure invalide."},
      {employee, "CHECK_IN", "2025-06-16", "24:00", "", "Heure invalide."},
      {employee, "CHECK_IN", "2025-06-16", "08:30:4", "", "Heure invalide."},
      {"no-such-employee", "CHECK_IN", "2025-06-16", "08:30", "", "Unable to complete the requested operation."},
  };
  // A lower-case type with an impossible date gets the type error, so the type is checked before
  // the date. The unknown employee passes every format check and fails only with the generic
  // error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.date + " " + c.time);
    const std::string before = footprint();
    const Json answer = punch(c.employee, c.type, c.date, c.time);
    // A refusal must leave events, summaries and audit rows as they were, whichever check refused
    // it.
    if (c.instant.empty()) {
      EXPECT_EQ(answer, Json({{"err", c.error}}));
      EXPECT_EQ(footprint(), before);
    } else {
      ASSERT_TRUE(answer.contains("ok")) << answer.dump();
      EXPECT_EQ(one("SELECT timestamp_utc FROM attendance_events WHERE id = '" + answer["ok"].get<std::string>() + "'"),
                c.instant);
    }
  }
}

TEST_F(AttendanceEvents, ListingOrdersByLocalTextAndIgnoresUnknownKeys) {
  const std::string employee = add_employee("M-004", "Karim", "Tazi");
  ASSERT_TRUE(punch(employee, "CHECK_OUT", "2025-06-16", "12:00").contains("ok"));
  // 08:30:00 and 08:30 are different texts for the same minute. As text, '08:30' sorts before
  // '08:30:00', which sorts before '12:00', whatever order they were entered in.
  ASSERT_TRUE(punch(employee, "CHECK_IN", "2025-06-16", "08:30:00").contains("ok"));
  ASSERT_TRUE(punch(employee, "CHECK_IN", "2025-06-16", "08:30").contains("ok"));
  // The date filter keeps the 17th's punch out of the listing.
  ASSERT_TRUE(punch(employee, "CHECK_IN", "2025-06-17", "09:00").contains("ok"));
  const Json events = value(manager_, "list_employee_attendance_events",
                            {{"employeeId", employee}, {"dateKey", "2025-06-16"}});
  std::vector<std::string> times;
  for (const Json& event : events) times.push_back(event["time_key"]);
  EXPECT_EQ(times, (std::vector<std::string>{"08:30", "08:30:00", "12:00"}));
  // A date in another format matches no date_key and gives an empty list, not an error.
  EXPECT_EQ(value(manager_, "list_employee_attendance_events", {{"employeeId", employee}, {"dateKey", "16/06/2025"}}),
            Json::array());
  EXPECT_EQ(value(manager_, "list_employee_attendance_events", {{"employeeId", "nobody"}, {"dateKey", "2025-06-16"}}),
            Json::array());
}

TEST_F(AttendanceEvents, PermissionsAndSessionsGateEveryCommand) {
  const std::string employee = add_employee("M-005", "Hind", "Fassi");
  // One user holds employees.view alone and the other attendance.view alone: neither may record,
  // and the first may read no attendance command either.
  const auto read_only = harness_.sign_in({"employees.view"}, "Lecture seule");
  const auto viewer = harness_.sign_in({"attendance.view"}, "Lecteur présence");
  const Json payload = punch_payload(employee, "CHECK_IN", "2025-06-16", "08:30");

  EXPECT_EQ(call(read_only, "record_attendance_event", {{"payload", payload}}), Json({{"err", "Accès non autorisé."}}));
  EXPECT_EQ(call(viewer, "record_attendance_event", {{"payload", payload}}), Json({{"err", "Accès non autorisé."}}));
  EXPECT_EQ(call(read_only, "get_daily_attendance", {{"dateKey", "2025-06-16"}}),
            Json({{"err", "Accès non autorisé."}}));
  EXPECT_EQ(call(read_only, "get_employee_monthly_attendance", {{"employeeId", employee}, {"year", 2025}, {"month", 6}}),
            Json({{"err", "Accès non autorisé."}}));
  EXPECT_EQ(call(read_only, "list_employee_attendance_events", {{"employeeId", employee}, {"dateKey", "2025-06-16"}}),
            Json({{"err", "Accès non autorisé."}}));

  // The session belongs to the manager; the call names another user.
  harness_.set_session(manager_.session_id);
  Json args = {{"userId", admin_.user_id}, {"payload", payload}};
  // The invoke answers FORBIDDEN and no event is stored when the named userId is not the session's
  // user.
  const invoke::InvokeAnswer forged = harness_.invoke("record_attendance_event", args);
  EXPECT_FALSE(forged.ok);
  EXPECT_EQ(forged.value, Json({{"code", "FORBIDDEN"}}));
  EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_events"), "0");

  // A missing payload key is refused before the body runs.
  Json partial = payload;
  // Removing a required key makes the command refuse with an error that names that key.
  partial.erase("time_key");
  const Json refused = call(manager_, "record_attendance_event", {{"payload", partial}});
  ASSERT_TRUE(refused.contains("err"));
  EXPECT_NE(refused["err"].get<std::string>().find("time_key"), std::string::npos);
}

}  // namespace
}  // namespace tavrel
