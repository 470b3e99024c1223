// configure_import's preview and suggested mapping, and the strict decoding of the mapping the
// user sends back (through the test command test_import_mapping, with the wrapper's texts).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import/import_fixture.hpp"

namespace tavrel {
namespace {

using test_support::error_text;
using test_support::ImportHarness;

// The staged file has one data row, so "rows" is 1; "Département" gets null in "suggested" because
// the department-name aliases only suggest a field for the departments entity, while "ID
// Département" still maps to department_id. The whole preview is compared as dumped text, so its
// key order (headers, rows, suggested) is also checked.
TEST(ImportConfigure, AnswersHeadersRowCountAndSuggestion) {
  ImportHarness import;
  const std::string token =
      import.stage("employes.csv", "Matricule;Prénom;Nom;Département;ID Département\nE1;Sara;Alaoui;X;\n");
  auto preview = import.configure(token, "CSV", ";");
  ASSERT_TRUE(preview.ok) << preview.value.dump();
  EXPECT_EQ(preview.value.dump(),
            R"({"headers":["Matricule","Prénom","Nom","Département","ID Département"],"rows":1,)"
            R"("suggested":["matricule","first_name","last_name",null,"department_id"]})");
}

// A header that matches a field already claimed by a header to its left gets null: in
// "Prénom;prenom;NOM" the second header loses first_name to the first. Field keys match in any
// case, and the entity decides which field names and aliases are in play.
TEST(ImportConfigure, SuggestsEachFieldOnceFromFrenchArabicAndKeyHeaders) {
  struct Case {
    std::string name;
    std::string entity;
    std::string header_line;
    std::string expected;  // the suggestion as JSON text
  };
  const std::vector<Case> cases = {
      {"Arabic", "employees", "رقم التسجيل;الاسم الشخصي;النسب", R"(["matricule","first_name","last_name"])"},
      {"leftmost header wins", "employees", "Prénom;prenom;NOM", R"(["first_name",null,"last_name"])"},
      {"field keys in any case", "employees", "EMAIL;Hire_Date;first_name_ar;CIN",
       R"(["email","hire_date","first_name_ar","cin"])"},
      {"department aliases serve departments only", "employees", "name;Département;Description",
       R"([null,null,null])"},
      {"departments", "departments", "Département;الوصف", R"(["name","description"])"},
      {"departments by key", "departments", "Name;DESCRIPTION;matricule", R"(["name","description",null])"},
      {"Arabic department id", "employees", "معرف القسم;القسم", R"(["department_id",null])"},
  };
  ImportHarness import;
  int n = 0;
  for (const auto& c : cases) {
    std::string data;
    // Counting ';' gives the field count minus one, so the body has as many cells as the header.
    // For "Prénom;prenom;NOM" the count is 2, i runs 0..2, and data becomes "x;x;x". A short or
    // long line would be refused as IMPORT_INVALID_FILE before any suggestion is made.
    const auto separators = std::count(c.header_line.begin(), c.header_line.end(), ';');
    for (std::ptrdiff_t i = 0; i <= separators; ++i) {
      data += i == 0 ? "x" : ";x";
    }
    // The counter gives each case its own file name. The entity is passed to stage, so the
    // candidate fields follow the case rather than the harness's usual entity.
    const std::string token = import.stage("f" + std::to_string(++n) + ".csv", c.header_line + "\n" + data + "\n",
                                           c.entity);
    auto preview = import.configure(token, "CSV");
    ASSERT_TRUE(preview.ok) << c.name << ": " << preview.value.dump();
    EXPECT_EQ(preview.value["suggested"].dump(), c.expected) << c.name;
  }
}

// A refused read clears the staged table but keeps the staged file, so the same token can be read
// again. The sheet "csv" fails on case, "|" fails as an unsupported delimiter, and after each
// failure table() is null until a later read succeeds.
TEST(ImportConfigure, AFailedReadLeavesOnlyTheFileStaged) {
  ImportHarness import;
  const std::string token = import.stage("a.csv", "a;b\n1;2\n3;4\n");
  ASSERT_TRUE(import.configure(token, "CSV", ";").ok);
  EXPECT_EQ(import.table(token)["rows"].size(), 2U);

  // Sheet names match exactly: the CSV's only sheet is "CSV", so "csv" is refused.
  EXPECT_EQ(error_text(import.configure(token, "csv", ";")), "IMPORT_SHEET");
  EXPECT_TRUE(import.table(token).is_null());
  EXPECT_EQ(error_text(import.configure(token, "CSV", "|")), "IMPORT_DELIMITER");
  EXPECT_TRUE(import.table(token).is_null());

  // Read again with another delimiter: the table is replaced.
  auto preview = import.configure(token, "CSV", ",");
  ASSERT_TRUE(preview.ok);
  // No ',' appears in the file, so with ',' as the delimiter each line is a single column and the
  // ';' stays inside the text.
  EXPECT_EQ(preview.value["headers"].dump(), R"(["a;b"])");
  EXPECT_EQ(import.table(token).dump(), R"({"headers":["a;b"],"rows":[["1;2"],["3;4"]]})");
}

// Arguments are checked before the command's body runs. The answer is the wrapper's invalid-args
// text naming the missing key, not an IMPORT_* code.
TEST(ImportConfigure, MissingArgumentsAreRefusedBeforeTheBody) {
  ImportHarness import;
  auto answer = import.harness.invoke("configure_import", Json{{"userId", import.user.user_id}, {"token", "t"}});
  EXPECT_EQ(error_text(answer),
            "invalid args `sheet` for command `configure_import`: command configure_import missing required key sheet");
}

// A mapping may be an object with exactly the keys columns and policy, or a positional array of
// those two values. Anything else is refused with the wrapper's decoding text, including a
// wrong-case policy, an extra key, a duplicate key or a wrong length.
TEST(ImportMappingDecoding, IsStrict) {
  struct Case {
    std::string name;
    std::string mapping;   // JSON text of the argument
    std::string expected;  // the decoded mapping as JSON text, or the error text after the prefix
  };
  const std::string prefix = "invalid args `mapping` for command `test_import_mapping`: ";
  const std::vector<Case> cases = {
      {"object", R"({"columns":["matricule",null],"policy":"skip"})",
       R"({"columns":["matricule",null],"policy":"skip"})"},
      {"array of two", R"([["name"],"update"])", R"({"columns":["name"],"policy":"update"})"},
      {"policy in capitals", R"({"columns":[],"policy":"Skip"})", "unknown variant `Skip`, expected `skip` or `update`"},
      {"unknown key", R"({"columns":[],"policy":"skip","extra":1})",
       "unknown field `extra`, expected `columns` or `policy`"},
      {"key given twice", R"({"columns":[],"policy":"skip","columns":["name"]})", "duplicate field `columns`"},
      {"missing policy", R"({"columns":[]})", "missing field `policy`"},
      {"missing columns", R"({"policy":"skip"})", "missing field `columns`"},
      {"a column that is a number", R"({"columns":[1],"policy":"skip"})",
       "invalid type: integer `1`, expected a string"},
      {"columns not a list", R"({"columns":"name","policy":"skip"})",
       "invalid type: string \"name\", expected a sequence"},
      {"array of one", R"([["name"]])", "invalid length 1, expected struct ImportMapping with 2 elements"},
      {"array of three", R"([["name"],"skip",1])", "invalid length 3, expected fewer elements in array"},
      {"a text", R"("skip")", "invalid type: string \"skip\", expected struct ImportMapping"},
  };
  ImportHarness import;
  for (const auto& c : cases) {
    // The mapping is spliced in as raw JSON text rather than built as a Json value, so a key given
    // twice and the exact key order reach the decoder unchanged. A Json object could not hold
    // "columns" twice.
    const std::string args = R"({"userId":")" + import.user.user_id + R"(","mapping":)" + c.mapping + "}";
    auto answer = import.harness.invoke("test_import_mapping", args);
    const std::string outcome = answer.ok ? answer.value.dump() : error_text(answer);
    // Expectations that start with '{' are successful decodings and are compared as they stand.
    // Every other expectation is the tail of an error and gets the wrapper's prefix, so "missing
    // field `policy`" is compared against prefix plus that text.
    const std::string expected = c.expected.front() == '{' ? c.expected : prefix + c.expected;
    EXPECT_EQ(outcome, expected) << c.name;
  }
}

}  // namespace
}  // namespace tavrel
