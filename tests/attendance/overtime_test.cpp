// Declared overtime through the invoke path: saving, deciding and listing records.

#include <algorithm>
#include <string>
#include <vector>

#include "attendance/attendance_test_support.hpp"

namespace tavrel {
namespace {

using attendance_testing::AttendanceCommandsFixture;
using test_support::SignedInUser;

class Overtime : public AttendanceCommandsFixture {
 protected:
  // The two sessions are built in the initializer list; the body inserts both departments before
  // add_employee names them, so dep-a and dep-b already exist when the employee rows point at
  // them.
  Overtime()
      : clerk_(harness_.sign_in({"overtime.manage", "overtime.view"}, "OvertimeClerk")),
        approver_(harness_.sign_in({"overtime.manage", "overtime.approve", "overtime.view"}, "OvertimeApprover")) {
    exec("INSERT INTO departments (id, name) VALUES ('dep-a', 'Atelier'), ('dep-b', 'Bureau')");
    active_ = add_employee("EMP-00001", "Salma", "Idrissi", "active", "dep-a");
    archived_ = add_employee("EMP-00002", "Omar", "Alaoui", "archived", "dep-b");
  }

  // Defaults give an accepted pending record of 90 minutes on 2025-06-16 for the active employee,
  // so a test changes only the field it probes.
  Json input(const std::string& date = "2025-06-16", std::int64_t minutes = 90, const std::string& reason = "Inventaire",
             const std::string& status = "PENDING") {
    return Json{{"employeeId", active_}, {"date", date}, {"minutes", minutes}, {"reason", reason}, {"status", status}};
  }
  // The input travels under the argument key "input", which is why decoding errors name "invalid
  // args `input`".
  Json save(const SignedInUser& user, const Json& in) { return call(user, "save_overtime", {{"input", in}}); }
  // On a refused save this records a non-fatal failure with the whole answer and returns an empty
  // string, so the calling test goes on and fails on its own checks.
  std::string saved_id(const SignedInUser& user, const Json& in) {
    const Json answer = save(user, in);
    if (!answer.contains("ok")) ADD_FAILURE() << answer.dump();
    return answer.value("ok", std::string());
  }
  // Records and audit rows: what a refused save could have touched.
  std::string footprint() {
    // Reads as "count:statuses+minutes+reasons/audit rows"; with no record group_concat gives
    // NULL, which IFNULL turns into an empty string, so an untouched database reads "0:/0".
    return one("SELECT (SELECT COUNT(*) || ':' || IFNULL(group_concat(status || duration_minutes || reason), '') "
               "FROM overtime_records) || '/' || (SELECT COUNT(*) FROM audit_logs WHERE module = 'overtime')");
  }
  // The refused-answer shape, an err object holding only a code; for example code("FORBIDDEN") is
  // {"err":{"code":"FORBIDDEN"}}.
  static Json code(const std::string& name) { return Json{{"err", Json{{"code", name}}}}; }

  SignedInUser clerk_, approver_;
  std::string active_, archived_;
};

// A reason sent as two spaces, text and a tab comes back as "Inventaire annuel", and a single SAVE
// audit row names the saver and the new id.
TEST_F(Overtime, ARecordIsStoredTrimmedAndAudited) {
  const std::string id = saved_id(clerk_, input("2025-06-16", 90, "  Inventaire annuel \t"));
  // Only the length of the generated id is checked here.
  EXPECT_EQ(id.size(), 36u);
  // created_by holds the user who saved, not the employee the overtime belongs to.
  EXPECT_EQ(one("SELECT employee_id || '|' || date_key || '|' || duration_minutes || '|' || reason || '|' || status "
                "|| '|' || created_by FROM overtime_records WHERE id = '" + id + "'"),
            active_ + "|2025-06-16|90|Inventaire annuel|PENDING|" + clerk_.user_id);
  EXPECT_EQ(one("SELECT user_id || '|' || action || '|' || entity_type || '|' || entity_id || '|' || description || "
                "'|' || metadata_json FROM audit_logs WHERE module = 'overtime'"),
            clerk_.user_id + "|SAVE|overtime|" + id + "|Overtime record saved|{}");
}

TEST_F(Overtime, BadInputIsRefusedWithItsCodeAndStoresNothing) {
  // Copies the accepted default input and overrides one key, so each case differs from a valid
  // save by exactly that field.
  auto with = [&](const std::string& key, const Json& value) {
    Json in = input();
    in[key] = value;
    return in;
  };
  struct Case {
    std::string name;
    Json in;
    std::string code;
  };
  // Every case is sent by the clerk, who lacks overtime.approve, so APPROVED and REJECTED end in
  // FORBIDDEN. The 2001-byte reason is 1999 bytes once trimmed yet still refused, so the 2000-byte
  // limit counts the raw text. With a bad date and an archived employee together, VALIDATION is
  // reported, so the date is checked first. An unknown employee gets the same INACTIVE_EMPLOYEE
  // code as an archived one, and an id naming no record gets DATABASE.
  const std::vector<Case> cases = {
      {"zero minutes", with("minutes", 0), "VALIDATION"},
      {"too many minutes", with("minutes", 1441), "VALIDATION"},
      {"negative minutes", with("minutes", -5), "VALIDATION"},
      {"2001-byte reason", with("reason", std::string(1999, 'x') + "  "), "VALIDATION"},
      {"blank reason", with("reason", " \t "), "VALIDATION"},
      {"date before 1900", with("date", "1899-12-31"), "VALIDATION"},
      {"no such day", with("date", "2023-02-29"), "VALIDATION"},
      {"lower-case status", with("status", "approved"), "VALIDATION"},
      {"bad date wins over archived", [&] { Json in = with("date", "2025-13-01"); in["employeeId"] = archived_; return in; }(),
       "VALIDATION"},
      {"archived employee", with("employeeId", archived_), "INACTIVE_EMPLOYEE"},
      {"unknown employee", with("employeeId", "nobody"), "INACTIVE_EMPLOYEE"},
      {"unknown id", with("id", "no-such-record"), "DATABASE"},
      {"approval without the right", with("status", "APPROVED"), "FORBIDDEN"},
      {"rejection without the right", with("status", "REJECTED"), "FORBIDDEN"},
  };
  // Each mismatch is reported with the case name.
  for (const Case& c : cases) EXPECT_EQ(save(clerk_, c.in), code(c.code)) << c.name;
  // The issue's own example: no minutes at all is refused with a pending status too.
  EXPECT_EQ(save(approver_, Json{{"employeeId", active_}, {"date", "2025-06-16"}, {"minutes", 0}, {"reason", "x"},
                                 {"status", "PENDING"}}),
            code("VALIDATION"));
  // No overtime row and no overtime audit row after every refusal above, the approver's included.
  EXPECT_EQ(footprint(), "0:/0");

  // Limits: 1 and 1440 minutes, a reason of exactly 2000 bytes.
  EXPECT_TRUE(save(clerk_, with("minutes", 1)).contains("ok"));
  // 1440 minutes, a full day of 24 × 60, is still accepted; together with 1 this brackets the
  // refused 0 and 1441.
  EXPECT_TRUE(save(clerk_, with("minutes", 1440)).contains("ok"));
  // Exactly 2000 bytes pass, where 2001 raw bytes were refused.
  EXPECT_TRUE(save(clerk_, with("reason", std::string(2000, 'r'))).contains("ok"));
  // One row for each of the three accepted saves.
  EXPECT_EQ(one("SELECT COUNT(*) FROM overtime_records"), "3");
}

// A fractional minutes value fails while the arguments are decoded, so the err is plain text
// naming the argument, the command and the expected i64, not a code object.
TEST_F(Overtime, MinutesMustBeAJsonInteger) {
  Json in = input();
  in["minutes"] = 90.5;
  const Json answer = save(clerk_, in);
  ASSERT_TRUE(answer.contains("err"));
  EXPECT_EQ(answer["err"], "invalid args `input` for command `save_overtime`: invalid type: floating point `90.5`, "
                           "expected i64");
}

TEST_F(Overtime, DecisionsNeedTheApprovalRight) {
  // The clerk declares a record, then edits it by sending its id; the answer is the same id.
  const std::string id = saved_id(clerk_, input());
  Json edit = input("2025-06-17", 120, "Inventaire prolongé");
  edit["id"] = id;
  EXPECT_EQ(saved_id(clerk_, edit), id);  // a pending record stays editable by its declarer

  // The approval carries the edited fields. The clerk is refused and the row stays PENDING with
  // 120 minutes, then the approver sends the same input and gets the same id back.
  Json approve = edit;
  approve["status"] = "APPROVED";
  EXPECT_EQ(save(clerk_, approve), code("FORBIDDEN"));
  EXPECT_EQ(one("SELECT status || duration_minutes FROM overtime_records"), "PENDING120");
  EXPECT_EQ(saved_id(approver_, approve), id);

  // This still has status PENDING from edit and only a new reason, yet once the record is approved
  // even that save is refused; the reason and created_by stay as the clerk left them, although the
  // approver saved last.
  Json back_to_pending = edit;
  back_to_pending["reason"] = "Autre motif";
  EXPECT_EQ(save(clerk_, back_to_pending), code("FORBIDDEN"));  // a decided record needs the right
  EXPECT_EQ(one("SELECT status || '|' || reason || '|' || created_by FROM overtime_records"),
            "APPROVED|Inventaire prolongé|" + clerk_.user_id);
  // Three audit rows: the clerk's save and edit plus the approver's decision; refused saves add
  // none.
  EXPECT_EQ(one("SELECT COUNT(*) FROM audit_logs WHERE module = 'overtime'"), "3");

  // Without "overtime.manage" nothing can be saved, not even by an approver-only role.
  const SignedInUser viewer = harness_.sign_in({"overtime.approve", "overtime.view"}, "OvertimeViewer");
  EXPECT_EQ(save(viewer, input()), code("FORBIDDEN"));
  // manager_ from the base fixture is refused the listing as well.
  EXPECT_EQ(call(manager_, "list_overtime", {{"month", "2025-06"}}), code("FORBIDDEN"));
}

TEST_F(Overtime, AMonthIsListedNewestFirstByCurrentDepartment) {
  // Saved by the approver because an APPROVED status is refused to the clerk.
  const std::string june16 = saved_id(approver_, input("2025-06-16", 60, "A", "APPROVED"));
  const std::string june30 = saved_id(clerk_, input("2025-06-30", 30, "B"));
  // A July record, which the June listing must leave out.
  saved_id(clerk_, input("2025-07-01", 45, "C"));
  // An archived employee's record stays listed; the employee has since changed department.
  exec("INSERT INTO overtime_records (id, employee_id, date_key, duration_minutes, reason, created_by) VALUES "
       "('zz-archived', '" + archived_ + "', '2025-06-16', 15, 'D', '" + clerk_.user_id + "')");

  // Expected order: 2025-06-30 first as the newest date, then the two records of 2025-06-16; the
  // July record is absent.
  const Json all = call(clerk_, "list_overtime", {{"month", "2025-06"}});
  ASSERT_TRUE(all.contains("ok")) << all.dump();
  ASSERT_EQ(all["ok"].size(), 3u);
  // Compared as dumped text, so key names, values and their order must all match; employeeName is
  // the last name followed by the first name.
  EXPECT_EQ(all["ok"][0].dump(), Json({{"id", june30},
                                       {"employeeId", active_},
                                       {"employeeName", "Idrissi Salma"},
                                       {"departmentId", "dep-a"},
                                       {"date", "2025-06-30"},
                                       {"minutes", 30},
                                       {"reason", "B"},
                                       {"status", "PENDING"}})
                                     .dump());
  // Two records share 2025-06-16, so they are expected in ascending id order; the order is
  // computed by sorting because june16 is a generated id.
  const std::vector<std::string> same_day = {june16, "zz-archived"};
  const std::vector<std::string> listed_same_day = {all["ok"][1]["id"].get<std::string>(),
                                                   all["ok"][2]["id"].get<std::string>()};
  std::vector<std::string> sorted_same_day = same_day;
  std::sort(sorted_same_day.begin(), sorted_same_day.end());
  EXPECT_EQ(listed_same_day, sorted_same_day);

  // Filtering on dep-b finds only the archived employee's record, which is listed although the
  // employee is archived.
  const Json bureau = call(clerk_, "list_overtime", {{"month", "2025-06"}, {"departmentId", "dep-b"}});
  ASSERT_EQ(bureau["ok"].size(), 1u);
  EXPECT_EQ(bureau["ok"][0]["employeeName"], "Alaoui Omar");
  // Moving the employee to dep-a empties the dep-b listing, so the filter follows the employee's
  // current department, not one kept with the record.
  exec("UPDATE employees SET department_id = 'dep-a' WHERE id = '" + archived_ + "'");
  EXPECT_EQ(call(clerk_, "list_overtime", {{"month", "2025-06"}, {"departmentId", "dep-b"}}), (Json{{"ok", Json::array()}}));
  // An empty departmentId matches no department and lists nothing, while a null departmentId on
  // the next line lists all three.
  EXPECT_EQ(call(clerk_, "list_overtime", {{"month", "2025-06"}, {"departmentId", ""}}), (Json{{"ok", Json::array()}}));
  EXPECT_EQ(call(clerk_, "list_overtime", {{"month", "2025-06"}, {"departmentId", nullptr}})["ok"].size(), 3u);

  // A one-digit month, month 13, a year before 1900, a full date and empty text are each refused
  // with VALIDATION.
  for (const char* month : {"2024-3", "2024-13", "1899-12", "2024-03-01", ""}) {
    EXPECT_EQ(call(clerk_, "list_overtime", {{"month", month}}), code("VALIDATION")) << month;
  }
}

}  // namespace
}  // namespace tavrel
