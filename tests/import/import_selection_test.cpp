// Choosing and abandoning an import file: select_import_file and cancel_import through the invoke
// path, with the open-file dialog answered from the queue and the stage's clock moved by hand.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "import/import_fixture.hpp"
#include "support/accounts_fixture.hpp"
#include "support/ipc_driver.hpp"
#include "support/temp_dir.hpp"
#include "support/workbook_builder.hpp"

namespace tavrel {
namespace {

using test_support::error_text;
using test_support::ImportHarness;

// One header line and one data row. Its byte length is what select_import_file must report as
// "size".
constexpr const char* kEmployeesCsv = "Matricule;Prénom;Nom\nE1;Sara;Alaoui\n";

// Reads the queue under the shell's mutex, the same lock taken when an answer is pushed. A count
// still at 1 shows that no dialog consumed the answer.
std::size_t queued_dialog_answers(ImportHarness& import) {
  std::lock_guard<std::mutex> lock(import.harness.shell.mutex);
  return import.harness.shell.dialog_answers.size();
}

// A 36-character token with '4' at index 14 has the layout and version digit of a random UUID in
// 8-4-4-4-12 form.
TEST(ImportSelection, AnswersTheFileInfoInItsKeyOrder) {
  ImportHarness import;
  const auto path = import.write_file("Personnel.csv", kEmployeesCsv);
  auto answer = import.select(path.string());
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  const std::string token = answer.value["token"].get<std::string>();
  EXPECT_EQ(token.size(), 36U);
  EXPECT_EQ(token[14], '4');
  // The expected object is built key by key in the answer's order. Comparing dumps rather than
  // values makes that order part of the check.
  Json expected = Json::object();
  expected["token"] = token;
  expected["name"] = "Personnel.csv";
  expected["size"] = std::string(kEmployeesCsv).size();
  expected["format"] = "csv";
  expected["sheets"] = {"CSV"};
  expected["fields"] = {"matricule", "first_name", "last_name", "first_name_ar", "last_name_ar", "cin",
                        "phone",     "email",      "birth_date", "hire_date",    "department_id", "status"};
  expected["required"] = {"matricule", "first_name", "last_name"};
  EXPECT_EQ(answer.value.dump(), expected.dump());

  // Selecting for departments gives just two fields, of which only name is required.
  auto departments = import.select(import.write_file("services.csv", "Nom\nRH\n").string(), "departments");
  ASSERT_TRUE(departments.ok) << departments.value.dump();
  EXPECT_EQ(departments.value["fields"], Json({"name", "description"}));
  EXPECT_EQ(departments.value["required"], Json({"name"}));
}

// Entity names match exactly, so the singular or capitalised form gets the wrapper's invalid-args
// text listing both variants.
TEST(ImportSelection, RefusesAnEntityOutsideTheTwoNames) {
  ImportHarness import;
  for (const char* entity : {"employee", "Employees"}) {
    auto answer = import.select(import.write_file("a.csv", kEmployeesCsv).string(), entity);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(error_text(answer), "invalid args `entity` for command `select_import_file`: unknown variant `" +
                                      std::string(entity) + "`, expected `employees` or `departments`");
  }
}

// A closed dialog (no path) answers null and also drops the stage made earlier, so its token then
// reads as IMPORT_EXPIRED.
TEST(ImportSelection, ACancelledDialogAnswersNullAndDropsTheEarlierStage) {
  ImportHarness import;
  const std::string token = import.stage("a.csv", kEmployeesCsv);
  auto closed = import.select(std::nullopt);
  ASSERT_TRUE(closed.ok);
  EXPECT_TRUE(closed.value.is_null());
  EXPECT_EQ(error_text(import.configure(token, "CSV")), "IMPORT_EXPIRED");
}

// With these three rights both entities are refused with IMPORT_FORBIDDEN. The queued answer is
// still waiting afterwards, so the rights check runs before any dialog opens.
TEST(ImportSelection, AUserWithoutTheRightIsRefusedBeforeTheDialog) {
  ImportHarness import;
  const std::string token = import.stage("a.csv", kEmployeesCsv);
  const auto manager = import.harness.sign_in({"employees.view", "employees.create", "departments.view"}, "Manager");
  {
    std::lock_guard<std::mutex> lock(import.harness.shell.mutex);
    import.harness.shell.dialog_answers.push_back(import.write_file("b.csv", kEmployeesCsv).string());
  }
  for (const char* entity : {"employees", "departments"}) {
    auto answer = import.harness.invoke("select_import_file", Json{{"userId", manager.user_id}, {"entity", entity}});
    EXPECT_EQ(error_text(answer), "IMPORT_FORBIDDEN") << entity;
  }
  EXPECT_EQ(queued_dialog_answers(import), 1U);
  // The first user's stage was left alone.
  import.harness.set_session(import.user.session_id);
  EXPECT_TRUE(import.configure(token, "CSV").ok);
}

// With no session the general gate answers {"code":"FORBIDDEN"}, not an IMPORT_* code.
TEST(ImportSelection, SignedOutCallersAreRefusedByTheGate) {
  ImportHarness import;
  import.harness.set_session(std::nullopt);
  auto answer = import.select(import.write_file("a.csv", kEmployeesCsv).string());
  EXPECT_EQ(answer.value.dump(), R"({"code":"FORBIDDEN"})");
}

// The format comes from the extension in any case, and .xls or no extension is IMPORT_FORMAT. Only
// a regular file at an absolute path is read. A FIFO, a symbolic link (even to a valid CSV), a
// folder, a missing or relative path, or an embedded NUL gives IMPORT_INVALID_FILE. 10,485,761
// bytes is 10 MiB plus one, giving IMPORT_LIMIT.
TEST(ImportSelection, TheChosenPathDecidesTheFormatAndOnlyRegularFilesAreRead) {
  ImportHarness import;
  const auto folder = import.harness.root / "chosen";
  std::filesystem::create_directories(folder);
  const auto fifo = folder / "pipe.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto csv = import.write_file("real.csv", kEmployeesCsv);
  std::filesystem::create_symlink(csv, folder / "link.csv");
  std::filesystem::create_directory(folder / "folder.csv");

  struct Case {
    std::string name;
    std::string path;
    std::string expected;  // the format, or the error code
  };
  test_support::WorkbookSpec book;
  book.sheets.push_back({"Feuil1", test_support::sheet_rows({{"Nom"}, {"RH"}})});
  const std::string workbook = test_support::workbook_bytes(book);
  const Case cases[] = {
      {"upper-case xlsx", import.write_file("Report.XLSX", workbook).string(), "xlsx"},
      {"upper-case csv", import.write_file("DATA.CSV", kEmployeesCsv).string(), "csv"},
      {"no extension", import.write_file("report", kEmployeesCsv).string(), "IMPORT_FORMAT"},
      {"xls", import.write_file("old.xls", kEmployeesCsv).string(), "IMPORT_FORMAT"},
      {"fifo", fifo.string(), "IMPORT_INVALID_FILE"},
      {"symbolic link", (folder / "link.csv").string(), "IMPORT_INVALID_FILE"},
      {"folder", (folder / "folder.csv").string(), "IMPORT_INVALID_FILE"},
      {"missing", (folder / "missing.csv").string(), "IMPORT_INVALID_FILE"},
      {"relative", "real.csv", "IMPORT_INVALID_FILE"},
      {"nul byte", csv.string() + std::string(1, '\0') + ".csv", "IMPORT_INVALID_FILE"},
      {"10 MiB and one byte", import.write_file("big.csv", std::string(10'485'761, 'a')).string(), "IMPORT_LIMIT"},
  };
  for (const auto& c : cases) {
    auto answer = import.select(c.path);
    // On success only the format is compared; on failure only the error code.
    const std::string outcome = answer.ok ? answer.value["format"].get<std::string>() : error_text(answer);
    EXPECT_EQ(outcome, c.expected) << c.name;
  }
}

// CSV text under an .XLSX name is refused by select_import_file itself, not later by
// configure_import.
TEST(ImportSelection, AnXlsxExtensionInAnyCaseIsReadAsAWorkbook) {
  ImportHarness import;
  // Not a workbook inside: the extension alone chose the format, and the workbook check refused it.
  auto answer = import.select(import.write_file("Report.XLSX", kEmployeesCsv).string());
  EXPECT_EQ(error_text(answer), "IMPORT_INVALID_FILE");
}

// A well-formed token that matches nothing still answers null and leaves the real stage alone. The
// matching token drops it, and cancelling a token that is already gone stays null rather than an
// error.
TEST(ImportCancel, OnlyTheMatchingTokenUserAndSessionDropTheStage) {
  ImportHarness import;
  const std::string token = import.stage("a.csv", kEmployeesCsv);

  auto wrong = import.cancel("00000000-0000-4000-8000-000000000000");
  ASSERT_TRUE(wrong.ok);
  EXPECT_TRUE(wrong.value.is_null());
  EXPECT_TRUE(import.configure(token, "CSV").ok);

  auto right = import.cancel(token);
  ASSERT_TRUE(right.ok);
  EXPECT_TRUE(right.value.is_null());
  EXPECT_EQ(error_text(import.configure(token, "CSV")), "IMPORT_EXPIRED");
  // Nothing left to cancel: still null.
  EXPECT_TRUE(import.cancel(token).ok);
}

// A second session of the same user gets null from cancel_import without dropping the stage and
// reads it as IMPORT_EXPIRED. The owning session can still read it afterwards.
TEST(ImportCancel, AnotherSessionOfTheSameUserCannotUseOrDropTheStage) {
  ImportHarness import;
  const std::string token = import.stage("a.csv", kEmployeesCsv);
  // The immediately run lambda seeds a second session row for the same user through its own
  // connection.
  auto other_session = [&] {
    auto connection = import.harness.connect();
    return test_support::seed_session(connection.connection, import.user.user_id);
  }();
  import.harness.set_session(other_session);
  EXPECT_TRUE(import.cancel(token).ok);
  EXPECT_EQ(error_text(import.configure(token, "CSV")), "IMPORT_EXPIRED");
  import.harness.set_session(import.user.session_id);
  EXPECT_TRUE(import.configure(token, "CSV").ok);
}

// The clock moves only by hand. At exactly 900 seconds the stage still reads; one second later it
// is dropped, and later calls stay IMPORT_EXPIRED.
TEST(ImportStage, LivesThroughSecond900AndIsDroppedAt901) {
  ImportHarness import;
  const std::string token = import.stage("a.csv", kEmployeesCsv);
  import.clock->advance(std::chrono::seconds(900));
  EXPECT_TRUE(import.configure(token, "CSV").ok);
  import.clock->advance(std::chrono::seconds(1));
  EXPECT_EQ(error_text(import.configure(token, "CSV")), "IMPORT_EXPIRED");
  // Dropped: the same token stays refused.
  EXPECT_EQ(error_text(import.configure(token, "CSV")), "IMPORT_EXPIRED");
}

// The test command ends abnormally while holding the import lock. The slot is then marked broken,
// and every later import command, cancel included, answers IMPORT_BUSY.
TEST(ImportStage, ABodyThatEndsAbnormallyUnderTheLockLeavesEveryImportCommandBusy) {
  ImportHarness import;
  const std::string token = import.stage("a.csv", kEmployeesCsv);
  auto broken = import.harness.invoke("test_import_throw_under_lock", Json{{"userId", import.user.user_id}});
  EXPECT_EQ(error_text(broken), "IMPORT_BUSY");
  EXPECT_TRUE(import.harness.context.import_runtime.slot->is_broken());

  EXPECT_EQ(error_text(import.select(import.write_file("b.csv", kEmployeesCsv).string())), "IMPORT_BUSY");
  EXPECT_EQ(error_text(import.cancel(token)), "IMPORT_BUSY");
  EXPECT_EQ(error_text(import.configure(token, "CSV")), "IMPORT_BUSY");
}

// The same wizard steps through the headless driver, as the window's bridge would send them.
TEST(ImportThroughDriver, SelectsConfiguresAndCancels) {
  test_support::TempDir root;
  const auto data_dir = root.path() / "data" / "com.tavrel.orvanta";
  {
    // The fixture seeds accounts into the data directory and is destroyed before the driver starts
    // on that directory.
    testing::AccountsFixture seed(data_dir);
  }
  const auto file = root.path() / "Employés.csv";
  {
    std::ofstream out(file, std::ios::binary);
    out << "Matricule;Prénom;Nom;Département;ID Département\nE1;Sara;Alaoui;X;\n";
  }
  test_support::IpcDriver driver(root.path());
  auto login = driver.call("login", {{"username", "admin"}, {"password", "fixture-password"}, {"rememberMe", false}});
  ASSERT_TRUE(login.contains("ok")) << login.dump();
  const std::string user_id = login["ok"]["user"]["id"].get<std::string>();

  // The file path is sent as the dialog answer, and the driver waits for its acknowledgement under
  // id "d", so the answer is in place before select_import_file opens the dialog.
  driver.send_line(Json{{"id", "d"}, {"dialog", {file.string()}}}.dump());
  ASSERT_TRUE(driver.wait_for("d").contains("ok"));
  auto selected = driver.call("select_import_file", {{"userId", user_id}, {"entity", "employees"}});
  ASSERT_TRUE(selected.contains("ok")) << selected.dump();
  EXPECT_EQ(selected["ok"]["name"], "Employés.csv");
  const std::string token = selected["ok"]["token"].get<std::string>();

  auto preview = driver.call("configure_import",
                             {{"userId", user_id}, {"token", token}, {"sheet", "CSV"}, {"delimiter", ";"}});
  // Through the driver the preview matches the in-process test, with null for "Département".
  EXPECT_EQ(preview["ok"].dump(),
            Json({{"headers", {"Matricule", "Prénom", "Nom", "Département", "ID Département"}},
                  {"rows", 1},
                  {"suggested", {"matricule", "first_name", "last_name", nullptr, "department_id"}}})
                .dump());
  EXPECT_EQ(driver.call("cancel_import", {{"userId", user_id}, {"token", token}})["ok"], Json(nullptr));
  EXPECT_EQ(driver.call("configure_import",
                        {{"userId", user_id}, {"token", token}, {"sheet", "CSV"}, {"delimiter", ";"}})["err"],
            "IMPORT_EXPIRED");
  // finish must return 0; the driver's stderr is printed if it does not.
  EXPECT_EQ(driver.finish(), 0) << driver.stderr_text();
}

}  // namespace
}  // namespace tavrel
