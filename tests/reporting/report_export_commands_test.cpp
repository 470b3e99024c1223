// Report exports through handle_invoke, as the window calls them: the CSV file byte for byte, the
// stored record and its audit row, what a failure leaves behind (nothing), and the stored-export
// commands that open a file or save a copy of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/file_system.hpp"
#include "platform/sha256.hpp"
#include "reporting/report_clock.hpp"
#include "reporting/report_export.hpp"
#include "support/command_harness.hpp"
#include "support/report_fixture.hpp"
#include "support/sql.hpp"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using test_support::report_request;

// The error body a refused command returns.
Json code_of(const char* text) { return Json{{"code", text}}; }

// Reads in binary mode so the BOM and CRLF line ends are compared exactly. A missing file reads as
// an empty string.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Each test signs in an administrator through the command harness and seeds the report fixture
// under that user.
class ReportExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    admin_ = harness_.sign_in({}, "Administrator");
    auto connection = harness_.connect();
    test_support::seed_report_fixture(connection.connection, admin_.user_id);
  }

  fs::path data_dir() { return harness_.context.database->data_dir; }
  fs::path reports_dir() { return data_dir() / "reports"; }
  // A missing reports directory counts as no stored files.
  std::vector<std::string> stored_files() {
    std::vector<std::string> names;
    if (!fs::exists(reports_dir())) return names;
    for (const auto& entry : fs::directory_iterator(reports_dir())) names.push_back(entry.path().filename().string());
    return names;
  }
  // Opens a new connection for each query, so it sees whatever the commands have committed so far.
  std::int64_t count(const char* sql) {
    auto connection = harness_.connect();
    return test_support::scalar_int(connection.connection, sql);
  }
  void exec(const std::string& sql) { harness_.exec(sql); }

  invoke::InvokeAnswer export_as(const std::string& user_id, const Json& request, const std::string& format) {
    return harness_.invoke("generate_report_export",
                           Json{{"userId", user_id}, {"request", request}, {"format", format}});
  }
  // Sets the administrator's session before each call, so the result does not depend on which
  // session an earlier step left active.
  invoke::InvokeAnswer admin_export(const Json& request, const std::string& format) {
    harness_.set_session(admin_.session_id);
    return export_as(admin_.user_id, request, format);
  }
  // A successful export's result.
  Json exported(const Json& request, const std::string& format) {
    auto answer = admin_export(request, format);
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    return answer.value;
  }
  // A failed export returns an empty string, so the test fails on the byte comparison instead of
  // throwing in at().
  std::string exported_bytes(const Json& request) {
    const Json result = exported(request, "csv");
    if (!result.is_object()) return {};
    return read_bytes(reports_dir() / result.at("filename").get<std::string>());
  }

  invoke::InvokeAnswer open_export(const std::string& user_id, const std::string& id) {
    return harness_.invoke("open_report_export", Json{{"userId", user_id}, {"exportId", id}});
  }
  invoke::InvokeAnswer save_export(const std::string& user_id, const std::string& id) {
    return harness_.invoke("save_report_export", Json{{"userId", user_id}, {"exportId", id}});
  }
  // Queues the answer the save dialog will give, under the shell's lock. std::nullopt stands for a
  // cancelled dialog.
  void answer_dialog(std::optional<std::string> path) {
    std::lock_guard lock(harness_.shell.mutex);
    harness_.shell.dialog_answers.push_back(std::move(path));
  }

  test_support::CommandHarness harness_;
  test_support::SignedInUser admin_;
};

// The format is checked first. A bad format gives VALIDATION even for an unknown report and for a
// user with no rights, and only exact lower-case "csv" gets past it. Then comes the unknown code,
// then the missing export right. No refusal may leave a file or a record.
TEST_F(ReportExportTest, FormatIsCheckedBeforeAnythingElse) {
  for (const char* format : {"xlsx", "Pdf", "CSV", "", "csv "}) {
    EXPECT_EQ(admin_export(report_request("nope"), format).value, code_of("VALIDATION")) << format;
    const std::string outsider = harness_.sign_in({}).user_id;
    EXPECT_EQ(export_as(outsider, report_request("nope"), format).value, code_of("VALIDATION")) << format;
  }
  EXPECT_EQ(admin_export(report_request("nope"), "csv").value, code_of("UNKNOWN_REPORT"));
  const std::string viewer = harness_.sign_in({"reports.view", "contracts.view"}).user_id;
  EXPECT_EQ(export_as(viewer, report_request("contracts"), "csv").value, code_of("FORBIDDEN"));
  EXPECT_TRUE(stored_files().empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM report_exports"), 0);
}

// The fixture contracts are rewritten so their cells begin with "=", a tab, a space, "@" or "+",
// or hold a semicolon or a newline.
TEST_F(ReportExportTest, CsvFileIsWrittenByteForByte) {
  exec(R"sql(UPDATE contracts SET reference='=HYPERLINK("x")', contract_type=char(9) || '=CDI' WHERE id='ctr-1';
             UPDATE contracts SET reference=' =x', contract_type='CDD;' || char(10) || 'suite' WHERE id='ctr-2';
             UPDATE contracts SET reference='@cmd', contract_type='+STAGE' WHERE id='ctr-3';)sql");
  const std::string bytes = exported_bytes(report_request("contracts"));
  const std::string bom = "\xEF\xBB\xBF";
  const std::string heading =
      "\"Matricule\";\"Salarié\";\"Département actuel\";\"Référence\";\"Type\";\"Début\";\"Fin\";\"Statut\";"
      "\"Poste actuel\"\r\n";
  // The file is the UTF-8 BOM, then a heading, then one CRLF-ended line per row, every cell quoted
  // and separated by ";" with inner quotes doubled. Text starting with "=", "+", "@" or a tab gets
  // a leading apostrophe. " =x" starts with a space and is left as is, and an embedded newline
  // stays inside its quotes.
  EXPECT_EQ(bytes, bom + heading +
                       "\"EMP-00001\";\"Alaoui Sara\";\"Informatique\";\"'=HYPERLINK(\"\"x\"\")\";\"'\t=CDI\";\"2024-01-15\";"
                       "\"\";\"active\";\"Développeur\"\r\n"
                       "\"EMP-00002\";\"Bennani Hélène\";\"—\";\" =x\";\"CDD;\nsuite\";\"2025-06-01\";\"2025-11-30\";"
                       "\"terminated\";\"—\"\r\n"
                       "\"EMP-00003\";\"Chraibi Élise\";\"Ressources humaines\";\"'@cmd\";\"'+STAGE\";\"2025-02-01\";"
                       "\"2025-07-31\";\"expired\";\"Chargé RH\"\r\n");
}

TEST_F(ReportExportTest, CsvKeepsNumbersUnguardedAndHeadsInArabic) {
  exec("UPDATE leave_entitlements SET adjustment_minutes=-15 WHERE id='ent-1'");
  Json request = report_request("leave_balances", Json{{"year", 2026}, {"employeeId", "emp-1"}});
  request["language"] = "ar";
  const std::string bytes = exported_bytes(request);
  const auto first_line_end = bytes.find("\r\n");
  ASSERT_NE(first_line_end, std::string::npos);
  // With language "ar" the heading is in Arabic. The minutes value -15 is a plain integer, so it
  // is written unguarded and no "'-" appears anywhere.
  EXPECT_NE(bytes.substr(0, first_line_end).find("\"التعديل (دقيقة)\""), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(";\"-15\";"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("'-"), std::string::npos) << bytes;

  // A filter matching no contract still writes the BOM and the heading line.
  Json none = report_request("contracts", Json{{"contractType", "ANAPEC"}});
  const std::string empty = exported_bytes(none);
  EXPECT_EQ(empty, "\xEF\xBB\xBF\"Matricule\";\"Salarié\";\"Département actuel\";\"Référence\";\"Type\";"
                   "\"Début\";\"Fin\";\"Statut\";\"Poste actuel\"\r\n");
}

TEST_F(ReportExportTest, ExportIsRecordedWithItsChecksumAndAudited) {
  const Json result = exported(report_request("contracts", Json{{"contractType", "CDI"}}), "csv");
  ASSERT_TRUE(result.is_object());
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  // The result holds exactly these five keys, with byteCount equal to the written file size.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "filename", "format", "rowCount", "byteCount"}));
  const std::string id = result.at("id");
  // The file name joins the report code, today's date and the export id.
  EXPECT_EQ(result.at("filename"), "contracts-" + reporting::report_today() + "-" + id + ".csv");
  EXPECT_EQ(result.at("rowCount"), 1);
  const std::string bytes = read_bytes(reports_dir() / result.at("filename").get<std::string>());
  EXPECT_EQ(result.at("byteCount"), bytes.size());

  auto connection = harness_.connect();
  // The stored record repeats the result and adds the SHA-256 of the exact bytes on disk.
  EXPECT_EQ(test_support::rows(connection.connection,
                               "SELECT id,actor_id,report_code,filename,format,checksum,row_count,byte_count "
                               "FROM report_exports"),
            (std::vector<std::string>{id + "|" + admin_.user_id + "|contracts|" + result.at("filename").get<std::string>() +
                                      "|csv|" + platform::sha256_hex(bytes) + "|1|" + std::to_string(bytes.size())}));
  EXPECT_EQ(test_support::rows(connection.connection,
                               "SELECT user_id,action,module,entity_type,entity_id,description,metadata_json "
                               "FROM audit_logs WHERE action='reports.export'"),
            (std::vector<std::string>{admin_.user_id + "|reports.export|reports|report_export|" + id +
                                      "|Report exported|{\"code\":\"contracts\",\"format\":\"csv\",\"rows\":1}"}));

  // A second export of the same report the same day: another file, another id.
  const Json again = exported(report_request("contracts", Json{{"contractType", "CDI"}}), "csv");
  EXPECT_NE(again.at("filename"), result.at("filename"));
  EXPECT_EQ(stored_files().size(), 2u);
}

// 9997 bulk employees plus the three in the fixture make exactly 10000 rows, which is accepted.
// One more gives EXPORT_LIMIT, with no second file and no second record.
TEST_F(ReportExportTest, ExportLimitIsTenThousandRows) {
  exec(R"sql(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 9997)
             INSERT INTO employees(id,matricule,first_name,last_name,status)
             SELECT 'bulk-' || i, 'B-' || i, 'Prénom', 'Nom', 'active' FROM n;)sql");
  const Json request = report_request("employees");
  const Json at_limit = exported(request, "csv");
  EXPECT_EQ(at_limit.at("rowCount"), 10000);
  exec("INSERT INTO employees(id,matricule,first_name,last_name,status) VALUES('bulk-x','B-x','A','B','active')");
  EXPECT_EQ(admin_export(request, "csv").value, code_of("EXPORT_LIMIT"));
  EXPECT_EQ(stored_files().size(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM report_exports"), 1);
}

TEST_F(ReportExportTest, FailuresLeaveNothingBehind) {
  const Json request = report_request("contracts");
  std::size_t files = 0;
  std::int64_t rows = 0;
  // The counts of files, export records and audit rows must match the last successful state.
  auto nothing_left = [&](const char* what) {
    EXPECT_EQ(stored_files().size(), files) << what;
    EXPECT_EQ(count("SELECT COUNT(*) FROM report_exports"), rows) << what;
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action='reports.export'"), rows) << what;
  };

  // No company: the PDF is refused, the CSV of the same request is not.
  exec("DELETE FROM companies");
  // With no company row the PDF is refused, and nothing is written.
  EXPECT_EQ(admin_export(request, "pdf").value, code_of("MISSING_COMPANY"));
  nothing_left("missing company");

  // A failure of any file operation of the export ends in STORAGE, with nothing left.
  for (std::uint64_t n = 1;; ++n) {
    std::optional<invoke::InvokeAnswer> answer;
    std::uint64_t operations = 0;
    {
      platform::ScopedFileFaults faults({.fail_at = n, .error = 5});
      answer = admin_export(request, "csv");
      operations = platform::file_operations_since_armed();
    }
    if (n > operations) {
      EXPECT_TRUE(answer->ok);
      files = 1;
      rows = 1;
      break;
    }
    EXPECT_EQ(answer->value, code_of("STORAGE")) << "operation " << n;
    nothing_left("injected failure");
  }

  // The export right withdrawn while the file is written: refused, the file removed.
  const auto user = harness_.sign_in({"reports.view", "reports.export", "contracts.view"});
  {
    // The hook runs while the export is being recorded and removes the export right in the middle
    // of it. The export must then be refused and its file removed.
    reporting::ScopedExportRecordingHook hook([&] {
      auto connection = harness_.connect();
      connection.connection.prepare("DELETE FROM role_permissions WHERE role_id=?1 AND permission_id=("
                                    "SELECT id FROM permissions WHERE code='reports.export')")
          .bind(1, user.role_id)
          .run();
    });
    EXPECT_EQ(export_as(user.user_id, request, "csv").value, code_of("FORBIDDEN"));
  }
  nothing_left("withdrawn right");

  // "reports" leading elsewhere through a link.
  const fs::path outside = harness_.root.path() / "elsewhere";
  fs::create_directories(outside);
  // The reports directory is replaced by a link to another directory. Writing through it must fail
  // and leave that directory empty.
  fs::remove_all(reports_dir());
  fs::create_directory_symlink(outside, reports_dir());
  EXPECT_EQ(admin_export(request, "csv").value, code_of("STORAGE"));
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(count("SELECT COUNT(*) FROM report_exports"), rows);
}

TEST_F(ReportExportTest, StoredExportsServeOnlyTheirMakerWhileUnchanged) {
  const Json result = exported(report_request("contracts"), "csv");
  const std::string id = result.at("id");
  const fs::path stored = reports_dir() / result.at("filename").get<std::string>();
  const std::string bytes = read_bytes(stored);

  harness_.set_session(admin_.session_id);
  auto opened = open_export(admin_.user_id, id);
  EXPECT_TRUE(opened.ok) << opened.value.dump();
  // Opening returns null, and the shell receives the canonical path of the stored file.
  EXPECT_EQ(opened.value, nullptr);
  {
    std::lock_guard lock(harness_.shell.mutex);
    EXPECT_EQ(harness_.shell.opened, (std::vector<std::string>{fs::canonical(stored).string()}));
  }

  struct Case {
    const char* name;
    std::string export_id;
    Json error;
  };
  // Braced, URN and upper-case forms of the id are accepted as syntax but match nothing, so they
  // give NOT_FOUND. Text without the shape of a UUID gives VALIDATION. Open and save behave the
  // same for all of them.
  std::string upper = id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<Case> cases{
      {"braces", "{" + id + "}", code_of("NOT_FOUND")},
      {"urn", "urn:uuid:" + id, code_of("NOT_FOUND")},
      {"upper case", upper, code_of("NOT_FOUND")},
      {"not a uuid", "abc", code_of("VALIDATION")},
      {"hyphen misplaced", id.substr(1, 8) + "-" + id.substr(0, 1) + id.substr(9), code_of("VALIDATION")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open_export(admin_.user_id, c.export_id).value, c.error) << c.name;
    EXPECT_EQ(save_export(admin_.user_id, c.export_id).value, c.error) << c.name;
  }

  // Another user with the same export rights is refused, so an export serves only the user who
  // made it.
  const std::string other = harness_.sign_in({"reports.view", "reports.export", "contracts.view"}).user_id;
  EXPECT_EQ(open_export(other, id).value, code_of("FORBIDDEN"));
  harness_.set_session(admin_.session_id);

  // Saving a copy: cancelled, then a new file (extension case changed), then refusals.
  answer_dialog(std::nullopt);
  EXPECT_EQ(save_export(admin_.user_id, id).value, false);
  const fs::path outside = harness_.root.path() / "out";
  fs::create_directories(outside);
  answer_dialog((outside / "copie.CSV").string());
  EXPECT_EQ(save_export(admin_.user_id, id).value, true);
  EXPECT_EQ(read_bytes(outside / "copie.CSV"), bytes);
  write_bytes(outside / "existing.csv", "keep");
  answer_dialog((outside / "existing.csv").string());
  EXPECT_EQ(save_export(admin_.user_id, id).value, code_of("FILE_EXISTS"));
  EXPECT_EQ(read_bytes(outside / "existing.csv"), "keep");
  answer_dialog((data_dir() / "inside.csv").string());
  EXPECT_EQ(save_export(admin_.user_id, id).value, code_of("INVALID_PATH"));
  answer_dialog((outside / "copie.pdf").string());
  EXPECT_EQ(save_export(admin_.user_id, id).value, code_of("INVALID_PATH"));
  EXPECT_FALSE(fs::exists(data_dir() / "inside.csv"));
  EXPECT_FALSE(fs::exists(outside / "copie.pdf"));

  // The stored file changed or gone.
  write_bytes(stored, "");
  EXPECT_EQ(open_export(admin_.user_id, id).value, code_of("DOCUMENT_INTEGRITY"));
  fs::remove(stored);
  EXPECT_EQ(open_export(admin_.user_id, id).value, code_of("STORAGE"));
  EXPECT_EQ(harness_.active_operations(), 0u);
}

TEST(ReportCsvCells, EscapeTable) {
  struct Case {
    const char* text;
    bool guard;
    const char* cell;
  };
  // Every cell is quoted with inner quotes doubled. With the guard on, a leading "=", "+", "-",
  // "@", tab or CR gets an apostrophe, even before plain text ("\tplain"), while a leading space
  // does not. With the guard off, the text is left as written.
  const std::vector<Case> cases{
      {"", true, "\"\""},
      {"=1+1", true, "\"'=1+1\""},
      {"+5", true, "\"'+5\""},
      {"-\"x\"", true, "\"'-\"\"x\"\"\""},
      {"@a", true, "\"'@a\""},
      {" =x", true, "\" =x\""},
      {"\t=x", true, "\"'\t=x\""},
      {"\r=1+1", true, "\"'\r=1+1\""},
      {"\tplain", true, "\"'\tplain\""},
      {"\t=x", false, "\"\t=x\""},
      {"a;b\r\nc", true, "\"a;b\r\nc\""},
      {"-15", false, "\"-15\""},
      {"=1+1", false, "\"=1+1\""},
  };
  for (const auto& c : cases) EXPECT_EQ(reporting::escape_csv_cell(c.text, c.guard), c.cell) << c.text;
}

TEST(ReportCsvCells, NumericCellsThatAreNotPlainIntegersAreGuarded) {
  reporting::ReportPreview run;
  run.definition.columns = {{"count", {"N", "ع"}, reporting::ColumnKind::Integer, false},
                            {"worked", {"Travail (min)", "العمل"}, reporting::ColumnKind::Minutes, false},
                            {"amount", {"Montant", "المبلغ"}, reporting::ColumnKind::Money, false}};
  // "=1+1" in an Integer column and "+5" in a Minutes column are not plain integers, so both are
  // guarded. Minutes are written as numbers, not as hours. Money is formatted ("-5" becomes -0.05,
  // 123456 becomes 1234.56) and is not guarded.
  run.rows = {{"r1", std::nullopt, {"=1+1", "+5", "-5"}}, {"r2", std::nullopt, {"-12", "", "123456"}}};
  auto csv = reporting::build_report_csv(run, "fr");
  ASSERT_TRUE(csv);
  EXPECT_EQ(*csv, "\xEF\xBB\xBF\"N\";\"Travail (min)\";\"Montant\"\r\n"
                  "\"'=1+1\";\"'+5\";\"-0.05\"\r\n"
                  "\"-12\";\"\";\"1234.56\"\r\n");
  run.rows = {{"r1", std::nullopt, {"1", "2", "12.5"}}};
  // One money cell that is not an integer makes the whole CSV fail.
  EXPECT_EQ(reporting::build_report_csv(run, "fr").error(), ServiceError::Validation);
}

}  // namespace
}  // namespace tavrel
