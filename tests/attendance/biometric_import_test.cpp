// The clock import through the invoke path: reading the export file and storing its rows.

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "attendance/attendance_test_support.hpp"
#include "support/database_full.hpp"
#include "support/sqlite_faults.hpp"
#include "support/temp_dir.hpp"

namespace tavrel {
namespace {

using attendance_testing::AttendanceCommandsFixture;
using test_support::SignedInUser;

// Each test runs with `clerk_`, a user signed in with the single permission "attendance.import".
// `stored()` reads the three tables an import writes, so a test can check what a whole call left
// behind.
class ClockImport : public AttendanceCommandsFixture {
 protected:
  // The clerk holds only the import permission. `manager_`, which the permission test uses, is
  // refused both the import and the file-read command.
  ClockImport() : clerk_(harness_.sign_in({"attendance.import"}, "ClockClerk")) {}

  // Builds a row in object form with the four keys the command reads. The malformed-row cases name
  // the same keys when they report a missing or duplicate field.
  static Json row(const std::string& matricule, const std::string& date, const std::string& time,
                  const std::string& code) {
    return Json{{"matricule", matricule}, {"date", date}, {"time", time}, {"event_type", code}};
  }
  Json import_rows(const Json& rows) { return call(clerk_, "import_biometric_events", {{"rows", rows}}); }
  // The wire answer of a call whose argument text is written by hand.
  std::string import_text(const std::string& rows_json) {
    // The argument text is written by hand because a `Json` object cannot hold a duplicate key.
    // The malformed cases send duplicates, and some rows are positional arrays mixed with objects
    // in one list.
    harness_.set_session(clerk_.session_id);
    return harness_.wire("import_biometric_events",
                         R"({"userId":")" + clerk_.user_id + R"(","rows":)" + rows_json + "}");
  }
  // Gives "events/summaries/import audits" as one string. For example, after an empty import it is
  // "0/0/1": no event, no summary and one IMPORT audit row. The outer `COUNT(*)` counts
  // `attendance_events`.
  std::string stored() {
    return one("SELECT COUNT(*) || '/' || (SELECT COUNT(*) FROM attendance_daily_summaries) || '/' || "
               "(SELECT COUNT(*) FROM audit_logs WHERE action = 'IMPORT') FROM attendance_events");
  }

  SignedInUser clerk_;
};

// An empty row list still succeeds and writes exactly one IMPORT audit row, with a NULL entity id
// and "{}" as metadata.
TEST_F(ClockImport, AnEmptyFileImportsNothingButIsAudited) {
  const Json answer = import_rows(Json::array());
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(answer["ok"].dump(), R"({"imported_count":0,"skipped_count":0,"errors":[]})");
  EXPECT_EQ(one("SELECT user_id || '|' || module || '|' || entity_type || '|' || IFNULL(entity_id, 'NULL') || '|' "
                "|| description || '|' || metadata_json FROM audit_logs WHERE action = 'IMPORT'"),
            clerk_.user_id + "|attendance|attendance_import|NULL|Import biométrique: 0 enregistrés, 0 ignorés|{}");
  EXPECT_EQ(stored(), "0/0/1");
}

// Each case's position sets its error's number, counted from 1. The seventh case is reported as
// "Ligne 7: type invalide". The last three cases fix the order of checks: matricule before type,
// and type before date and time. Codes "1" and "0" map to CHECK_OUT and CHECK_IN, and "2" is
// refused. Matricules match exactly, with no case folding and no trimming.
TEST_F(ClockImport, RowsAreCheckedInOrderAndReportedByTheirNumber) {
  const std::string employee = add_employee("EMP-00001", "Salma", "Idrissi");
  add_employee("EMP-00002", "Omar", "Alaoui", "archived");
  struct Case {
    Json row;
    std::string error;  // empty: imported
  };
  // A bad row on the same employee-day as a good one does not stop the good rows. Only the four
  // valid 2025-06-16 punches of the first employee appear in the event check below.
  const std::vector<Case> cases = {
      {row("EMP-00001", "2025-06-16", "08:30", "in"), ""},
      {row("EMP-00001", "2025-06-16", "12:00:15", "1"), ""},
      {row("EMP-00001", "2025-06-16", "13:00", "0"), ""},
      {row("EMP-00001", "2025-06-16", "17:30", "out"), ""},
      {row("EMP-00001", "2025-06-17", "08:30", "ın"), ""},  // dotless i upper-cases to I
      {row("EMP-00002", "2025-06-16", "08:30", "Check_In"), ""},  // archived employees are found
      {row("EMP-00001", "2025-06-16", "08:30", "2"), "type invalide"},
      {row("EMP-00001", "2025-06-16", "08:30", ""), "type invalide"},
      {row("EMP-00001", "2025-06-16", "08:30", "MANUAL_IN"), "type invalide"},
      {row("EMP-00001", "2025-06-16", "8:30", "in"), "date ou heure invalide"},
      {row("EMP-00001", "2025-06-16", "08:30:1", "in"), "date ou heure invalide"},
      {row("EMP-00001", "2025-6-16", "08:30", "in"), "date ou heure invalide"},
      {row("EMP-00001", "2025-04-06", "02:30", "in"), "date ou heure invalide"},  // skipped by the clock change
      {row("emp-00001", "2025-06-16", "08:30", "in"), "Matricule 'emp-00001' introuvable"},
      {row(" EMP-00001", "2025-06-16", "08:30", "in"), "Matricule ' EMP-00001' introuvable"},
      {row("EMP-00001 ", "2025-06-16", "bad", "bad"), "Matricule 'EMP-00001 ' introuvable"},
      {row("EMP-00001", "bad", "bad", "bad"), "type invalide"},
  };
  Json sent = Json::array();
  std::vector<std::string> expected_errors;
  std::uint64_t imported = 0;
  // The expected counts and messages are derived from the table, so the cases can be reordered or
  // extended without editing the assertions.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    sent.push_back(cases[i].row);
    if (cases[i].error.empty()) {
      ++imported;
    } else {
      expected_errors.push_back("Ligne " + std::to_string(i + 1) + ": " + cases[i].error);
    }
  }
  const Json answer = import_rows(sent);
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(answer["ok"]["imported_count"], imported);
  EXPECT_EQ(answer["ok"]["skipped_count"], expected_errors.size());
  EXPECT_EQ(answer["ok"]["errors"].get<std::vector<std::string>>(), expected_errors);

  // Times are stored padded to seconds, so "08:30" becomes "08:30:00". The UTC timestamp is one
  // hour earlier on this June date: 08:30 local gives 07:30:00Z. The rejected rows on the same
  // date add no event.
  EXPECT_EQ(rows("SELECT event_type || ' ' || time_key || ' ' || timestamp_utc || ' ' || source || ' ' || "
                    "created_by FROM attendance_events WHERE employee_id = '" + employee +
                    "' AND date_key = '2025-06-16' ORDER BY timestamp_utc"),
            (std::vector<std::string>{
                "CHECK_IN 08:30:00 2025-06-16T07:30:00Z BIOMETRIC_IMPORT " + clerk_.user_id,
                "CHECK_OUT 12:00:15 2025-06-16T11:00:15Z BIOMETRIC_IMPORT " + clerk_.user_id,
                "CHECK_IN 13:00:00 2025-06-16T12:00:00Z BIOMETRIC_IMPORT " + clerk_.user_id,
                "CHECK_OUT 17:30:00 2025-06-16T16:30:00Z BIOMETRIC_IMPORT " + clerk_.user_id}));
  // Every touched employee-day is summarised once, by the importing user.
  EXPECT_EQ(rows("SELECT employee_id || ' ' || date_key || ' ' || first_check_in || ' ' || IFNULL(last_check_out, '-') || "
                    "' ' || updated_by FROM attendance_daily_summaries ORDER BY employee_id, date_key"),
            (std::vector<std::string>{
                "emp-EMP-00001 2025-06-16 08:30:00 17:30:00 " + clerk_.user_id,
                "emp-EMP-00001 2025-06-17 08:30:00 - " + clerk_.user_id,
                "emp-EMP-00002 2025-06-16 08:30:00 - " + clerk_.user_id}));
  // The audit description reuses the counts from the answer: here 6 recorded and 11 ignored.
  EXPECT_EQ(one("SELECT description FROM audit_logs WHERE action = 'IMPORT'"),
            "Import biométrique: " + std::to_string(imported) + " enregistrés, " +
                std::to_string(expected_errors.size()) + " ignorés");
}

// An array row is read by position as matricule, date, time and event type. An unknown extra key
// in an object row is ignored. Two identical rows are both kept, each with its own id.
TEST_F(ClockImport, RowsMayComeAsArraysAndARepeatedRowIsStoredTwice) {
  add_employee("EMP-00001", "Salma", "Idrissi");
  const std::string answer = import_text(
      R"([["EMP-00001","2025-06-16","08:30","IN"],["EMP-00001","2025-06-16","08:30","IN"],)"
      R"({"matricule":"X9","date":"2025-06-16","time":"08:30","event_type":"IN","extra":1}])");
  EXPECT_EQ(answer, R"({"ok":{"imported_count":2,"skipped_count":1,"errors":["Ligne 3: Matricule 'X9' introuvable"]}})");
  EXPECT_EQ(one("SELECT COUNT(DISTINCT id) FROM attendance_events"), "2");
}

// A row whose shape is wrong rejects the whole call, even when earlier rows are well formed, as in
// the second case. `stored()` staying "0/0/0" shows that no event, summary or audit row was
// written.
TEST_F(ClockImport, MalformedRowsRefuseTheWholeCallBeforeAnythingRuns) {
  add_employee("EMP-00001", "Salma", "Idrissi");
  const std::string prefix = R"({"err":"invalid args `rows` for command `import_biometric_events`: )";
  struct Case {
    std::string rows;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"([{"matricule":"EMP-00001","date":"2025-06-16","time":"08:30","event_type":"IN","time":"09:00"}])",
       "duplicate field `time`"},
      {R"([["EMP-00001","2025-06-16","08:30","IN"],)"
       R"({"matricule":"EMP-00001","matricule":"EMP-00001","date":"2025-06-16","time":"08:30","event_type":"IN"}])",
       "duplicate field `matricule`"},
      {R"([{"matricule":"EMP-00001","date":"2025-06-16","time":"08:30"}])", "missing field `event_type`"},
      {R"([{"matricule":"EMP-00001","date":"2025-06-16","time":830,"event_type":"IN"}])",
       "invalid type: integer `830`, expected a string"},
      {R"([["EMP-00001","2025-06-16","08:30"]])",
       "invalid length 3, expected struct BiometricImportRow with 4 elements"},
      {R"({"matricule":"EMP-00001"})", "invalid type: map, expected a sequence"},
  };
  // Each case is a separate call, so one refused call cannot hide the next one.
  for (const Case& c : cases) {
    EXPECT_EQ(import_text(c.rows), prefix + c.error + R"("})") << c.rows;
  }
  EXPECT_EQ(stored(), "0/0/0");
}

// The Tuesday row comes before the Monday row whose schedule crosses midnight, and the third row
// has an unknown matricule. Still, the answer is a single call-level error rather than per-row
// results, and nothing is kept.
TEST_F(ClockImport, ADayWhoseScheduleCrossesMidnightFailsTheWholeCall) {
  add_employee("EMP-00001", "Salma", "Idrissi");
  // 2025-06-16 is a Monday.
  exec("UPDATE work_schedules SET monday_start = '22:00', monday_end = '06:00'");
  const Json answer = import_rows(Json::array({row("EMP-00001", "2025-06-17", "08:30", "IN"),
                                               row("EMP-00001", "2025-06-16", "22:05", "IN"),
                                               row("nobody", "2025-06-16", "22:05", "IN")}));
  EXPECT_EQ(answer, (Json{{"err", "Planning traversant minuit non pris en charge."}}));
  EXPECT_EQ(stored(), "0/0/0");
}

TEST_F(ClockImport, ALockedDayKeepsItsFiguresWhenPunchesArriveLater) {
  const std::string employee = add_employee("EMP-00001", "Salma", "Idrissi");
  ASSERT_TRUE(import_rows(Json::array({row("EMP-00001", "2025-06-16", "08:30", "IN"),
                                       row("EMP-00001", "2025-06-16", "17:30", "OUT")}))
                  .contains("ok"));
  // These figures are ones a recompute from the punches would not produce. If the later import
  // recomputed the day, the comparison below would show it.
  exec("UPDATE attendance_daily_summaries SET worked_minutes = 300, status = 'HALF_DAY', is_manually_locked = 1, "
       "lock_reason = 'Badge oublié'");
  const std::string figures_sql =
      "SELECT worked_minutes || '|' || status || '|' || first_check_in || '|' || last_check_out || '|' || "
      "is_manually_locked || '|' || lock_reason FROM attendance_daily_summaries";
  const std::string locked = one(figures_sql);

  const Json answer = import_rows(Json::array({row("EMP-00001", "2025-06-16", "07:00", "IN"),
                                               row("EMP-00001", "2025-06-16", "20:00", "OUT")}));
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(answer["ok"]["imported_count"], 2);
  EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_events WHERE employee_id = '" + employee + "'"), "4");
  EXPECT_EQ(one(figures_sql), locked);
  // Pins the locked figures, so the equality above is not trivially between two recomputed values.
  EXPECT_EQ(locked, "300|HALF_DAY|08:30:00|17:30:00|1|Badge oublié");
}

TEST_F(ClockImport, ImportNeedsItsPermission) {
  add_employee("EMP-00001", "Salma", "Idrissi");
  const Json answer = call(manager_, "import_biometric_events",
                           {{"rows", Json::array({row("EMP-00001", "2025-06-16", "08:30", "IN")})}});
  EXPECT_EQ(answer, (Json{{"err", "Accès non autorisé."}}));
  // The file-read command is refused with the same message as the import.
  EXPECT_EQ(call(manager_, "read_biometric_import_file", {{"path", "/tmp/x.csv"}}),
            (Json{{"err", "Accès non autorisé."}}));
  EXPECT_EQ(stored(), "0/0/0");
}

// A full disk part way through: the engine rolls the transaction back by itself, and the rows after
// the failure must not be stored one by one. Nothing of the call stays: no event, no summary, no
// audit row.
TEST_F(ClockImport, ADiskThatFillsUpPartWayKeepsNothingOfTheCall) {
  add_employee("EMP-00001", "Salma", "Idrissi");
  add_employee("EMP-00002", "Omar", "Alaoui");
  Json rows = Json::array();
  // Worked example for i = 29: the day index is 29 % 20 = 9, which gives "2025-06-10". The time is
  // hour 29 / 20 = 1 and minute 10 + 29 % 50 = 39, so "01:39". Odd i means EMP-00002, and 29 % 3 =
  // 2 gives IN. Because 20 is even, each day gets one employee only, so the rows touch 20
  // employee-days.
  for (int i = 0; i < 3000; ++i) {
    const std::string day = "2025-06-" + std::string(i % 20 < 9 ? "0" : "") + std::to_string(i % 20 + 1);
    const std::string time = std::string(i / 20 % 24 < 10 ? "0" : "") + std::to_string(i / 20 % 24) + ":" +
                             std::to_string(10 + i % 50);
    rows.push_back(row(i % 2 == 0 ? "EMP-00001" : "EMP-00002", day, time, i % 3 == 0 ? "OUT" : "IN"));
  }
  {
    // The limit passed is the current page count plus 12. It holds only inside this block.
    test_support::ScopedPageLimit full(std::stoll(one("PRAGMA page_count")) + 12);
    // The room left takes a small import, so the large one fails part way through.
    const Json small = import_rows(Json::array({row("EMP-00001", "2025-07-01", "08:00", "IN")}));
    ASSERT_EQ(small, Json::parse(R"({"ok":{"imported_count":1,"skipped_count":0,"errors":[]}})"));
    EXPECT_EQ(import_rows(rows), (Json{{"err", "Impossible de terminer cette opération."}}));
  }
  // Outside the block only the small import remains: one event, one summary and its audit row.
  EXPECT_EQ(stored(), "1/1/1");
  // With room again the same rows import whole.
  const Json answer = import_rows(rows);
  ASSERT_TRUE(answer.contains("ok")) << answer.dump().substr(0, 300);
  EXPECT_EQ(answer["ok"]["imported_count"], 3000);
  // 3001 events is 3000 plus the small one. 21 summaries are the 20 employee-days plus 2025-07-01.
  // The 2 audits are one per successful call.
  EXPECT_EQ(stored(), "3001/21/2");
}

// The engine's read of approved leave fails as an I/O error would: the engine has rolled the import
// back by itself, punches included, and no summary may be computed and stored after it.
TEST_F(ClockImport, AFailedLeaveReadKeepsNothingOfTheCall) {
  add_employee("EMP-00001", "Salma", "Idrissi");
  {
    // While `failing` is in scope, the view's condition calls `test_fail(10)` on each read of
    // leave types.
    const test_support::ScopedFailFunction failing;
    // A TEMP view hides leave_types; with a LIMIT it is read whole before the query's own rows.
    const test_support::ScopedConnectionSql leave_read_fails(
        "CREATE TEMP VIEW leave_types AS SELECT * FROM main.leave_types WHERE test_fail(10) IS NULL LIMIT -1");
    EXPECT_EQ(import_rows(Json::array({row("EMP-00001", "2025-06-16", "08:30", "IN")})),
              (Json{{"err", "Impossible de terminer cette opération."}}));
  }
  // Not even the audit row survives the failed call.
  EXPECT_EQ(stored(), "0/0/0");
}

// Files are written into a fresh temporary folder and read through the command as the clerk.
class ClockFileRead : public ClockImport {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    // Binary mode writes the bytes exactly, including `\r\n`, BOMs and NUL bytes.
    std::ofstream out(folder_ / name, std::ios::binary);
    out << bytes;
    return (folder_ / name).string();
  }
  Json read(const std::string& path) { return call(clerk_, "read_biometric_import_file", {{"path", path}}); }

  test_support::TempDir folder_;
};

TEST_F(ClockFileRead, PathsSizesAndEncodings) {
  // The text mixes CRLF and LF line ends and holds "É" as the two UTF-8 bytes C3 89. Both reads
  // must give it back unchanged, line ends included.
  const std::string text = "EMP-00001;2025-06-16;08:30;IN\r\nÉ;2025-06-16;17:30;OUT\n";
  // A UTF-8 BOM is prepended. The expected answer is the text without it.
  const std::string utf8 = write("X.CSV", "\xEF\xBB\xBF" + text);
  std::string utf16 = "\xFF\xFE";
  // The text above in UTF-16LE: ASCII bytes become one unit each, "É" (U+00C9) one unit too.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // On the two-byte "É" the loop writes the one unit C9 00 and skips the second byte.
    if (text.compare(i, 2, "\xC3\x89") == 0) {
      utf16 += std::string("\xC9\x00", 2);
      ++i;
    } else {
      utf16 += text[i];
      utf16 += '\0';
    }
  }
  const std::string wide = write("clock.dat", utf16);
  // Text content under an .xlsx name is still refused, as is the relative path "clock.csv".
  write("clock.xlsx", text);
  // 16 MiB plus one byte is refused as too large. Exactly 16 MiB (16777216 bytes) is read whole.
  write("big.txt", std::string(16 * 1024 * 1024 + 1, 'a'));
  write("limit.txt", std::string(16 * 1024 * 1024, 'a'));
  // A named pipe with a .csv name, for the case that must answer without blocking.
  ASSERT_EQ(::mkfifo((folder_ / "pipe.csv").c_str(), 0600), 0);

  EXPECT_EQ(read(utf8), (Json{{"ok", text}}));
  EXPECT_EQ(read(wide), (Json{{"ok", text}}));
  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"clock.csv", "INVALID_PATH"},
      {(folder_ / "clock.xlsx").string(), "INVALID_PATH"},
      {(folder_ / "big.txt").string(), "FILE_TOO_LARGE"},
      {(folder_ / "pipe.csv").string(), "INVALID_PATH"},  // answered at once, never waits for a writer
      {(folder_ / "missing.csv").string(), "FILE_NOT_FOUND"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.path), (Json{{"err", c.error}})) << c.path;
  const Json at_limit = read((folder_ / "limit.txt").string());
  ASSERT_TRUE(at_limit.contains("ok"));
  EXPECT_EQ(at_limit["ok"].get_ref<const std::string&>().size(), 16u * 1024 * 1024);
  // Reading writes nothing.
  EXPECT_EQ(one("SELECT COUNT(*) FROM audit_logs WHERE module = 'attendance'"), "0");
}

}  // namespace
}  // namespace tavrel
