// list_employees writes its page straight to text: byte for byte the dump of the page built as a
// document from the same rows (map_employee_list_row in a database::Paginated), with and without
// the pay fields.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "database/paginated.hpp"
#include "employees/employee_records.hpp"
#include "support/command_harness.hpp"

namespace tavrel {
namespace {

// Checks that list_employees' answer text equals, byte for byte, the dump of a page built here as
// a JSON document from the same rows. page_as_document runs the list's select ordered by
// matricule, maps each row with or without the pay fields, and fills page 1 of size 100 with the
// item count as its total. The test inserts awkward rows, calls handle_invoke for a user with and
// then without salary.view, and compares the appended answer text with that dump.
std::string page_as_document(database::Connection& connection, bool salary_visible) {
  database::Paginated<Json> page;
  page.page = 1;
  page.page_size = 100;
  auto rows = connection.prepare(std::string(employees::kEmployeeListSelect) + " ORDER BY e.matricule ASC");
  while (rows.step()) page.items.push_back(employees::map_employee_list_row(rows, salary_visible));
  page.total = static_cast<std::int64_t>(page.items.size());
  return Json(page).dump();
}

TEST(EmployeeListTextTest, AnswerTextIsTheDumpOfTheDocument) {
  test_support::CommandHarness harness;
  harness.exec("INSERT INTO departments(id,name) VALUES('d-1','Ressources \"humaines\"')");
  // Rows chosen to stress text output: a quoted department name, a backslash, Arabic names, a tab,
  // a newline, a control character, a character outside the Basic Multilingual Plane, NULLs, and
  // salaries of 1234.5 and 0.1.
  harness.exec(
      "INSERT INTO employees(id,matricule,first_name,last_name,first_name_ar,last_name_ar,cin,phone,email,"
      "department_id,hire_date,status,base_salary) VALUES "
      "('e-1','EMP-1','Amina','Berrada',NULL,NULL,NULL,NULL,NULL,NULL,NULL,'active',NULL),"
      "('e-2','EMP-2','Youssef','Ben \\ Ali','يوسف','بن علي','AB 12','06 12','y@atlas.test','d-1','2024-01-15',"
      "'active',5000),"
      "('e-3','EMP-3','Zoé' || char(9) || 'tab','O''Neil' || char(10) || char(1),NULL,NULL,NULL,NULL,NULL,NULL,"
      "'2023-02-01','suspended',1234.5),"
      "('e-4','EMP-4','𝄞','x',NULL,NULL,NULL,NULL,NULL,'d-1',NULL,'archived',0.1)");
  struct Case {
    const char* name;
    std::vector<std::string> codes;
    bool salary_visible;
  };
  const std::vector<Case> cases = {
      {"with the pay fields", {"employees.view", "salary.view"}, true},
      {"without them", {"employees.view"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto user = harness.sign_in(c.codes);
    std::optional<invoke::InvokeAnswer> answer;
    // The answer arrives through the callback; if it never comes, answer stays empty and the
    // ASSERT catches it.
    invoke::handle_invoke(harness.context, "list_employees",
                          invoke::InvokeBody{invoke::InvokeBody::Kind::Json,
                                             R"({"userId":")" + user.user_id + R"(","page":1,"pageSize":100})"},
                          [&](invoke::InvokeAnswer given) { answer = std::move(given); });
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->ok);
    std::string text;
    // Appends the answer's value as text, which is the form compared against the dump.
    answer->append_value_text(text);
    auto connection = harness.connect();
    EXPECT_EQ(text, page_as_document(connection.connection, c.salary_visible));
  }
}

}  // namespace
}  // namespace tavrel
