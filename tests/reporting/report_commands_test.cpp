// The report commands through handle_invoke, as the window calls them: the catalogue and its
// gates, the checks of a request, its decoding, the preview's form, and every report of the
// catalogue over one small personnel file.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/clock.hpp"
#include "reporting/report_clock.hpp"
#include "support/command_harness.hpp"
#include "support/fixed_clock.hpp"
#include "support/report_fixture.hpp"
#include "support/sql.hpp"

namespace tavrel {
namespace {

using test_support::preview;
using test_support::report_request;
using test_support::row_texts;
using test_support::total_texts;

using test_support::kForbidden;
using test_support::kValidation;

// Exercises the report commands through the command harness as the window would invoke them: the
// catalogue, the permission gates, request validation, argument decoding, the preview's shape and
// each catalogue report over a seeded personnel fixture. Each test gets a new fixture whose SetUp
// signs the administrator in and seeds the data. Signing in another user through user_with makes
// that session current, so the admin helpers select the administrator's session again before each
// call. Most tests are table-driven: each case is merged with merge_patch over a base request from
// report_request. The code helper builds the {"code": …} value that commands answer for named
// errors.
Json code(const char* text) { return Json{{"code", text}}; }

// gtest builds a new fixture for every TEST_F, so the data seeded here and any users signed in by
// a test never carry over into the next test.
class ReportCommandsTest : public ::testing::Test {
 protected:
  // The administrator is signed in before seeding because the fixture rows are written with
  // admin_.user_id. The administrator's session stays current until user_with signs in someone
  // else.
  void SetUp() override {
    admin_ = harness_.sign_in({}, "Administrator");
    auto connection = harness_.connect();
    test_support::seed_report_fixture(connection.connection, admin_.user_id);
  }

  // Signs a user of a new role holding `codes` in; that session becomes the current one.
  std::string user_with(const std::vector<std::string>& codes, const std::string& role = "") {
    return harness_.sign_in(codes, role).user_id;
  }
  // EXPECT rather than ASSERT, so a refused call is recorded and its error value is still
  // returned; a later at() on that value then fails the test.
  Json catalog(const std::string& user_id) {
    auto answer = harness_.invoke("get_report_catalog", Json{{"userId", user_id}});
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    return answer.value;
  }
  // The preview of the administrator (signed in again as the current session).
  invoke::InvokeAnswer admin_preview(const Json& request) {
    // Needed because user_with and sign_in switch the current session. Without this, the preview
    // would run under the last user signed in while claiming the administrator's id.
    harness_.set_session(admin_.session_id);
    return preview(harness_, admin_.user_id, request);
  }
  // Returns the preview body and logs the request with the refusal if the command fails, which
  // makes a failing table case easy to find.
  Json admin_rows(const Json& request) {
    auto answer = admin_preview(request);
    EXPECT_TRUE(answer.ok) << request.dump() << " → " << answer.value.dump();
    return answer.value;
  }
  // Keeps the catalogue's own order, so comparisons of these lists also check the order of
  // reports.
  static std::vector<std::string> codes_of(const Json& catalog) {
    std::vector<std::string> codes;
    for (const auto& report : catalog.at("reports")) codes.push_back(report.at("code"));
    return codes;
  }

  // Owns the database and the session state that every invoke call runs against.
  test_support::CommandHarness harness_;
  // Holds the administrator's user_id and session_id; admin_preview needs both.
  test_support::SignedInUser admin_;
};

TEST_F(ReportCommandsTest, CatalogueFollowsTheUsersPermissions) {
  // The administrator holds every permission, so this list is the whole catalogue in its fixed
  // order.
  const Json all = catalog(admin_.user_id);
  EXPECT_EQ(codes_of(all), (std::vector<std::string>{"employees", "administrative", "contracts",
                                                     "contract_expirations", "department_workforce",
                                                     "daily_attendance", "monthly_attendance", "late_arrivals",
                                                     "overtime", "absences", "leave_requests", "on_leave",
                                                     "leave_balances", "overtime_records"}));
  EXPECT_EQ(all.at("periods"), Json::array());
  EXPECT_EQ(all.at("canExport"), true);
  EXPECT_EQ(all.at("today"), reporting::report_today());
  // Searches the serialised text for a key named sql, so no definition at any depth exposes its
  // query.
  EXPECT_EQ(all.dump().find("\"sql\""), std::string::npos);
  // Labels join the matricule and "last first" name with a middle dot, in matricule order.
  EXPECT_EQ(all.at("employees").dump(),
            R"([{"id":"emp-1","label":"EMP-00001 · Alaoui Sara"},{"id":"emp-2","label":"EMP-00002 · Bennani Hélène"},)"
            R"({"id":"emp-3","label":"EMP-00003 · Chraibi Élise"}])");
  EXPECT_EQ(all.at("departments").dump(),
            R"([{"id":"dep-it","label":"Informatique"},{"id":"dep-rh","label":"Ressources humaines"}])");
  EXPECT_EQ(all.at("positions").dump(),
            R"([{"id":"pos-rh","label":"Chargé RH"},{"id":"pos-dev","label":"Développeur"}])");
  // Leave type labels carry both languages in one string, French first.
  EXPECT_EQ(all.at("leaveTypes").at(0).dump(), R"({"id":"lt-annual","label":"Congé annuel / العطلة السنوية"})");

  // One definition in full: key order, labels in both languages, the mended contract statuses.
  const Json& contracts = all.at("reports").at(2);
  // Index 2 is "contracts" in the list checked above.
  EXPECT_EQ(contracts.at("statuses"), Json::parse(R"(["active","expired","terminated","archived"])"));
  const Json& first = all.at("reports").at(0);
  std::vector<std::string> keys;
  // The expected keys are not alphabetical, so this check holds only if Json keeps insertion
  // order.
  for (const auto& [key, value] : first.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "category", "titleKey", "descriptionKey", "title", "description",
                                            "permission", "filters", "formats", "columns", "defaultSort",
                                            "statuses"}));
  EXPECT_EQ(first.at("columns").at(0).dump(),
            R"({"key":"matricule","label":{"fr":"Matricule","ar":"رقم التسجيل"},"kind":"text","total":false})");
  EXPECT_EQ(first.at("filters"), Json::parse(R"(["employeeId","departmentId","positionId","employeeStatus",)"
                                             R"("dateFrom","dateTo"])"));

  struct Case {
    const char* name;
    std::vector<std::string> codes;
    std::vector<std::string> reports;
    bool can_export;
    // Three employees, two departments and two positions in the fixture, as the sizes below check.
    bool lists;        // employees, departments and positions filled
    bool leave_types;  // leaveTypes filled
  };
  // The first role holds every data permission but no reports.export. The second sees only the
  // three employee-based reports. The third can export but holds no data permission, so it sees no
  // report and gets empty lists.
  const std::vector<Case> cases = {
      {"Lecture seule",
       {"reports.view", "employees.view", "contracts.view", "attendance.view", "absence.read", "leave.read",
        "overtime.view"},
       codes_of(all),
       false,
       true,
       true},
      {"employees only",
       {"reports.view", "employees.view"},
       {"employees", "administrative", "department_workforce"},
       false,
       true,
       false},
      {"no report permission", {"reports.view", "reports.export"}, {}, true, false, false},
  };
  for (const auto& c : cases) {
    const Json seen = catalog(user_with(c.codes, c.name));
    EXPECT_EQ(codes_of(seen), c.reports) << c.name;
    EXPECT_EQ(seen.at("canExport"), c.can_export) << c.name;
    EXPECT_EQ(seen.at("employees").size(), c.lists ? 3u : 0u) << c.name;
    EXPECT_EQ(seen.at("departments").size(), c.lists ? 2u : 0u) << c.name;
    EXPECT_EQ(seen.at("positions").size(), c.lists ? 2u : 0u) << c.name;
    // Only emptiness is checked for leaveTypes, not a count.
    EXPECT_EQ(seen.at("leaveTypes").empty(), !c.leave_types) << c.name;
    EXPECT_EQ(seen.at("periods"), Json::array()) << c.name;
  }
}

TEST_F(ReportCommandsTest, GatesAnswerForbiddenOrUnknownReport) {
  // Without reports.view, a known code and an unknown code both get forbidden, so the gate comes
  // before the code lookup and does not reveal which codes exist.
  const std::string outsider = user_with({"employees.view"});
  for (const char* report : {"employees", "nope"}) {
    EXPECT_EQ(harness_.invoke("get_report_catalog", Json{{"userId", outsider}}).value, kForbidden);
    auto request = report_request(report);
    EXPECT_EQ(preview(harness_, outsider, request).value, kForbidden) << report;
    EXPECT_EQ(harness_.invoke("search_report_employees", Json{{"userId", outsider}, {"code", report}, {"search", ""}})
                  .value,
              kForbidden)
        << report;
  }
  // This user passes the gate, so from here on code lookup and per-report permissions decide the
  // answer.
  const std::string viewer = user_with({"reports.view", "employees.view"});
  auto unknown = report_request("nope");
  unknown["language"] = "en";
  EXPECT_EQ(preview(harness_, viewer, unknown).value, code("UNKNOWN_REPORT"));
  // Codes are matched case-sensitively, so a capitalised code is unknown.
  EXPECT_EQ(preview(harness_, viewer, report_request("Employees")).value, code("UNKNOWN_REPORT"));
  // The report exists, but this role lacks the permission it requires.
  EXPECT_EQ(preview(harness_, viewer, report_request("absences")).value, kForbidden);
  auto language = report_request("employees");
  // Page 0 alone is refused as a validation error (see the decoding test). Answering
  // INVALID_LANGUAGE here shows the language check runs first.
  language["language"] = "FR";
  language["page"] = 0;
  EXPECT_EQ(preview(harness_, viewer, language).value, code("INVALID_LANGUAGE"));

  // An inactive user is refused whatever the role holds.
  const auto inactive = harness_.sign_in({"reports.view", "employees.view"});
  // Deactivates the user directly in the database while the session stays open, so the refusal
  // must come from the check of is_active on each call.
  harness_.connect().connection.prepare("UPDATE users SET is_active=0 WHERE id=?1").bind(1, inactive.user_id).run();
  EXPECT_EQ(harness_.invoke("get_report_catalog", Json{{"userId", inactive.user_id}}).value, kForbidden);
  EXPECT_EQ(preview(harness_, inactive.user_id, report_request("employees")).value, kForbidden);
}

TEST_F(ReportCommandsTest, RequestsAreCheckedBeforeAnythingIsRead) {
  std::string letters64;
  // Each of these letters is two bytes in UTF-8, so 64 letters make 128 bytes.
  for (int i = 0; i < 64; ++i) letters64 += "ب";
  struct Case {
    const char* name;
    Json change;  // merged over a request for "employees"
    bool passes;
  };
  // Limits probed from both sides. The page goes up to 1000000 and the page size from 1 to 100.
  // Sort must equal a column key exactly. A date range needs both ends, in order, with real
  // calendar dates from 1900 on. Enum filters are case-sensitive. Filters the report does not list
  // are refused.
  const std::vector<Case> cases = {
      {"last page, largest size", {{"page", 1000000}, {"pageSize", 100}}, true},
      {"page past the limit", {{"page", 1000001}}, false},
      {"page size 0", {{"pageSize", 0}}, false},
      {"page size 101", {{"pageSize", 101}}, false},
      {"empty sort", {{"sort", ""}}, false},
      {"sort in another case", {{"sort", "Matricule"}}, false},
      {"sort on a numeric column", {{"code", "daily_attendance"}, {"sort", "worked"}, {"descending", true}}, true},
      {"blank employee", {{"filters", {{"employeeId", "   "}}}}, false},
      {"64 Arabic letters", {{"filters", {{"employeeId", letters64}}}}, true},
      {"65 Arabic letters", {{"filters", {{"employeeId", letters64 + "ب"}}}}, false},
      {"date from alone", {{"filters", {{"dateFrom", "2025-01-01"}}}}, false},
      {"one day", {{"filters", {{"dateFrom", "2025-01-01"}, {"dateTo", "2025-01-01"}}}}, true},
      {"3,660 days", {{"filters", {{"dateFrom", "2000-01-01"}, {"dateTo", "2010-01-08"}}}}, true},
      {"3,661 days", {{"filters", {{"dateFrom", "2000-01-01"}, {"dateTo", "2010-01-09"}}}}, false},
      {"dates reversed", {{"filters", {{"dateFrom", "2025-02-01"}, {"dateTo", "2025-01-31"}}}}, false},
      {"February 30", {{"filters", {{"dateFrom", "2025-02-30"}, {"dateTo", "2025-03-01"}}}}, false},
      {"1899", {{"filters", {{"dateFrom", "1899-12-31"}, {"dateTo", "1900-01-01"}}}}, false},
      {"employee status in capitals", {{"filters", {{"employeeStatus", "Active"}}}}, false},
      {"employee status", {{"filters", {{"employeeStatus", "suspended"}}}}, true},
      {"leave type on employees", {{"filters", {{"leaveTypeId", "lt-annual"}}}}, false},
      {"year on employees", {{"filters", {{"year", 2025}}}}, false},
      {"status on employees", {{"filters", {{"status", "active"}}}}, false},
      {"PENDING on absences", {{"code", "absences"}, {"filters", {{"status", "PENDING"}}}}, false},
      {"JUSTIFIED on absences", {{"code", "absences"}, {"filters", {{"status", "JUSTIFIED"}}}}, true},
      {"contract type in lower case", {{"code", "contracts"}, {"filters", {{"contractType", "cdi"}}}}, false},
      {"contract type", {{"code", "contracts"}, {"filters", {{"contractType", "ANAPEC"}}}}, true},
      {"year 10000", {{"code", "leave_balances"}, {"filters", {{"year", 10000}}}}, false},
      {"year 1899", {{"code", "leave_balances"}, {"filters", {{"year", 1899}}}}, false},
      {"period on leave balances", {{"code", "leave_balances"}, {"filters", {{"periodId", "p"}}}}, false},
  };
  for (const auto& c : cases) {
    // The case's own code, or "employees" if it has none, chooses the base request. merge_patch
    // then merges nested filter objects key by key, so a case adds filters rather than replacing
    // them all.
    Json request = report_request(c.change.value("code", "employees"));
    request.merge_patch(c.change);
    auto answer = admin_preview(request);
    // Failing cases must all give the generic validation answer, so nothing is read before the
    // check.
    if (c.passes) {
      EXPECT_TRUE(answer.ok) << c.name << ": " << answer.value.dump();
    } else {
      EXPECT_EQ(answer.value, kValidation) << c.name;
    }
  }

  // Filters come back exactly as given; the year of leave balances defaults to this year.
  const Json spaced = admin_rows(report_request("employees", Json{{"employeeId", " emp-1 "}}));
  EXPECT_EQ(spaced.at("filters").at("employeeId"), " emp-1 ");
  EXPECT_EQ(spaced.at("total"), 0);
  const Json balances = admin_rows(report_request("leave_balances"));
  // No year was given, so the echoed year is the default from the reporting clock, not null.
  EXPECT_EQ(balances.at("filters").at("year"), reporting::current_report_year());
}

TEST_F(ReportCommandsTest, RequestDecodingIsStrict) {
  // Decoding errors come back as a bare string with this prefix, not as a {"code": …} object.
  const std::string prefix = "invalid args `request` for command `preview_report`: ";
  struct Case {
    const char* name;
    Json change;        // merged over a valid request; null removes a key
    std::string error;  // the text after the prefix; empty: decodes
  };
  // Both unknown-field lists give the fields in declaration order, and unknown keys are refused at
  // either level. Numbers must match the target type exactly: a float, a negative number or a
  // string is refused for a u32 page.
  const std::vector<Case> cases = {
      {"unknown filter",
       {{"filters", {{"foo", 1}}}},
       "unknown field `foo`, expected one of `contractType`, `dateFrom`, `dateTo`, `employeeId`, `departmentId`, "
       "`positionId`, `employeeStatus`, `status`, `leaveTypeId`, `periodId`, `year`"},
      {"unknown request key",
       {{"extra", true}},
       "unknown field `extra`, expected one of `code`, `filters`, `page`, `pageSize`, `sort`, `descending`, "
       "`language`"},
      {"missing language", {{"language", nullptr}}, "missing field `language`"},
      {"page 1.0", {{"page", 1.0}}, "invalid type: floating point `1.0`, expected u32"},
      {"page -1", {{"page", -1}}, "invalid value: integer `-1`, expected u32"},
      {"page as text", {{"page", "1"}}, "invalid type: string \"1\", expected u32"},
      {"filters as text", {{"filters", "x"}}, "invalid type: string \"x\", expected struct Filters"},
      {"year 1.5", {{"filters", {{"year", 1.5}}}}, "invalid type: floating point `1.5`, expected i64"},
      {"filter as number", {{"filters", {{"status", 3}}}}, "invalid type: integer `3`, expected a string"},
  };
  for (const auto& c : cases) {
    Json request = report_request("employees");
    request.merge_patch(c.change);
    auto answer = admin_preview(request);
    // The expected value is a JSON string, so the whole message text must match.
    EXPECT_EQ(answer.value, Json(prefix + c.error)) << c.name;
  }
  // A filters object given as null is refused; a filter given as null is absent and comes back null.
  Json null_filters = report_request("employees");
  // Assigning null directly rather than through merge_patch keeps the key, since merge_patch would
  // delete it.
  null_filters["filters"] = nullptr;
  EXPECT_EQ(admin_preview(null_filters).value, Json(prefix + "invalid type: null, expected struct Filters"));
  Json null_filter = report_request("employees", Json{{"employeeId", nullptr}});
  // A null filter decodes as absent and is echoed as null.
  EXPECT_EQ(admin_rows(null_filter).at("filters").at("employeeId"), nullptr);
  // Page 0 decodes, then the request check refuses it.
  Json page_zero = report_request("employees");
  page_zero["page"] = 0;
  // Zero fits in a u32, so decoding accepts it and only the later request check refuses it.
  EXPECT_EQ(admin_preview(page_zero).value, kValidation);
}

TEST_F(ReportCommandsTest, TodayAndTheGenerationTimeFollowTheProgramsClock) {
  // 23:30:00.250 UTC on 10 June is already 11 June in Casablanca (UTC+1).
  const test_support::FixedClock fixed(test_support::late_evening_instant());
  // Replaces the program clock until the scope ends, so the catalogue's today and the preview's
  // generatedAt are both derived from the fixed instant.
  const platform::ScopedClock scoped(fixed);
  EXPECT_EQ(catalog(admin_.user_id).at("today"), "2025-06-11");
  // The generation time is written in local time with its +01:00 offset and keeps the milliseconds
  // of the fixed instant.
  EXPECT_EQ(admin_rows(report_request("employees")).at("generatedAt"), "2025-06-11T00:30:00.250+01:00");
}

TEST_F(ReportCommandsTest, PreviewHasItsFormAndPagesPastTheEnd) {
  const Json preview = admin_rows(report_request("employees"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : preview.items()) keys.push_back(key);
  // The order of the top-level keys is part of the preview's form.
  EXPECT_EQ(keys, (std::vector<std::string>{"definition", "filters", "generatedAt", "total", "totals", "rows", "page",
                                            "pageSize"}));
  // With no filters given, all eleven filter keys are echoed as null, in the same order as the
  // decoder's field list.
  EXPECT_EQ(preview.at("filters").dump(),
            R"({"contractType":null,"dateFrom":null,"dateTo":null,"employeeId":null,"departmentId":null,)"
            R"("positionId":null,"employeeStatus":null,"status":null,"leaveTypeId":null,"periodId":null,"year":null})");
  // The fraction may have 3, 6 or 9 digits or be left out. The offset must be numeric, so a
  // trailing Z would not match.
  EXPECT_TRUE(std::regex_match(preview.at("generatedAt").get<std::string>(),
                               std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?[+-]\d\d:\d\d$)")))
      << preview.at("generatedAt");
  EXPECT_EQ(preview.at("definition").at("code"), "employees");
  // The second row is emp-2. Its missing department and position show as "—", and the row repeats
  // its id as employeeId.
  EXPECT_EQ(preview.at("rows").at(1).dump(),
            R"({"id":"emp-2","employeeId":"emp-2","cells":["EMP-00002","Bennani Hélène","—","—","2025-06-01","inactive"]})");

  // Nothing matching: total 0 and every total "0".
  const Json none = admin_rows(report_request("daily_attendance", {{"dateFrom", "2030-01-01"}, {"dateTo", "2030-01-31"}}));
  EXPECT_EQ(none.at("total"), 0);
  EXPECT_EQ(none.at("rows"), Json::array());
  EXPECT_EQ(total_texts(none), (std::vector<std::string>{"worked=0", "late=0", "overtime=0", "scheduled=0"}));

  // 25 rows at 20 a page: page 2 holds 5, page 3 none; the request's page and size come back.
  harness_.connect().connection.exec(
      "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i+1 FROM n WHERE i<25) "
      "INSERT INTO employees(id,matricule,first_name,last_name) "
      "SELECT printf('emp-%02d',i),printf('EMP-%05d',i),'Prénom','Nom' FROM n");
  // At 20 rows a page: page 1 holds 20, page 2 holds the last 5, and page 3 is past the end. It
  // returns no rows rather than an error, and total still reports 25.
  for (const auto& [page, rows] : std::vector<std::pair<int, std::size_t>>{{1, 20}, {2, 5}, {3, 0}}) {
    Json request = report_request("employees");
    request["page"] = page;
    request["pageSize"] = 20;
    const Json paged = admin_rows(request);
    EXPECT_EQ(paged.at("total"), 25);
    EXPECT_EQ(paged.at("rows").size(), rows) << page;
    EXPECT_EQ(paged.at("page"), page);
    EXPECT_EQ(paged.at("pageSize"), 20);
  }
}

TEST_F(ReportCommandsTest, EveryReportOverTheFixture) {
  struct Case {
    const char* name;
    Json request;  // merged over a request for the report
    std::vector<std::string> rows;
    std::vector<std::string> totals;
  };
  const std::string alaoui = "EMP-00001|Alaoui Sara|Informatique";
  const std::string bennani = "EMP-00002|Bennani Hélène|—";
  const std::string chraibi = "EMP-00003|Chraibi Élise|Ressources humaines";
  // An empty cell appears as nothing between bars, while a missing department or position shows as
  // "—". Ids of grouped rows join their keys with no separator, such as employee id plus month.
  const std::vector<Case> cases = {
      {"employees",
       {{"code", "employees"}},
       {"emp-1: " + alaoui + "|Développeur|2024-01-15|active", "emp-2: " + bennani + "|—|2025-06-01|inactive",
        "emp-3: " + chraibi + "|Chargé RH||suspended"},
       {}},
      {"employees in Arabic: Arabic names when either part is filled",
       {{"code", "employees"}, {"language", "ar"}},
       {"emp-1: EMP-00001|العلوي سارة|Informatique|Développeur|2024-01-15|active",
        "emp-2: " + bennani + "|—|2025-06-01|inactive",
        "emp-3: EMP-00003|الشرايبي |Ressources humaines|Chargé RH||suspended"},
       {}},
      {"employees hired in 2025",
       {{"code", "employees"}, {"filters", {{"dateFrom", "2025-01-01"}, {"dateTo", "2025-12-31"}}}},
       {"emp-2: " + bennani + "|—|2025-06-01|inactive"},
       {}},
      {"administrative",
       {{"code", "administrative"}, {"sort", "cin"}, {"descending", true}},
       {"emp-3: " + chraibi + "|Chargé RH||suspended|CD789|", "emp-1: " + alaoui +
        "|Développeur|2024-01-15|active|AB123456|1234567", "emp-2: " + bennani + "|—|2025-06-01|inactive||"},
       {}},
      {"contracts",
       {{"code", "contracts"}},
       {"ctr-1: " + alaoui + "|CTR-2024-001|CDI|2024-01-15||active|Développeur",
        "ctr-2: " + bennani + "|CTR-2025-002|CDD|2025-06-01|2025-11-30|terminated|—",
        "ctr-3: " + chraibi + "|CTR-2025-003|STAGE|2025-02-01|2025-07-31|expired|Chargé RH"},
       {}},
      {"terminated contracts",
       {{"code", "contracts"}, {"filters", {{"status", "terminated"}}}},
       {"ctr-2: " + bennani + "|CTR-2025-002|CDD|2025-06-01|2025-11-30|terminated|—"},
       {}},
      {"expired contracts",
       {{"code", "contract_expirations"}, {"filters", {{"status", "expired"}}}},
       {"ctr-3: " + chraibi + "|CTR-2025-003|STAGE|2025-02-01|2025-07-31|expired|Chargé RH"},
       {}},
      {"contract expirations: never an open-ended contract",
       {{"code", "contract_expirations"}},
       {"ctr-2: " + bennani + "|CTR-2025-002|CDD|2025-06-01|2025-11-30|terminated|—",
        "ctr-3: " + chraibi + "|CTR-2025-003|STAGE|2025-02-01|2025-07-31|expired|Chargé RH"},
       {}},
      {"contract expirations by end date",
       {{"code", "contract_expirations"}, {"filters", {{"dateFrom", "2025-11-01"}, {"dateTo", "2025-11-30"}}}},
       {"ctr-2: " + bennani + "|CTR-2025-002|CDD|2025-06-01|2025-11-30|terminated|—"},
       {}},
      {"department workforce",
       {{"code", "department_workforce"}},
       {"dep-it: Informatique|1", "dep-rh: Ressources humaines|1", "none: —|1"},
       {"count=3"}},
      {"department workforce of active employees",
       {{"code", "department_workforce"}, {"filters", {{"employeeStatus", "active"}}}},
       {"dep-it: Informatique|1"},
       {"count=1"}},
      {"daily attendance",
       {{"code", "daily_attendance"}},
       {"sum-1: " + alaoui + "|2025-03-03|PRESENT|510|0|30|480|08:00:00|17:30:00",
        "sum-2: " + alaoui + "|2025-03-04|LATE|460|20|0|480|08:20:00|17:00:00",
        "sum-3: " + alaoui + "|2025-04-01|ABSENT|0|0|0|480||", "sum-4: " + bennani + "|2025-03-03|ON_LEAVE|0|0|0|480||"},
       {"worked=970", "late=20", "overtime=30", "scheduled=1920"}},
      {"daily attendance by worked minutes, descending",
       {{"code", "daily_attendance"}, {"sort", "worked"}, {"descending", true}},
       {"sum-1: " + alaoui + "|2025-03-03|PRESENT|510|0|30|480|08:00:00|17:30:00",
        "sum-2: " + alaoui + "|2025-03-04|LATE|460|20|0|480|08:20:00|17:00:00",
        "sum-3: " + alaoui + "|2025-04-01|ABSENT|0|0|0|480||", "sum-4: " + bennani + "|2025-03-03|ON_LEAVE|0|0|0|480||"},
       {"worked=970", "late=20", "overtime=30", "scheduled=1920"}},
      {"late arrivals",
       {{"code", "late_arrivals"}},
       {"sum-2: " + alaoui + "|2025-03-04|LATE|460|20|0|480|08:20:00|17:00:00"},
       {"worked=460", "late=20", "overtime=0", "scheduled=480"}},
      {"overtime",
       {{"code", "overtime"}},
       {"sum-1: " + alaoui + "|2025-03-03|PRESENT|510|0|30|480|08:00:00|17:30:00"},
       {"worked=510", "late=0", "overtime=30", "scheduled=480"}},
      {"monthly attendance",
       {{"code", "monthly_attendance"}},
       {"emp-12025-03: " + alaoui + "|2025-03-01|970|20|30|2|2|0|0|1",
        "emp-12025-04: " + alaoui + "|2025-04-01|0|0|0|1|0|1|0|0",
        "emp-22025-03: " + bennani + "|2025-03-01|0|0|0|1|0|0|1|0"},
       {"worked=970", "late=20", "overtime=30", "recorded=4", "present=2", "absent=1", "leave_days=1",
        "late_days=1"}},
      {"monthly attendance counts only the days inside the period",
       {{"code", "monthly_attendance"}, {"filters", {{"dateFrom", "2025-03-04"}, {"dateTo", "2025-03-31"}}}},
       {"emp-12025-03: " + alaoui + "|2025-03-01|460|20|0|1|1|0|0|1"},
       {"worked=460", "late=20", "overtime=0", "recorded=1", "present=1", "absent=0", "leave_days=0",
        "late_days=1"}},
      {"absences",
       {{"code", "absences"}},
       {"abs-1: " + alaoui + "|2025-04-01|UNPLANNED|RECORDED||480|",
        "abs-2: " + chraibi + "|2025-03-10|MEDICAL|JUSTIFIED|ACCEPTED|240|Rendez-vous"},
       {"duration=720"}},
      {"leave requests",
       {{"code", "leave_requests"}},
       {"lr-1: " + alaoui + "|Congé annuel|2026-03-28|2026-04-03|APPROVED|2400|2026-03-20 10:00:00",
        "lr-3: " + alaoui + "|Congé maladie|2026-02-02|2026-02-02|APPROVED|480|2026-02-01 09:00:00",
        "lr-2: " + chraibi + "|Congé annuel|2026-05-04|2026-05-05|PENDING|960|"},
       {"duration=3840"}},
      {"a leave across two months is in March",
       {{"code", "leave_requests"}, {"filters", {{"dateFrom", "2026-03-01"}, {"dateTo", "2026-03-31"}}}},
       {"lr-1: " + alaoui + "|Congé annuel|2026-03-28|2026-04-03|APPROVED|2400|2026-03-20 10:00:00"},
       {"duration=2400"}},
      {"… and in April, named in Arabic",
       {{"code", "leave_requests"}, {"language", "ar"}, {"filters", {{"dateFrom", "2026-04-01"}, {"dateTo", "2026-04-30"}}}},
       {"lr-1: EMP-00001|العلوي سارة|Informatique|العطلة السنوية|2026-03-28|2026-04-03|APPROVED|2400|2026-03-20 10:00:00"},
       {"duration=2400"}},
      {"on leave: approved requests only",
       {{"code", "on_leave"}, {"filters", {{"leaveTypeId", "lt-annual"}}}},
       {"lr-1: " + alaoui + "|Congé annuel|2026-03-28|2026-04-03|APPROVED|2400|2026-03-20 10:00:00"},
       {"duration=2400"}},
      {"on leave with PENDING", {{"code", "on_leave"}, {"filters", {{"status", "PENDING"}}}}, {}, {"duration=0"}},
      {"leave balances: available never below 0, non-deducting types consume nothing",
       {{"code", "leave_balances"}, {"filters", {{"year", 2026}}}},
       {"emp-1lt-annual2026: " + alaoui + "|Congé annuel|2026|1000|200|-100|2400|0",
        "emp-1lt-sick2026: " + alaoui + "|Congé maladie|2026|2400|0|0|0|2400",
        "emp-3lt-annual2026: " + chraibi + "|Congé annuel|2026|9600|0|0|0|9600"},
       {"entitled=13000", "carried=200", "adjustment=-100", "consumed=2400", "available=12000"}},
      {"leave balances of a year without entitlements",
       {{"code", "leave_balances"}, {"filters", {{"year", 2025}}}},
       {},
       {"entitled=0", "carried=0", "adjustment=0", "consumed=0", "available=0"}},
      {"overtime records",
       {{"code", "overtime_records"}},
       {"ot-1: EMP-00001|Alaoui Sara|2025-03-03|30|Clôture mensuelle|APPROVED",
        "ot-2: EMP-00003|Chraibi Élise|2025-03-12|90|Audit|PENDING"},
       {"duration=120"}},
      {"employee filter applies to every report",
       {{"code", "overtime_records"}, {"filters", {{"employeeId", "emp-3"}}}},
       {"ot-2: EMP-00003|Chraibi Élise|2025-03-12|90|Audit|PENDING"},
       {"duration=90"}},
  };
  // Every case fits on one page, so the total must equal the number of expected rows.
  for (const auto& c : cases) {
    Json request = report_request(c.request.at("code"));
    request.merge_patch(c.request);
    const Json result = admin_rows(request);
    EXPECT_EQ(row_texts(result), c.rows) << c.name;
    EXPECT_EQ(total_texts(result), c.totals) << c.name;
    EXPECT_EQ(result.at("total"), c.rows.size()) << c.name;
  }
  // Contract statuses no contract can hold are refused.
  for (const char* status : {"ended", "pending"}) {
    EXPECT_EQ(admin_preview(report_request("contracts", {{"status", status}})).value, kValidation) << status;
  }
}

TEST_F(ReportCommandsTest, EmployeeSearch) {
  // Selects the administrator's session again before each call, as admin_preview does.
  auto search = [&](const std::string& text, const char* report = "employees") {
    harness_.set_session(admin_.session_id);
    return harness_.invoke("search_report_employees",
                           Json{{"userId", admin_.user_id}, {"code", report}, {"search", text}});
  };
  auto ids = [](const Json& options) {
    std::vector<std::string> out;
    for (const auto& option : options) out.push_back(option.at("id"));
    return out;
  };
  struct Case {
    std::string search;
    std::vector<std::string> found;
  };
  // Matricules match without regard to ASCII case. 128 characters is accepted and simply matches
  // nothing, while 129 is refused below.
  const std::vector<Case> cases = {
      {"", {"emp-1", "emp-2", "emp-3"}},
      {"emp-", {"emp-1", "emp-2", "emp-3"}},
      {"emp-00002", {"emp-2"}},
      {"é", {"emp-2"}},      // Hélène, not Élise: lower() folds ASCII letters only
      {"É", {"emp-3"}},
      {"سارة", {"emp-1"}},
      {"alaoui sara ", {"emp-1"}},  // the blank before the Arabic names counts
      {"سارة ", {}},                 // nothing follows the Arabic first name
      {std::string(128, 'x'), {}},
  };
  for (const auto& c : cases) {
    auto answer = search(c.search);
    ASSERT_TRUE(answer.ok) << c.search << " → " << answer.value.dump();
    EXPECT_EQ(ids(answer.value), c.found) << c.search;
  }
  // Search results use the Latin label even when the match was on the Arabic name.
  EXPECT_EQ(search("سارة").value.dump(), R"([{"id":"emp-1","label":"EMP-00001 · Alaoui Sara"}])");
  EXPECT_EQ(search(std::string(129, 'x')).value, kValidation);
  // The code is checked even for an empty search.
  EXPECT_EQ(search("", "nope").value, code("UNKNOWN_REPORT"));
}

}  // namespace
}  // namespace tavrel
