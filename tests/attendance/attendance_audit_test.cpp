// A schedule saved, a schedule assigned and a day corrected are one with their audit row: when the
// audit row cannot be written, the call answers the audit writer's error and nothing of the change
// is stored, so that a retry does not make a second one.

#include <string>
#include <vector>

#include "attendance/attendance_test_support.hpp"

namespace tavrel {
namespace {

using attendance_testing::AttendanceCommandsFixture;
using attendance_testing::kSeedSchedule;

using AttendanceAudit = AttendanceCommandsFixture;

// A schedule as the screen sends it: Monday to Friday 08:30-17:30 with an hour's break.
Json schedule_payload(const std::string& name) {
  Json payload = {{"name", name}, {"is_default", true}};
  for (const char* day : {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"}) {
    const std::string prefix = day;
    const bool workday = prefix != "saturday" && prefix != "sunday";
    payload[prefix + "_start"] = workday ? Json("08:30") : Json();
    payload[prefix + "_end"] = workday ? Json("17:30") : Json();
    payload[prefix + "_break_minutes"] = workday ? 60 : 0;
    payload[prefix + "_is_workday"] = workday;
  }
  return payload;
}

TEST_F(AttendanceAudit, AChangeWhoseAuditRowFailsIsNotStored) {
  const std::string employee = add_employee("A-001", "Karim", "Tazi");
  ASSERT_TRUE(punch(employee, "CHECK_IN", "2025-06-16", "08:30").contains("ok"));
  const std::string summary = one("SELECT id FROM attendance_daily_summaries WHERE employee_id = '" + employee + "'");

  Json update = schedule_payload("Horaire renommé");
  update["id"] = kSeedSchedule;
  const Json correction = {{"summaryId", summary}, {"workedMinutes", 420},    {"lateMinutes", 0},
                           {"overtimeMinutes", 0}, {"absenceMinutes", 60},    {"status", "PRESENT"},
                           {"lockReason", "Badge défectueux"}};
  struct Case {
    std::string command;
    Json args;
  };
  const std::vector<Case> cases = {
      {"save_work_schedule", {{"payload", schedule_payload("Équipe du matin")}}},
      {"save_work_schedule", {{"payload", update}}},
      {"assign_employee_schedule",
       {{"payload", {{"employee_id", employee}, {"schedule_id", kSeedSchedule}, {"start_date", "2025-06-01"}}}}},
      {"update_attendance_summary", correction},
  };
  // Everything the four changes write.
  const auto footprint = [&] {
    return one("SELECT (SELECT group_concat(id || '=' || name || '=' || is_default || '=' || updated_at) FROM "
               "work_schedules) || '/' || (SELECT COUNT(*) FROM employee_schedules) || '/' || (SELECT group_concat("
               "worked_minutes || '=' || status || '=' || is_manually_locked || '=' || coalesce(lock_reason, '-')) "
               "FROM attendance_daily_summaries) || '/' || (SELECT COUNT(*) FROM audit_logs)");
  };

  exec("CREATE TRIGGER refuse_attendance_audit BEFORE INSERT ON audit_logs WHEN NEW.module = 'attendance' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const std::string before = footprint();
  for (const Case& c : cases) {
    EXPECT_EQ(call(admin_, c.command, c.args), Json({{"err", "Unable to record audit event."}})) << c.args.dump();
    EXPECT_EQ(footprint(), before) << c.args.dump();
  }

  // With the audit row written, each change is answered and stored with it.
  exec("DROP TRIGGER refuse_attendance_audit");
  for (const Case& c : cases) {
    const Json answer = call(admin_, c.command, c.args);
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  }
  EXPECT_EQ(one("SELECT COUNT(*) || '/' || group_concat(name) FROM work_schedules WHERE is_default = 1"),
            "1/Horaire renommé");
  EXPECT_EQ(one("SELECT COUNT(*) FROM work_schedules"), "2");
  EXPECT_EQ(one("SELECT COUNT(*) FROM employee_schedules"), "1");
  EXPECT_EQ(one("SELECT worked_minutes || '=' || is_manually_locked FROM attendance_daily_summaries"), "420=1");
  EXPECT_EQ(one("SELECT group_concat(action) FROM (SELECT action FROM audit_logs WHERE module = 'attendance' AND "
                "action <> 'PUNCH' ORDER BY action)"),
            "ASSIGN,CREATE,MANUAL_OVERRIDE,UPDATE");
}

}  // namespace
}  // namespace tavrel
