// Text that is not UTF-8 written straight into a live database (a file changed by hand). A command
// that reads it answers its own failure text, as for any column that cannot be read, never a JSON
// library's message; a list that reads its rows leniently leaves that row out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/command_harness.hpp"

namespace tavrel {
namespace {

using test_support::SignedInUser;

// Expected answer of the department, company and user commands. The employee and document commands
// answer the French text on the next line instead, so which text is expected depends on the
// command, not on the column.
constexpr const char* kUnableToComplete = "Unable to complete the requested operation.";
constexpr const char* kImpossibleToFinish = "Impossible de terminer cette opération.";

// "Op" and a cut sequence, "Amina" and a lone byte, an overlong "/".
constexpr const char* kCut = "CAST(X'4F70C3' AS TEXT)";
// These are SQL expressions, not quoted strings. They are appended right after "SET column = ", so
// SQLite stores the given bytes with TEXT type instead of as a BLOB.
constexpr const char* kLoneByte = "CAST(X'416D696E61FF' AS TEXT)";
constexpr const char* kOverlong = "CAST(X'4174C0AF' AS TEXT)";

// One company, one department, two active employees in it, one document of e-1 and a summary for
// each employee on the same day. The reader holds only view grants, so every call it makes reads
// and never writes.
class StoredTextNotUtf8 : public test_support::CommandFixture {
 protected:
  // The mend for list_users writes 'Lecteur' back, the same text given to sign_in here, so that
  // case leaves the users table as the fixture made it.
  StoredTextNotUtf8()
      : reader_(harness_.sign_in(
            {"departments.view", "employees.view", "users.view", "documents.view", "attendance.view"}, "Lecteur")) {
    exec("INSERT INTO companies (id, name, city) VALUES ('c-1', 'Atlas', 'Casablanca')");
    exec("INSERT INTO departments (id, name) VALUES ('d-1', 'Ressources humaines')");
    exec("INSERT INTO employees (id, matricule, first_name, last_name, status, department_id) VALUES "
         "('e-1', 'M-1', 'Amina', 'Idrissi', 'active', 'd-1'), ('e-2', 'M-2', 'Karim', 'Alaoui', 'active', 'd-1')");
    exec("INSERT INTO employee_documents (id, employee_id, category, name) VALUES ('doc-1', 'e-1', 'contrat', "
         "'Contrat.pdf')");
    // Both summaries share one date, so one daily board shows both employees, and the month of
    // June 2025 holds one summary for each.
    exec("INSERT INTO attendance_daily_summaries (id, employee_id, date_key, status) VALUES "
         "('s-1', 'e-1', '2025-06-16', 'PRESENT'), ('s-2', 'e-2', '2025-06-16', 'PRESENT')");
  }

  SignedInUser reader_;
};

// For each command a healthy call answers ok, then one broken column makes the same call answer
// exactly {"err": text}, then mending it makes the call answer ok again. Each case leaves the
// database readable for the next.
TEST_F(StoredTextNotUtf8, ACommandReadingItAnswersItsOwnFailureText) {
  struct Case {
    const char* command;
    Json args;
    std::string bad;   // the SQL that writes the text
    std::string good;  // the SQL that mends it again
    Json error;
  };
  // list_employees, get_employee and get_employees_dropdown share this break and mend, since all
  // three read e-1's first_name.
  const std::string employee_name = std::string("UPDATE employees SET first_name = ") + kLoneByte + " WHERE id = 'e-1'";
  const std::string employee_mended = "UPDATE employees SET first_name = 'Amina' WHERE id = 'e-1'";
  // The document mend writes 'C.pdf', not the name the fixture gave. Only that the row reads again
  // is checked.
  const std::vector<Case> cases = {
      {"list_departments", Json::object(), std::string("UPDATE departments SET name = ") + kCut,
       "UPDATE departments SET name = 'Ressources humaines'", kUnableToComplete},
      {"get_company", Json::object(), std::string("UPDATE companies SET name = ") + kOverlong,
       "UPDATE companies SET name = 'Atlas'", kUnableToComplete},
      {"list_employees", Json::object(), employee_name, employee_mended, kImpossibleToFinish},
      {"get_employee", {{"id", "e-1"}}, employee_name, employee_mended, kImpossibleToFinish},
      {"get_employees_dropdown", Json::object(), employee_name, employee_mended, kImpossibleToFinish},
      {"list_users", Json::object(), std::string("UPDATE users SET full_name = ") + kLoneByte,
       "UPDATE users SET full_name = 'Lecteur'", kUnableToComplete},
      {"list_employee_documents", {{"employeeId", "e-1"}},
       std::string("UPDATE employee_documents SET name = ") + kCut, "UPDATE employee_documents SET name = 'C.pdf'",
       kImpossibleToFinish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The ok before breaking shows that the later error comes from the stored text, not from the
    // arguments or the grants.
    ASSERT_TRUE(call(reader_, c.command, c.args).contains("ok"));
    exec(c.bad);
    // Comparing the whole object means no extra field, such as a JSON library's message, can ride
    // along with the failure text.
    EXPECT_EQ(call(reader_, c.command, c.args), (Json{{"err", c.error}}));
    exec(c.good);
    EXPECT_TRUE(call(reader_, c.command, c.args).contains("ok"));
  }
}

// The two attendance commands skip an unreadable employee instead of failing. Once e-1's name is
// broken, the board lists only e-2 and e-1's month comes back empty.
TEST_F(StoredTextNotUtf8, ALenientListLeavesItsRowOut) {
  exec(std::string("UPDATE employees SET first_name = ") + kLoneByte + " WHERE id = 'e-1'");

  const Json board = value(reader_, "get_daily_attendance", {{"dateKey", "2025-06-16"}});
  ASSERT_EQ(board["items"].size(), 1U);
  EXPECT_EQ(board["items"][0]["employee_id"], "e-2");
  // The skipped row is left out of the stats as well: 1, not 2.
  EXPECT_EQ(board["stats"]["total_employees"], 1);

  const Json month = value(reader_, "get_employee_monthly_attendance",
                           {{"employeeId", "e-1"}, {"year", 2025}, {"month", 6}});
  // e-2 still gets its one summary for the same month, so e-1's empty list comes from the broken
  // name, not from the date range.
  EXPECT_EQ(month["summaries"], Json::array());
  EXPECT_EQ(value(reader_, "get_employee_monthly_attendance", {{"employeeId", "e-2"}, {"year", 2025}, {"month", 6}})
                ["summaries"]
                    .size(),
            1U);
}

}  // namespace
}  // namespace tavrel
