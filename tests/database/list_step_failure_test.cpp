// The lists that read their rows leniently (an unreadable row is left out) on a disk that fails
// part-way: the N-th read of a database file fails once (as EIO would), for every N the call makes.
// The answer is the whole list or an error, and the list's own error is among them: a failed step
// is never answered as the rows read before it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/command_harness.hpp"
#include "support/sqlite_faults.hpp"

namespace tavrel {
namespace {

using test_support::SignedInUser;

constexpr const char* kRequestFailed = "Unable to complete the requested operation.";

// 300 bytes of `letter`, so that a few dozen rows fill several pages of the file.
std::string padding(char letter) { return "replace(hex(zeroblob(150)), '0', '" + std::string(1, letter) + "')"; }

std::string numbers(int count) {
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) + ") ";
}

class ListStepFailure : public test_support::CommandFixture {
 protected:
  ListStepFailure() : reader_(harness_.sign_in({"leave.read", "absence.read", "attendance.view"}, "Lecteur")) {
    exec(numbers(80) +
         "INSERT INTO employees (id, matricule, first_name, last_name, status) SELECT 'emp-' || i, 'M' || i, "
         "'Prénom ' || i, 'Nom ' || i || ' ' || " + padding('n') + ", 'active' FROM n");
    exec(numbers(80) +
         "INSERT INTO absence_records (id, employee_id, absence_date, duration_minutes, absence_type, reason) "
         "SELECT 'abs-' || i, 'emp-' || i, printf('2025-06-%02d', 1 + i % 28), 480, 'ABSENCE', " + padding('r') +
         " FROM n");
    exec(numbers(60) +
         "INSERT INTO leave_types (id, code, name_fr, name_ar, description, display_order) SELECT 'lt-x' || i, "
         "'X' || i, 'Type ' || i, 'نوع ' || i, " + padding('d') + ", 10 + i FROM n");
    exec(numbers(60) + "INSERT INTO work_schedules (id, name, description) SELECT 'ws-' || i, 'Horaire ' || i, " +
         padding('s') + " FROM n");
  }

  SignedInUser reader_;
};

TEST_F(ListStepFailure, AReadFailingAnywhereAnswersTheWholeListOrAnErrorAndTheListsOwnErrorIsAmongThem) {
  struct Case {
    const char* command;
    Json args;
    const char* items;  // the key of the list in the answer ("" for an answer that is the list)
    std::size_t at_least;
    Json own_error;
  };
  const std::vector<Case> cases = {
      {"list_leave_types", {{"includeInactive", true}}, "", 63, "LEAVE_TYPE_QUERY_FAILED"},
      {"list_absences", {{"page", 1}, {"pageSize", 100}}, "items", 80, "ABSENCE_QUERY_FAILED"},
      {"list_work_schedules", Json::object(), "", 61, kRequestFailed},
      {"get_daily_attendance", {{"dateKey", "2025-06-16"}}, "items", 80, kRequestFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    test_support::ScopedDiskFaults faults;
    // Without a fault; the day board stores its summaries here, so that the calls below only read.
    const Json whole = call(reader_, c.command, c.args);
    ASSERT_TRUE(whole.contains("ok")) << whole.dump();
    const Json& list = std::string(c.items).empty() ? whole["ok"] : whole["ok"][c.items];
    ASSERT_GE(list.size(), c.at_least);
    ASSERT_EQ(call(reader_, c.command, c.args), whole);

    faults.fail_read_at(0);
    (void)call(reader_, c.command, c.args);
    const std::uint64_t reads = faults.reads();
    ASSERT_GT(reads, 0U);
    int own_errors = 0;
    for (std::uint64_t failing = 1; failing <= reads; ++failing) {
      faults.fail_read_at(failing);
      const Json answer = call(reader_, c.command, c.args);
      if (answer.contains("ok")) {
        const Json& listed = std::string(c.items).empty() ? answer["ok"] : answer["ok"][c.items];
        EXPECT_TRUE(answer == whole) << "read " << failing << " of " << reads << " failing: " << listed.size()
                                     << " rows of " << list.size();
      } else if (answer["err"] == c.own_error) {
        ++own_errors;
      }
    }
    faults.fail_read_at(0);
    EXPECT_GT(own_errors, 0);
    EXPECT_EQ(call(reader_, c.command, c.args), whole);
  }
}

}  // namespace
}  // namespace tavrel
