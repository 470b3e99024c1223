// Absences: recording, reading, the paged list and the justification; attendance never sees them.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "leave/leave_decision_fixture.hpp"

namespace tavrel {
namespace {

using leave_decision_testing::LeaveDecisionFixture;
using test_support::SignedInUser;

// create fills in each key the test leaves out (the fixture's employee, 2025-06-16, 240 minutes,
// RETARD) so a case sets only what it checks, and always calls as admin_.
class Absences : public LeaveDecisionFixture {
 protected:
  Json create(Json input) {
    if (!input.contains("employeeId")) input["employeeId"] = employee_;
    if (!input.contains("absenceDate")) input["absenceDate"] = "2025-06-16";
    if (!input.contains("durationMinutes")) input["durationMinutes"] = 240;
    if (!input.contains("absenceType")) input["absenceType"] = "RETARD";
    return call(admin_, "create_absence", {{"input", std::move(input)}});
  }
  // If creation is refused, created records a failed expectation and returns an empty id, so later
  // calls with that id fail visibly.
  std::string created(Json input) {
    const Json answer = create(std::move(input));
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    return answer.value("ok", Json("")).get<std::string>();
  }
  Json list(Json args = Json::object()) { return value(admin_, "list_absences", std::move(args)); }
};

// The rows pin the order of checks: a bad date wins over a zero duration, and a zero duration wins
// over an unknown employee. "2024-13-45" is accepted, so only the date's form is checked, not
// whether the day exists.
TEST_F(Absences, CreationChecksTheDateLengthThenTheDurationThenTheEmployee) {
  struct Case {
    Json input;
    std::string refusal;  // empty: created
  };
  const std::vector<Case> cases = {
      {{{"absenceDate", "2024-1-5"}}, "ABSENCE_INVALID_DATE"},
      {{{"absenceDate", "2024-1-5"}, {"durationMinutes", 0}}, "ABSENCE_INVALID_DATE"},
      {{{"durationMinutes", 0}, {"employeeId", "nobody"}}, "ABSENCE_INVALID_DURATION"},
      {{{"durationMinutes", -30}}, "ABSENCE_INVALID_DURATION"},
      {{{"employeeId", "nobody"}}, "EMPLOYEE_NOT_FOUND"},
      {{{"absenceDate", "2024-13-45"}}, ""},
      {{{"durationMinutes", 1}}, ""},
      {{{"durationMinutes", 100000}}, ""},
  };
  for (const Case& c : cases) {
    const Json answer = create(c.input);
    if (c.refusal.empty()) {
      EXPECT_TRUE(answer.contains("ok") && answer["ok"].is_string()) << c.input.dump() << " " << answer.dump();
    } else {
      EXPECT_EQ(answer, err(c.refusal)) << c.input.dump();
    }
  }
  // Three rows were created, and the query sorts the dates as text; each creation writes one audit
  // row, and refusals write none.
  EXPECT_EQ(rows("SELECT absence_date FROM absence_records ORDER BY absence_date"),
            (std::vector<std::string>{"2024-13-45", "2025-06-16", "2025-06-16"}));
  EXPECT_EQ(one("SELECT COUNT(*) FROM audit_logs WHERE action='ABSENCE_CREATED' AND module='leave'"), "3");
}

TEST_F(Absences, ARecordReadsBackAsStoredAndJustificationReplacesItsStatus) {
  // An empty reason is stored and read back as "", not null.
  const std::string id = created({{"reason", ""}, {"notes", "Appel du matin"}, {"justificationRequired", true}});
  const Json absence = value(admin_, "get_absence", {{"absenceId", id}});
  EXPECT_EQ(absence["employeeName"], "Amal Idrissi");
  EXPECT_EQ(absence["reason"], "");
  EXPECT_EQ(absence["status"], "RECORDED");
  EXPECT_EQ(absence["justificationRequired"], true);
  EXPECT_TRUE(absence["justificationStatus"].is_null());
  // A fresh record has the same created and updated times.
  EXPECT_EQ(absence["updatedAt"], absence["createdAt"]);
  std::vector<std::string> keys;
  for (const auto& item : absence.items()) keys.push_back(item.key());
  // The answer's key order is fixed and checked in full.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "employeeId", "employeeName", "absenceDate", "durationMinutes",
                                            "absenceType", "reason", "status", "justificationRequired",
                                            "justificationStatus", "notes", "createdAt", "updatedAt"}));
  EXPECT_EQ(call(admin_, "get_absence", {{"absenceId", "nobody"}}), err("ABSENCE_NOT_FOUND"));

  const auto justify = [&](const std::string& absence_id, Json input) {
    return call(admin_, "justify_absence", {{"absenceId", absence_id}, {"input", std::move(input)}});
  };
  // Only the exact upper-case JUSTIFIED or UNJUSTIFIED is accepted. The unknown id gets
  // INVALID_STATUS here, so the status is checked before the record is looked up.
  for (const char* status : {"CANCELLED", "justified", " JUSTIFIED", "RECORDED"}) {
    EXPECT_EQ(justify("nobody", {{"justificationStatus", status}}), err("ABSENCE_INVALID_STATUS")) << status;
  }
  EXPECT_EQ(justify("nobody", {{"justificationStatus", "JUSTIFIED"}}), err("ABSENCE_NOT_FOUND"));

  // Justifying can be repeated and can flip the value; each time both status and
  // justificationStatus take the new value.
  EXPECT_EQ(justify(id, {{"justificationStatus", "JUSTIFIED"}}), ok());
  EXPECT_EQ(justify(id, {{"justificationStatus", "UNJUSTIFIED"}}), ok());
  const Json after = value(admin_, "get_absence", {{"absenceId", id}});
  EXPECT_EQ(after["status"], "UNJUSTIFIED");
  EXPECT_EQ(after["justificationStatus"], "UNJUSTIFIED");
  // Omitting notes keeps them, while an explicit "" clears them, as the next calls show.
  EXPECT_EQ(after["notes"], "Appel du matin");
  EXPECT_EQ(one("SELECT updated_by FROM absence_records WHERE id='" + id + "'"), admin_.user_id);
  EXPECT_EQ(justify(id, {{"justificationStatus", "JUSTIFIED"}, {"notes", ""}}), ok());
  EXPECT_EQ(value(admin_, "get_absence", {{"absenceId", id}})["notes"], "");
  // Three justifications succeeded for this id, and each wrote one audit row.
  EXPECT_EQ(one("SELECT COUNT(*) FROM audit_logs WHERE action='ABSENCE_JUSTIFIED' AND entity_id='" + id + "'"), "3");
}

// 25 May absences plus two on 2025-06-02 make 27. The newest date comes first, and two absences on
// the same date are ordered by id ascending.
TEST_F(Absences, TheListPagesFiltersAndOrdersNewestFirst) {
  const std::string other = add_employee("00002", "Karim", "Alaoui");
  std::vector<std::string> ids;
  for (int day = 1; day <= 25; ++day) {
    const std::string date = std::string("2025-05-") + (day < 10 ? "0" : "") + std::to_string(day);
    // Even days need justification, 12 of the 25. So false matches 13 May plus 2 June absences
    // (15), and true from 05-20 matches days 20, 22 and 24 (3).
    ids.push_back(created({{"absenceDate", date}, {"justificationRequired", day % 2 == 0}}));
  }
  const std::string late = created({{"absenceDate", "2025-06-02"}, {"employeeId", other}});
  const std::string same_day = created({{"absenceDate", "2025-06-02"}});

  const Json first = list();
  EXPECT_EQ(first["total"], 27);
  EXPECT_EQ(first["page"], 1);
  EXPECT_EQ(first["pageSize"], 20);
  ASSERT_EQ(first["items"].size(), 20u);
  EXPECT_EQ(first["items"][0]["id"], std::min(late, same_day));
  EXPECT_EQ(first["items"][1]["id"], std::max(late, same_day));
  EXPECT_EQ(first["items"][2]["absenceDate"], "2025-05-25");

  struct Case {
    Json args;
    std::int64_t total, page, page_size;
    std::size_t items;
  };
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  // pageSize is clamped to 1..100, and page is raised to at least 1. Page 2 holds 27-20=7 items,
  // and a page past the end, even the int64 maximum, is empty. Status and employeeId match
  // exactly. The date bounds are inclusive (10..19 gives 10), and a reversed range is empty.
  const std::vector<Case> cases = {
      {{{"pageSize", 500}}, 27, 1, 100, 27},
      {{{"pageSize", 0}}, 27, 1, 1, 1},
      {{{"pageSize", -5}, {"page", -3}}, 27, 1, 1, 1},
      {{{"page", 2}}, 27, 2, 20, 7},
      {{{"page", 9}}, 27, 9, 20, 0},
      {{{"page", huge}, {"pageSize", 100}}, 27, huge, 100, 0},
      {{{"status", "recorded"}}, 0, 1, 20, 0},
      {{{"status", "RECORDED"}, {"employeeId", other}}, 1, 1, 20, 1},
      {{{"employeeId", ""}}, 0, 1, 20, 0},
      {{{"dateFrom", "2025-05-10"}, {"dateTo", "2025-05-19"}}, 10, 1, 20, 10},
      {{{"dateFrom", "2025-06-01"}, {"dateTo", "2025-05-01"}}, 0, 1, 20, 0},
      {{{"justificationRequired", false}}, 15, 1, 20, 15},
      {{{"justificationRequired", true}, {"dateFrom", "2025-05-20"}}, 3, 1, 20, 3},
  };
  for (const Case& c : cases) {
    const Json page = list(c.args);
    EXPECT_EQ(page["total"], c.total) << c.args.dump();
    EXPECT_EQ(page["page"], c.page) << c.args.dump();
    EXPECT_EQ(page["pageSize"], c.page_size) << c.args.dump();
    EXPECT_EQ(page["items"].size(), c.items) << c.args.dump();
  }
}

TEST_F(Absences, AbsencesLeaveAttendanceAlone) {
  // Reading the day first creates its summary row, so there is a state to compare against.
  value(admin_, "get_daily_attendance", {{"dateKey", "2025-06-16"}});
  const std::string before = one("SELECT status||'|'||absence_minutes||'|'||updated_at FROM "
                                 "attendance_daily_summaries WHERE employee_id='" + employee_ + "'");
  const std::string id = created({{"absenceDate", "2025-06-16"}, {"durationMinutes", 480}});
  EXPECT_EQ(call(admin_, "justify_absence", {{"absenceId", id}, {"input", {{"justificationStatus", "JUSTIFIED"}}}}),
            ok());
  EXPECT_EQ(one("SELECT status||'|'||absence_minutes||'|'||updated_at FROM attendance_daily_summaries WHERE "
                "employee_id='" + employee_ + "'"),
            before);
  // The absence neither changed the existing summary nor added a summary row.
  EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_daily_summaries"), "1");
}

// Each absence command checks its own permission. create is refused even with invalid input, so
// the permission is checked before the fields.
TEST_F(Absences, EachCommandNeedsItsOwnPermission) {
  const std::string id = created({});
  const SignedInUser reader = harness_.sign_in({"absence.read", "leave.approve"}, "Lecteur");
  EXPECT_EQ(call(reader, "list_absences")["ok"]["total"], 1);
  EXPECT_EQ(call(reader, "create_absence",
                 {{"input", {{"employeeId", employee_}, {"absenceDate", "2024-1-5"}, {"durationMinutes", 0},
                             {"absenceType", "X"}}}}),
            err("Accès non autorisé."));
  EXPECT_EQ(call(reader, "justify_absence", {{"absenceId", id}, {"input", {{"justificationStatus", "JUSTIFIED"}}}}),
            err("Accès non autorisé."));
  const SignedInUser writer = harness_.sign_in({"absence.create", "absence.justify"}, "Saisie");
  EXPECT_EQ(call(writer, "get_absence", {{"absenceId", id}}), err("Accès non autorisé."));
  EXPECT_EQ(call(writer, "list_absences"), err("Accès non autorisé."));
}

}  // namespace
}  // namespace tavrel
