// validate_import, commit_import and export_import_csv as the window calls them: a staged file,
// read with configure_import, checked row by row, written all or nothing, and the two CSV files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "import/import_fixture.hpp"
#include "support/database_full.hpp"
#include "support/sql.hpp"
#include "support/workbook_builder.hpp"

namespace tavrel {
namespace {

using test_support::error_text;
using test_support::ImportHarness;

// Field names listed in the order of the staged file's columns; the five entries match the header
// of kTwoEmployees, and a null entry leaves that column unmapped.
const Json kEmployeeMapping = Json::array({"matricule", "first_name", "last_name", "hire_date", "status"});

// Reading in binary mode keeps line endings as written, so the comparisons below see the exact
// bytes of a saved file; a file that cannot be opened yields an empty string.
std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// gtest builds a new fixture for each test, so every test starts with its own ImportHarness and
// with files_ at zero.
class ImportCommit : public ::testing::Test {
 protected:
  // Stages `bytes` and reads its one CSV sheet; answers the token.
  std::string staged(const std::string& bytes, const std::string& entity = "employees",
                     const std::string& delimiter = ";") {
    // The counter gives each staged file a distinct name (f1.csv, f2.csv, ...), so one test can
    // stage the same bytes several times.
    const std::string token = import_.stage("f" + std::to_string(++files_) + ".csv", bytes, entity);
    // configure is expected to succeed before validate_import is called; a failure is only
    // reported here, so the token is still returned and the later call shows its own error.
    auto preview = import_.configure(token, "CSV", delimiter);
    EXPECT_TRUE(preview.ok) << preview.value.dump();
    return token;
  }
  // Answers the raw result so refusal tests can read the error; validated below is the variant
  // that expects success and keeps only the value.
  invoke::InvokeAnswer validate(const std::string& token, const Json& columns, const std::string& policy = "skip") {
    return import_.harness.invoke("validate_import", Json{{"userId", import_.user.user_id},
                                                          {"token", token},
                                                          {"mapping", {{"columns", columns}, {"policy", policy}}}});
  }
  // The policy decides what a row that matches an existing record becomes: "skip" leaves that
  // record alone and "update" overwrites it, as DepartmentsSkipOrUpdateAMatchAndAuditOnce shows.
  Json validated(const std::string& token, const Json& columns, const std::string& policy = "skip") {
    auto answer = validate(token, columns, policy);
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    return answer.value;
  }
  invoke::InvokeAnswer commit(const std::string& token) {
    return import_.harness.invoke("commit_import", Json{{"userId", import_.user.user_id}, {"token", token}});
  }
  // `chosen` is queued as the save dialog's next answer before the command runs; std::nullopt
  // plays a cancelled dialog, and a null token asks for the header-only template of `entity`.
  invoke::InvokeAnswer export_csv(const Json& token, const std::optional<std::string>& chosen,
                                  const std::string& entity = "employees") {
    {
      // dialog_answers is shared with the shell, so the push is made under the shell's mutex.
      std::lock_guard<std::mutex> lock(import_.harness.shell.mutex);
      import_.harness.shell.dialog_answers.push_back(chosen);
    }
    return import_.harness.invoke("export_import_csv",
                                  Json{{"userId", import_.user.user_id}, {"entity", entity}, {"token", token}});
  }
  // Each helper opens its own connection and runs SQL directly, outside the import commands and
  // their audit and history writes.
  void exec(const std::string& sql) {
    auto connection = import_.harness.connect();
    connection->exec(sql);
  }
  // As the expectations below show, each result row comes back as one string with its cells joined
  // by "|".
  std::vector<std::string> rows(const std::string& sql) {
    auto connection = import_.harness.connect();
    return test_support::rows(*connection, sql);
  }
  std::int64_t count(const std::string& sql) {
    auto connection = import_.harness.connect();
    return test_support::scalar_int(*connection, sql);
  }
  // A folder outside the data directory for saved files.
  std::filesystem::path outside(const std::string& name) {
    const auto folder = import_.harness.root / "saved";
    std::filesystem::create_directories(folder);
    return folder / name;
  }

  // files_ only feeds the staged file names in staged().
  ImportHarness import_;
  int files_ = 0;
};

// Row 2's day-first date 15/01/2024 is rewritten as 2024-01-15. Row 3 fails four ways: "+Ali"
// starts with a formula sign, 30 February does not exist, "Active" is not written in the accepted
// case, and A-7 repeats row 2's matricule.
const std::string kTwoEmployees =
    "matricule;first_name;last_name;hire_date;status\n"
    "A-7;Nadia;Berrada;15/01/2024;active\n"
    "A-7;+Ali;Ziani;2024-02-30;Active\n";

TEST_F(ImportCommit, ValidationReportsEveryIssueAndTheCommitRefusesErrors) {
  const std::string token = staged(kTwoEmployees);
  const Json result = validated(token, kEmployeeMapping);
  EXPECT_EQ(result["total"], 2);
  EXPECT_EQ(result["valid"], 1);
  EXPECT_EQ(result["warnings"], 0);
  EXPECT_EQ(result["errors"], 1);
  // Row numbers count the header as row 1, so the first data row is row 2; each issue repeats its
  // row number.
  EXPECT_EQ(result["rows"][0].dump(),
            R"({"row":2,"values":{"first_name":"Nadia","hire_date":"2024-01-15","last_name":"Berrada",)"
            R"("matricule":"A-7","status":"active"},"action":"create","issues":[]})");
  // Field checks are listed before the duplicate check, and values stay as written when a row is
  // in error.
  EXPECT_EQ(result["rows"][1].dump(),
            R"({"row":3,"values":{"first_name":"+Ali","hire_date":"2024-02-30","last_name":"Ziani",)"
            R"("matricule":"A-7","status":"Active"},"action":"error","issues":[)"
            R"({"row":3,"field":"first_name","code":"formula"},{"row":3,"field":"hire_date","code":"date"},)"
            R"({"row":3,"field":"status","code":"status"},{"row":3,"field":"matricule","code":"duplicateFile"}]})");

  // Under the default "skip" policy one error row is enough to refuse the whole commit; the
  // unchanged counts and the absent audit row show that nothing was written.
  const auto employees_before = count("SELECT COUNT(*) FROM employees");
  EXPECT_EQ(error_text(commit(token)), "IMPORT_VALIDATION");
  EXPECT_EQ(count("SELECT COUNT(*) FROM employees"), employees_before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action='employee.imported'"), 0);

  // The error report, then the other outcomes of a save.
  const auto report = outside("errors.csv");
  // After validation the same command saves the error report, one line per issue in the order of
  // the issues above, and answers true.
  auto saved = export_csv(token, report.string());
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  EXPECT_EQ(saved.value, true);
  EXPECT_EQ(read_whole(report),
            "row,field,error\n3,first_name,formula\n3,hire_date,date\n3,status,status\n3,matricule,duplicateFile\n");
  // A second save to the same path is refused, and the first 15 bytes show the existing report was
  // not overwritten.
  EXPECT_EQ(error_text(export_csv(token, report.string())), "FILE_EXISTS");
  EXPECT_EQ(read_whole(report).substr(0, 15), "row,field,error");
  // A path inside the database's data directory is refused before any file is created.
  const auto inside = import_.harness.context.database->data_dir / "inside.csv";
  EXPECT_EQ(error_text(export_csv(token, inside.string())), "INVALID_PATH");
  EXPECT_FALSE(std::filesystem::exists(inside));
  // A cancelled dialog is not an error: the answer is ok with the value false.
  auto cancelled = export_csv(token, std::nullopt);
  ASSERT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.value, false);
}

// The answer's own text: keys in their order, values by ascending key, texts escaped as the
// document dump escapes them.
TEST_F(ImportCommit, TheAnswerTextIsWrittenKeyByKey) {
  // Row 2: the doubled quote becomes one quote, the backslash before the delimiter stays in
  // last_name, the e-mail is lower-cased and cin upper-cased. Row 3 has a control character in
  // first_name, and its empty email and cin cells are left out of values.
  const std::string token = staged(
      "matricule;first_name;last_name;email;cin\n"
      "A-7;\"Na\"\"dia\";B\u00e9rrada\\;N@X.MA;ab1\n"
      "A-8;Ali\x01;Ziani;;\n");
  const auto answer = validate(token, Json::array({"matricule", "first_name", "last_name", "email", "cin"}));
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.text,
            R"({"rows":[{"row":2,"values":{"cin":"AB1","email":"n@x.ma","first_name":"Na\"dia",)"
            R"("last_name":"Bérrada\\","matricule":"A-7"},"action":"create","issues":[]},)"
            R"({"row":3,"values":{"first_name":"Ali\u0001","last_name":"Ziani","matricule":"A-8"},)"
            R"("action":"error","issues":[{"row":3,"field":"first_name","code":"invalid"}]}],)"
            R"("total":2,"valid":1,"warnings":0,"errors":1})");
}

// A control character a workbook writes as an escape meets the same check as one written raw in a
// CSV file; an escaped line break is no control character.
TEST_F(ImportCommit, EscapedWorkbookTextMeetsTheChecksOfRawText) {
  const Json columns = Json::array({"matricule", "first_name", "last_name"});
  // Row 2 carries a raw BEL control character; row 3 quotes a CR LF inside last_name, which is
  // kept.
  const Json from_csv =
      validated(staged("matricule;first_name;last_name\nA-7;Ali\x07;Ziani\nA-8;Nadia;\"Ber\r\nrada\"\n"), columns);

  test_support::WorkbookSpec book;
  // Workbook text escapes a character as _xHHHH_; "Ali_x0007_" carries the same control character
  // as the CSV row, and "Ber_x000D_\nrada" the same CR LF.
  book.shared_strings = {"matricule", "first_name", "last_name", "A-7", "Ali_x0007_", "Ziani",
                         "A-8", "Nadia", "Ber_x000D_\nrada"};
  std::string rows;
  // Cell (row, column) takes shared string (row - 1) * 3 + column; for example, row 3, column 1
  // gives index 7, "Nadia". The "s" type points each cell at the shared string list.
  for (int row = 1; row <= 3; ++row) {
    std::string cells;
    for (int column = 0; column < 3; ++column) {
      const std::string ref = test_support::column_name(column + 1) + std::to_string(row);
      cells += test_support::value_cell(ref, std::to_string((row - 1) * 3 + column), "s");
    }
    rows += test_support::sheet_row(row, cells);
  }
  book.sheets.push_back({"Feuil1", rows});
  const std::string escaped = import_.stage("f.xlsx", test_support::workbook_bytes(book));
  ASSERT_TRUE(import_.configure(escaped, "Feuil1").ok);

  const Json from_workbook = validated(escaped, columns);
  // Whole-result equality shows that both readers hand validation identical values.
  EXPECT_EQ(from_workbook, from_csv);
  EXPECT_EQ(from_workbook["rows"][0]["issues"].dump(), R"([{"row":2,"field":"first_name","code":"invalid"}])");
  // The escaped CR followed by a raw line break is kept as text and raises no issue, unlike the
  // escaped BEL.
  EXPECT_EQ(from_workbook["rows"][1]["values"]["last_name"], "Ber\r\nrada");
  EXPECT_EQ(from_workbook["rows"][1]["issues"].dump(), "[]");
}

TEST_F(ImportCommit, TemplatesAndTheReportBeforeValidation) {
  // With a null token the command saves a template: only the header line, listing every importable
  // field of the entity.
  const auto employees = outside("employees.csv");
  ASSERT_TRUE(export_csv(nullptr, employees.string()).ok);
  EXPECT_EQ(read_whole(employees),
            "matricule,first_name,last_name,first_name_ar,last_name_ar,cin,phone,email,birth_date,hire_date,"
            "department_id,status\n");
  const auto departments = outside("departments.csv");
  ASSERT_TRUE(export_csv(nullptr, departments.string(), "departments").ok);
  EXPECT_EQ(read_whole(departments), "name,description\n");

  const std::string token = staged(kTwoEmployees);
  // Before any validation there is nothing to report, so the save is refused with IMPORT_MAPPING.
  // outside() has already created the folder, so the exists check is about the file alone.
  EXPECT_EQ(error_text(export_csv(token, outside("early.csv").string())), "IMPORT_MAPPING");
  EXPECT_FALSE(std::filesystem::exists(outside("early.csv")));
}

TEST_F(ImportCommit, MappingsThatDoNotFitAreRefused) {
  const std::string token = staged("matricule;first_name;last_name;x\nA-1;Sara;Alaoui;y\n");
  struct Case {
    std::string name;
    Json columns;
  };
  // The file has four columns, so the mapping needs exactly four entries. Field names are
  // case-sensitive, must belong to the staged entity, may appear only once, and must include
  // last_name.
  const std::vector<Case> cases = {
      {"a field of the other entity", Json::array({"matricule", "first_name", "last_name", "name"})},
      {"a key mapped twice", Json::array({"matricule", "first_name", "last_name", "first_name"})},
      {"last_name unmapped", Json::array({"matricule", "first_name", nullptr, nullptr})},
      {"one entry too many", Json::array({"matricule", "first_name", "last_name", nullptr, nullptr})},
      {"a key in another case", Json::array({"Matricule", "first_name", "last_name", nullptr})},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(validate(token, c.columns)), "IMPORT_MAPPING") << c.name;

  // The array form is accepted; a repeated key inside the mapping object is refused at decoding.
  auto array_form = import_.harness.invoke(
      "validate_import", Json{{"userId", import_.user.user_id},
                              {"token", token},
                              {"mapping", Json::array({Json::array({"matricule", "first_name", "last_name", nullptr}),
                                                       "update"})}});
  ASSERT_TRUE(array_form.ok) << array_form.value.dump();
  EXPECT_EQ(array_form.value["valid"], 1);
  // A repeated key cannot be built with Json, which keeps one value per key, so the request is
  // written as text to reach the decoder.
  const std::string repeated = R"({"userId":")" + import_.user.user_id + R"(","token":")" + token +
                               R"(","mapping":{"columns":["matricule","first_name","last_name",null],)"
                               R"("policy":"skip","policy":"update"}})";
  auto refused = import_.harness.invoke("validate_import", repeated);
  ASSERT_FALSE(refused.ok);
  EXPECT_NE(error_text(refused).find("duplicate field `policy`"), std::string::npos) << error_text(refused);
}

TEST_F(ImportCommit, DepartmentsSkipOrUpdateAMatchAndAuditOnce) {
  // Inserted directly, so this department has no audit or history of its own.
  exec("INSERT INTO departments(id,name,description,status) VALUES('dep-log','Logistique','Quai 1','active')");
  const std::string file = "name,description\nLOGISTIQUE,Quai 2\nAchats,\n";
  // The file spells the existing name in capitals; matching ignores ASCII case, so under "skip"
  // that row is skipped.
  const std::string token = staged(file, "departments", ",");
  const Json result = validated(token, Json::array({"name", "description"}));
  EXPECT_EQ(result["rows"][0]["action"], "skip");
  EXPECT_EQ(result["rows"][1]["action"], "create");
  // The empty description is left out of values, and after the commit it is stored as NULL.
  EXPECT_EQ(result["rows"][1]["values"].dump(), R"({"name":"Achats"})");
  const auto history_before = count("SELECT COUNT(*) FROM employee_history");

  auto committed = commit(token);
  ASSERT_TRUE(committed.ok) << committed.value.dump();
  // The commit counts (2 rows: 1 created, 1 skipped) are also stored as the audit row's metadata,
  // as checked below.
  const std::string answer = R"({"total":2,"created":1,"updated":0,"skipped":1,"failed":0})";
  EXPECT_EQ(committed.value.dump(), answer);
  EXPECT_EQ(rows("SELECT name, IFNULL(description,'NULL'), status FROM departments ORDER BY name"),
            (std::vector<std::string>{"Achats|NULL|active", "Logistique|Quai 1|active"}));
  const auto audit = rows(
      "SELECT user_id, module, entity_type, description, metadata_json, length(entity_id) FROM audit_logs "
      "WHERE action='department.imported'");
  ASSERT_EQ(audit.size(), 1U);
  // A single audit row covers the whole import; its entity_id is 36 characters long.
  EXPECT_EQ(audit[0], import_.user.user_id + "|departments|department|Bulk import|" + answer + "|36");
  EXPECT_EQ(count("SELECT COUNT(*) FROM employee_history"), history_before);
  // A successful commit uses up the token, so committing it again gives IMPORT_EXPIRED.
  EXPECT_EQ(error_text(commit(token)), "IMPORT_EXPIRED");

  // With "update" the matched record takes the file's values.
  const std::string again = staged(file, "departments", ",");
  const Json updating = validated(again, Json::array({"name", "description"}), "update");
  EXPECT_EQ(updating["rows"][0]["action"], "update");
  // Under "update" the first commit's Achats is now a match, so both rows update, and dep-log
  // takes the file's capitalised name and new description.
  EXPECT_EQ(updating["rows"][1]["action"], "update");  // Achats exists now
  auto updated = commit(again);
  ASSERT_TRUE(updated.ok) << updated.value.dump();
  EXPECT_EQ(updated.value.dump(), R"({"total":2,"created":0,"updated":2,"skipped":0,"failed":0})");
  EXPECT_EQ(rows("SELECT name, description FROM departments WHERE id='dep-log'"),
            (std::vector<std::string>{"LOGISTIQUE|Quai 2"}));
}

TEST_F(ImportCommit, ChangesSinceValidationStopTheCommit) {
  // A matched employee edited after validation.
  auto editor = import_.harness.sign_in({"employees.view", "employees.edit"});
  // The direct insert gives emp-1 a known first name, which the edit below then changes after
  // validation.
  exec("INSERT INTO employees(id,matricule,first_name,last_name) VALUES('emp-1','E-1','Sara','Alaoui')");
  import_.harness.set_session(import_.user.session_id);
  const std::string token = staged("matricule;first_name;last_name\nE-1;Sarah;Alaoui\n");
  // Validation runs in the importing user's session; the switch to the editor's session and back
  // lets update_employee run as a different user.
  EXPECT_EQ(validated(token, Json::array({"matricule", "first_name", "last_name"}), "update")["valid"], 1);
  import_.harness.set_session(editor.session_id);
  auto edited = import_.harness.invoke(
      "update_employee",
      Json{{"userId", editor.user_id}, {"input", {{"id", "emp-1"}, {"firstName", "Salma"}, {"lastName", "Alaoui"}}}});
  ASSERT_TRUE(edited.ok) << edited.value.dump();
  import_.harness.set_session(import_.user.session_id);
  const auto history_before = count("SELECT COUNT(*) FROM employee_history");
  // The row validated against "Sara" now meets "Salma", so the commit refuses without writing: the
  // edit survives and no history is added.
  EXPECT_EQ(error_text(commit(token)), "IMPORT_STALE");
  EXPECT_EQ(rows("SELECT first_name FROM employees WHERE id='emp-1'"), (std::vector<std::string>{"Salma"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM employee_history"), history_before);
  // The stage is kept: validating again, then committing, succeeds.
  EXPECT_EQ(validated(token, Json::array({"matricule", "first_name", "last_name"}), "update")["valid"], 1);
  // Validating again takes the new state into account, so the same token now commits and
  // overwrites Salma with Sarah.
  auto committed = commit(token);
  ASSERT_TRUE(committed.ok) << committed.value.dump();
  EXPECT_EQ(committed.value["updated"], 1);
  EXPECT_EQ(rows("SELECT first_name FROM employees WHERE id='emp-1'"), (std::vector<std::string>{"Sarah"}));

  // A department created under a to-create row's name.
  const std::string departments = staged("name\nAchats\n", "departments");
  EXPECT_EQ(validated(departments, Json::array({"name"}))["rows"][0]["action"], "create");
  // A lower-case 'achats' now matches the to-create row, since matching ignores ASCII case; the
  // count of 1 shows the stale commit added no second Achats.
  exec("INSERT INTO departments(id,name) VALUES('dep-new','achats')");
  EXPECT_EQ(error_text(commit(departments)), "IMPORT_STALE");
  EXPECT_EQ(count("SELECT COUNT(*) FROM departments WHERE LOWER(name)='achats'"), 1);

  // The department of a department_id row archived: an error row now, which is checked first.
  exec("INSERT INTO departments(id,name) VALUES('dep-rh','RH')");
  const std::string with_department = staged("matricule;first_name;last_name;department_id\nE-9;Ali;Ziani;dep-rh\n");
  EXPECT_EQ(validated(with_department, Json::array({"matricule", "first_name", "last_name", "department_id"}))["valid"],
            1);
  exec("UPDATE departments SET status='archived' WHERE id='dep-rh'");
  // Archiving the department after validation turns the row into an error, and the commit reports
  // IMPORT_VALIDATION rather than IMPORT_STALE.
  EXPECT_EQ(error_text(commit(with_department)), "IMPORT_VALIDATION");
  EXPECT_EQ(count("SELECT COUNT(*) FROM employees WHERE matricule='E-9'"), 0);
}

// A fault at each write in turn: the N-th employee row, the N-th history row, the audit row, the
// COMMIT itself (a deferred foreign key broken by the audit row's insert), a full disk.
TEST_F(ImportCommit, AFaultAtAnyWriteLeavesNothingWritten) {
  exec("INSERT INTO employees(id,matricule,first_name,last_name) VALUES('emp-0','U-0','Old','Name')");
  std::string file = "matricule;first_name;last_name\n";
  // Fifty rows: U-0 matches emp-0 and is an update under "update", and N-1 to N-49 are the 49
  // creates.
  for (int i = 0; i < 50; ++i) {
    file += (i == 0 ? std::string("U-0") : "N-" + std::to_string(i)) + ";First" + std::to_string(i) + ";Last\n";
  }
  const std::string token = staged(file);
  const Json columns = Json::array({"matricule", "first_name", "last_name"});
  EXPECT_EQ(validated(token, columns, "update")["valid"], 50);

  struct Fault {
    std::string name;
    std::string sql;
  };
  const std::vector<Fault> faults = {
      {"first update", "CREATE TRIGGER fault BEFORE UPDATE ON employees BEGIN SELECT RAISE(ABORT,'fault'); END"},
      {"row 30", "CREATE TRIGGER fault BEFORE INSERT ON employees WHEN NEW.matricule='N-30' "
                 "BEGIN SELECT RAISE(ABORT,'fault'); END"},
      {"last row", "CREATE TRIGGER fault BEFORE INSERT ON employees WHEN NEW.matricule='N-49' "
                   "BEGIN SELECT RAISE(ABORT,'fault'); END"},
      {"history 40", "CREATE TRIGGER fault BEFORE INSERT ON employee_history WHEN "
                     "(SELECT COUNT(*) FROM employee_history WHERE description='Bulk import') = 39 "
                     "BEGIN SELECT RAISE(ABORT,'fault'); END"},
      {"audit", "CREATE TRIGGER fault BEFORE INSERT ON audit_logs WHEN NEW.action='employee.imported' "
                "BEGIN SELECT RAISE(ABORT,'fault'); END"},
      {"commit", "CREATE TABLE IF NOT EXISTS fault_probe(ref TEXT REFERENCES users(id) DEFERRABLE INITIALLY DEFERRED);"
                 "CREATE TRIGGER fault AFTER INSERT ON audit_logs WHEN NEW.action='employee.imported' "
                 "BEGIN INSERT INTO fault_probe(ref) VALUES('no-such-user'); END"},
  };
  // The last count checks that emp-0 still holds its old name, so the update was rolled back as
  // well as the inserts.
  const auto snapshot = [this] {
    return std::vector<std::int64_t>{count("SELECT COUNT(*) FROM employees"),
                                     count("SELECT COUNT(*) FROM employee_history"),
                                     count("SELECT COUNT(*) FROM audit_logs"),
                                     count("SELECT COUNT(*) FROM employees WHERE first_name='Old'")};
  };
  const auto before = snapshot();
  for (const auto& fault : faults) {
    exec(fault.sql);
    EXPECT_EQ(error_text(commit(token)), "IMPORT_DATABASE") << fault.name;
    EXPECT_EQ(snapshot(), before) << fault.name;
    // Every fault trigger is named "fault", so it must be dropped before the next one is created;
    // the fault_probe table stays but is harmless once its trigger is gone.
    exec("DROP TRIGGER fault");
  }
  {
    // A disk that fills up part way through the rows.
    test_support::ScopedPageLimit full(count("PRAGMA page_count") + 2);
    EXPECT_EQ(error_text(commit(token)), "IMPORT_DATABASE") << "full disk";
    EXPECT_EQ(snapshot(), before) << "full disk";
  }

  // The stage survived every failure: the retry writes all fifty rows and their history.
  auto committed = commit(token);
  ASSERT_TRUE(committed.ok) << committed.value.dump();
  // The retry is the first clean commit, so all 50 rows are written: 49 created and U-0 updated.
  EXPECT_EQ(committed.value.dump(), R"({"total":50,"created":49,"updated":1,"skipped":0,"failed":0})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM employees WHERE last_name='Last'"), 50);
  EXPECT_EQ(rows("SELECT action, COUNT(*) FROM employee_history WHERE description='Bulk import' AND user_id='" +
                 import_.user.user_id + "' GROUP BY action ORDER BY action"),
            (std::vector<std::string>{"created|49", "updated|1"}));
}

TEST_F(ImportCommit, RowRules) {
  exec("INSERT INTO employees(id,matricule,first_name,last_name,cin) VALUES('emp-k','K-1','Karim','Idrissi','AB1')");
  exec("INSERT INTO employees(id,matricule,first_name,last_name,status) VALUES('emp-a','K-2','Amal','Fassi','archived')");
  exec("INSERT INTO departments(id,name) VALUES('dep-e','École')");
  struct Case {
    std::string name;
    std::string entity;
    std::string policy;
    std::string file;  // ";" between cells
    Json columns;
    std::string expected;  // per row: action, then issues as field:code
  };
  const Json names = Json::array({"matricule", "first_name", "last_name"});
  const Json with_cin = Json::array({"matricule", "first_name", "last_name", "cin"});
  // Each expected string lists one entry per row, joined by " | ": the action, then field:code for
  // each issue, then key=value for cin, birth_date and email on rows that are not errors.
  const std::vector<Case> cases = {
      {"update excuses a blank first_name of a matched employee", "employees", "update",
       "matricule;first_name;last_name\nK-1;;Idrissi\n", names, "update"},
      {"skip does not", "employees", "skip", "matricule;first_name;last_name\nK-1;;Idrissi\n", names,
       "error first_name:required"},
      {"a blank matricule is never excused, twice is a duplicate", "employees", "update",
       "matricule;first_name;last_name\n;A;B\n;C;D\n", names,
       "error matricule:required | error matricule:duplicateFile matricule:required"},
      {"cin upper-cased; case-only twins clash", "employees", "skip",
       "matricule;first_name;last_name;cin\nN-1;A;B;cd77\nN-2;C;D;CD77\n", with_cin,
       "create cin=CD77 | error cin:duplicateFile"},
      {"another employee's cin", "employees", "skip", "matricule;first_name;last_name;cin\nN-3;A;B;ab1\n", with_cin,
       "error cin:duplicate"},
      {"the same employee's own cin", "employees", "update", "matricule;first_name;last_name;cin\nK-1;A;B;ab1\n",
       with_cin, "update cin=AB1"},
      {"phone rules", "employees", "skip",
       "matricule;first_name;last_name;phone\nP-1;A;B;+212 (6) 12.34-56\nP-2;A;B;-612\nP-3;A;B;06,12\n",
       Json::array({"matricule", "first_name", "last_name", "phone"}),
       "create | error phone:formula | error phone:invalid"},
      {"dates and e-mail", "employees", "skip",
       "matricule;first_name;last_name;birth_date;email\nD-1;A;B;05/03/1990;Ali@X.MA\nD-2;A;B;30-02-1990;a b@x\n",
       Json::array({"matricule", "first_name", "last_name", "birth_date", "email"}),
       "create birth_date=1990-03-05 email=ali@x.ma | error birth_date:date email:invalid"},
      {"a year not written with four digits, no century guessed", "employees", "skip",
       "matricule;first_name;last_name;birth_date\nY-1;A;B;05/03/90\nY-2;A;B;90-03-05\nY-3;A;B;5/3/990\n"
       "Y-4;A;B;05/03/+990\nY-5;A;B;5/3/1990\nY-6;A;B;0990-03-05\n",
       Json::array({"matricule", "first_name", "last_name", "birth_date"}),
       "error birth_date:date | error birth_date:date | error birth_date:date | error birth_date:date | "
       "create birth_date=1990-03-05 | create birth_date=0990-03-05"},
      {"impossible dates in both patterns, a leap day", "employees", "skip",
       "matricule;first_name;last_name;birth_date\nZ-1;A;B;1990-02-30\nZ-2;A;B;31/04/1990\nZ-3;A;B;2024-13-01\n"
       "Z-4;A;B;29/02/2024\nZ-5;A;B;2023-02-29\nZ-6;A;B;1990-3-5\n",
       Json::array({"matricule", "first_name", "last_name", "birth_date"}),
       "error birth_date:date | error birth_date:date | error birth_date:date | create birth_date=2024-02-29 | "
       "error birth_date:date | create birth_date=1990-03-05"},
      {"archived employee under update", "employees", "update", "matricule;first_name;last_name\nK-2;A;B\n", names,
       "error status:archived"},
      {"archived employee under skip", "employees", "skip", "matricule;first_name;last_name\nK-2;A;B\n", names,
       "skip"},
      {"a formula in a free-text field", "employees", "skip",
       "matricule;first_name;last_name;last_name_ar\nF-1;A;B;=1+1\n",
       Json::array({"matricule", "first_name", "last_name", "last_name_ar"}), "error last_name_ar:formula"},
      {"É and é neither match nor clash", "departments", "skip", "name\nécole\nÉcole\n", Json::array({"name"}),
       "create | skip"},
      {"ASCII case folds in the file", "departments", "skip", "name\nFinance\nfinance\n", Json::array({"name"}),
       "create | error name:duplicateFile"},
  };
  // Each case stages its own file, so the tokens and validations of different cases never share
  // state.
  for (const auto& c : cases) {
    const std::string token = staged(c.file, c.entity);
    auto answer = validate(token, c.columns, c.policy);
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.value.dump();
    std::string got;
    for (const auto& row : answer.value["rows"]) {
      if (!got.empty()) got += " | ";
      got += row["action"].get<std::string>();
      for (const auto& issue : row["issues"]) {
        got += " " + issue["field"].get<std::string>() + ":" + issue["code"].get<std::string>();
      }
      for (const std::string key : {"cin", "birth_date", "email"}) {
        if (row["action"] != "error" && row["values"].contains(key)) {
          got += " " + key + "=" + row["values"][key].get<std::string>();
        }
      }
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// An imported number far beyond the generated sequence must not stop create_employee.
TEST_F(ImportCommit, AHugeImportedMatriculeLeavesTheNextNumberUsable) {
  auto creator = import_.harness.sign_in({"employees.view", "employees.create"});
  import_.harness.set_session(import_.user.session_id);
  const std::string token =
      staged("matricule;first_name;last_name\nEMP-99999999999999999999;A;B\nEMP-9223372036854775806;C;D\n");
  EXPECT_EQ(validated(token, Json::array({"matricule", "first_name", "last_name"}))["valid"], 2);
  ASSERT_TRUE(commit(token).ok);
  import_.harness.set_session(creator.session_id);
  for (int i = 0; i < 3; ++i) {
    auto created = import_.harness.invoke(
        "create_employee", Json{{"userId", creator.user_id}, {"input", {{"firstName", "New"}, {"lastName", "Hire"}}}});
    ASSERT_TRUE(created.ok) << i << ": " << created.value.dump();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM employees WHERE first_name='New'"), 3);
}

}  // namespace
}  // namespace tavrel
