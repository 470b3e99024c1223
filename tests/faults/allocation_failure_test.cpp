// A failed allocation inside a command's body is no expected failure: the body lets it go and the
// command layer answers its abnormal end ("Impossible de terminer cette opération.", or DATABASE
// for coded errors). It never turns into one of the body's own answers: a "not found", a refusal,
// or a list with the row left out.

#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "faults/failing_allocation.hpp"
#include "support/command_harness.hpp"

namespace tavrel::test_support {
namespace {

// A stored text of this length: the body's copy of it is the allocation that fails (a text's
// buffer holds one byte more than its length).
constexpr std::size_t kLongTextLength = 4099;

struct Case {
  const char* command;
  Json args;  // userId is added
};

class AllocationFailure : public CommandFixture {
 protected:
  void SetUp() override {
    user_ = harness_.sign_in(rows("SELECT code FROM permissions ORDER BY code"));
    const std::string text = "'" + std::string(kLongTextLength, 'x') + "'";
    exec("INSERT INTO departments(id, name, description) VALUES('d1', 'Atelier', " + text + ")");
    exec("INSERT INTO roles(id, name, description) VALUES('r-long', 'Magasin', " + text + ")");
    exec("INSERT INTO leave_types(id, code, name_fr, name_ar, description) VALUES('lt1', 'CA', 'Congé annuel', "
         "'عطلة سنوية', " + text + ")");
    exec("INSERT INTO work_schedules(id, name, description) VALUES('ws1', 'Journée', " + text + ")");
    exec("INSERT INTO employees(id, matricule, first_name, last_name, status) VALUES('e1', 'EMP-0001', 'Nadia', "
         "'Alaoui', 'active')");
    exec("INSERT INTO employee_documents(id, employee_id, category, name, status) VALUES('doc1', 'e1', 'Contrat', " +
         text + ", 'active')");
  }

  // The wire answer of the call while this thread's first copy of the long text fails.
  Json answer_with_failed_copy(const Case& one) {
    Json args = one.args;
    args["userId"] = user_.user_id;
    const std::string text = args.dump();
    std::optional<invoke::InvokeAnswer> answer;
    fail_allocation_of_size(kLongTextLength + 1);
    invoke::handle_invoke(harness_.context, one.command, invoke::InvokeBody{invoke::InvokeBody::Kind::Json, text},
                          [&](invoke::InvokeAnswer given) { answer = std::move(given); });
    fail_allocation_of_size(0);
    if (!answer) return "no answer";
    Json wire = Json::object();
    wire[answer->ok ? "ok" : "err"] = answer->text.empty() ? answer->value : Json::parse(answer->text);
    return wire;
  }

  SignedInUser user_;
};

TEST_F(AllocationFailure, InABodyReachesTheCommandLayer) {
  const Json abnormal = {{"err", kOperationFailed}};
  const std::vector<Case> cases = {
      {"list_roles", Json::object()},
      {"list_departments", Json::object()},
      {"get_department", {{"id", "d1"}}},
      {"list_leave_types", Json::object()},
      {"get_leave_type", {{"leaveTypeId", "lt1"}}},
      {"list_work_schedules", Json::object()},
      {"list_employee_documents", {{"employeeId", "e1"}}},
      {"archive_employee_document", {{"id", "doc1"}}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.command);
    harness_.set_session(user_.session_id);
    EXPECT_EQ(answer_with_failed_copy(one), abnormal);
    EXPECT_TRUE(allocation_failed());
  }
  // Nothing was half written.
  EXPECT_EQ(one("SELECT status FROM employee_documents WHERE id='doc1'"), "active");
}

}  // namespace
}  // namespace tavrel::test_support
