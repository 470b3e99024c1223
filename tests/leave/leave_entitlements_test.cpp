// Yearly entitlements and the balances they give against approved leave.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "leave/leave_decision_fixture.hpp"
#include "support/report_fixture.hpp"

namespace tavrel {
namespace {

using leave_decision_testing::LeaveDecisionFixture;
using test_support::SignedInUser;

// upsert fills in employee_, lt-annual and 480 entitled minutes only for keys the input lacks, so
// each case states just what it varies; it returns the whole answer, ok or err, so refusals can be
// compared.
class LeaveEntitlements : public LeaveDecisionFixture {
 protected:
  Json upsert(Json input) {
    if (!input.contains("employeeId")) input["employeeId"] = employee_;
    if (!input.contains("leaveTypeId")) input["leaveTypeId"] = "lt-annual";
    if (!input.contains("entitledMinutes")) input["entitledMinutes"] = 480;
    return call(admin_, "upsert_leave_entitlement", {{"input", std::move(input)}});
  }
  // Balances of employee_ for one year, read as the admin through value.
  Json balances(int year) { return value(admin_, "get_employee_leave_balances", {{"employeeId", employee_}, {"periodYear", year}}); }
};

// The cases accept years 1900 to 9999 inclusive and a negative adjustment, and refuse negative
// entitled or carried-over minutes. An unknown employee is reported even though its carried-over
// figure is also invalid.
TEST_F(LeaveEntitlements, UpsertChecksItsFiguresAndReplacesTheRowInPlace) {
  struct Case {
    Json input;
    std::string refusal;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {{{"periodYear", 1899}}, "LEAVE_ENTITLEMENT_INVALID"},
      {{{"periodYear", 10000}}, "LEAVE_ENTITLEMENT_INVALID"},
      {{{"periodYear", 2025}, {"entitledMinutes", -1}}, "LEAVE_ENTITLEMENT_INVALID"},
      {{{"periodYear", 2025}, {"carriedOverMinutes", -1}}, "LEAVE_ENTITLEMENT_INVALID"},
      {{{"periodYear", 2025}, {"employeeId", "nobody"}, {"carriedOverMinutes", -1}}, "EMPLOYEE_NOT_FOUND"},
      {{{"periodYear", 2025}, {"leaveTypeId", "lt-none"}}, "LEAVE_TYPE_NOT_FOUND"},
      {{{"periodYear", 1900}}, ""},
      {{{"periodYear", 9999}}, ""},
      {{{"periodYear", 2025}, {"entitledMinutes", 0}, {"adjustmentMinutes", -600}}, ""},
  };
  for (const Case& c : cases) {
    const Json answer = upsert(c.input);
    if (c.refusal.empty()) {
      // An accepted upsert answers the entitlement's id as a string.
      EXPECT_TRUE(answer.contains("ok") && answer["ok"].is_string()) << c.input.dump() << " " << answer.dump();
    } else {
      EXPECT_EQ(answer, err(c.refusal)) << c.input.dump();
    }
  }
  // Only the three accepted cases are audited, so a refusal writes no audit row.
  EXPECT_EQ(one("SELECT COUNT(*) FROM audit_logs WHERE action='LEAVE_ENTITLEMENT_UPSERTED'"), "3");

  // Both upserts target the same employee, type and year; the second gives only the entitled
  // minutes.
  const Json first = upsert({{"periodYear", 2024}, {"entitledMinutes", 10560}, {"carriedOverMinutes", 60},
                             {"adjustmentMinutes", -30}, {"notes", "Ancienneté"}});
  const Json second = upsert({{"periodYear", 2024}, {"entitledMinutes", 9600}});
  ASSERT_TRUE(first.contains("ok"));
  // The replacement answers the first id, so the row is updated rather than a second one added.
  EXPECT_EQ(second, first);
  const Json listed = value(admin_, "get_employee_entitlements", {{"employeeId", employee_}, {"periodYear", 2024}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], first["ok"]);
  EXPECT_EQ(listed[0]["leaveTypeName"], "Congé annuel");
  // Figures left out of the replacement do not keep their old values: carried-over and adjustment
  // fall back to 0 and notes to null.
  EXPECT_EQ(listed[0]["entitledMinutes"], 9600);
  EXPECT_EQ(listed[0]["carriedOverMinutes"], 0);
  EXPECT_EQ(listed[0]["adjustmentMinutes"], 0);
  EXPECT_TRUE(listed[0]["notes"].is_null());

  // Every year, latest first; an unknown employee has none.
  std::vector<Json> years;
  for (const Json& row : value(admin_, "get_employee_entitlements", {{"employeeId", employee_}})) {
    years.push_back(row["periodYear"]);
  }
  // Four rows remain: 9999, 2025 and 1900 from the accepted cases, and 2024 replaced in place.
  EXPECT_EQ(years, (std::vector<Json>{9999, 2025, 2024, 1900}));
  EXPECT_EQ(value(admin_, "get_employee_entitlements", {{"employeeId", "nobody"}}), Json::array());
}

// Consumption counts approved requests only, of the requested year and of a type that deducts from
// the balance, against the entitlement of that type and year.
TEST_F(LeaveEntitlements, BalancesSetApprovedLeaveAgainstTheEntitlement) {
  set_entitlement("lt-annual", 2025, 10560);
  add_request("lt-annual", "2025-03-03", "2025-03-07", 2400, "APPROVED");
  // Pending, so it consumes nothing.
  add_request("lt-annual", "2025-04-07", "2025-04-07", 480, "PENDING");
  // Approved but starting in 2024; it is not part of the 2025 consumption of 2400.
  add_request("lt-annual", "2024-12-30", "2025-01-02", 480, "APPROVED");
  set_entitlement("lt-sick", 2025, 600);
  // Approved, yet the sick balance shows 0 consumed, since this type does not deduct from the
  // balance here.
  add_request("lt-sick", "2025-05-05", "2025-05-06", 960, "APPROVED");
  set_entitlement("lt-unpaid", 2026, 100);
  add_request("lt-unpaid", "2026-05-05", "2026-05-05", 480, "APPROVED");
  // Turned on after the request was filed; the 2026 balance still counts its 480 minutes, so the
  // flag is read when balances are computed.
  exec("UPDATE leave_types SET deducts_balance=1 WHERE id='lt-unpaid'");
  // No annual entitlement exists for 2026, so this approved request yields no 2026 row.
  add_request("lt-annual", "2026-02-02", "2026-02-02", 480, "APPROVED");

  const Json year = balances(2025);
  ASSERT_EQ(year.size(), 2u);
  // Available is 10560 + 0 + 0 − 2400 = 8160.
  EXPECT_EQ(year[0], (Json{{"leaveTypeId", "lt-annual"}, {"leaveTypeName", "Congé annuel"}, {"periodYear", 2025},
                           {"entitledMinutes", 10560}, {"carriedOverMinutes", 0}, {"adjustmentMinutes", 0},
                           {"consumedMinutes", 2400}, {"availableMinutes", 8160}}));
  EXPECT_EQ(year[1]["leaveTypeId"], "lt-sick");
  EXPECT_EQ(year[1]["consumedMinutes"], 0);
  EXPECT_EQ(year[1]["availableMinutes"], 600);

  // Only entitlements give balances; consumed above the total floors at 0.
  const Json next = balances(2026);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0]["consumedMinutes"], 480);
  // 100 granted less 480 consumed would be −380; it shows as 0.
  EXPECT_EQ(next[0]["availableMinutes"], 0);
  EXPECT_EQ(balances(2027), Json::array());
}

// Each figure is checked so that entitled + carried-over + adjustment, and that total less the
// year's approved minutes, stays within int64.
TEST_F(LeaveEntitlements, FiguresWhoseBalanceLeavesSixtyFourBitsAreRefused) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Gives 2025 480 consumed minutes, while 2024 has none.
  add_request("lt-annual", "2025-03-03", "2025-03-03", 480, "APPROVED");
  struct Case {
    Json input;
    bool accepted;
  };
  // The cases work out as follows. kMax + 1 overflows, as does kMax + 480 with the default
  // entitled. 0 + kMin, kMax − 1 + 1 = kMax and kMax + kMin = −1 all fit. In 2025, 0 + kMin − 480
  // falls below the range, while 480 + kMin − 480 = kMin fits.
  const std::vector<Case> cases = {
      {{{"periodYear", 2024}, {"entitledMinutes", kMax}, {"carriedOverMinutes", 1}}, false},
      {{{"periodYear", 2024}, {"entitledMinutes", kMax}, {"adjustmentMinutes", 1}}, false},
      {{{"periodYear", 2024}, {"carriedOverMinutes", kMax}}, false},  // 480 granted besides
      {{{"periodYear", 2024}, {"entitledMinutes", 0}, {"adjustmentMinutes", kMin}}, true},
      {{{"periodYear", 2024}, {"entitledMinutes", kMax - 1}, {"carriedOverMinutes", 1}}, true},
      {{{"periodYear", 2024}, {"entitledMinutes", kMax}, {"adjustmentMinutes", kMin}}, true},
      // 480 minutes of 2025 are approved already: the minimum less them leaves the range.
      {{{"periodYear", 2025}, {"entitledMinutes", 0}, {"adjustmentMinutes", kMin}}, false},
      {{{"periodYear", 2025}, {"entitledMinutes", 480}, {"adjustmentMinutes", kMin}}, true},
  };
  for (const Case& c : cases) {
    const Json answer = upsert(c.input);
    if (c.accepted) {
      EXPECT_TRUE(answer.contains("ok")) << c.input.dump() << " " << answer.dump();
      // An accepted figure must also leave the balance read for that year answering ok.
      ASSERT_TRUE(call(admin_, "get_employee_leave_balances",
                       {{"employeeId", employee_}, {"periodYear", c.input["periodYear"]}})
                      .contains("ok"))
          << c.input.dump();
    } else {
      EXPECT_EQ(answer, err("LEAVE_ENTITLEMENT_INVALID")) << c.input.dump();
    }
  }
  // Four accepted upserts, four audit rows; the 2024 ones replace the same row each time.
  EXPECT_EQ(one("SELECT COUNT(*) FROM audit_logs WHERE action='LEAVE_ENTITLEMENT_UPSERTED'"), "4");
  // A refused replacement leaves the stored figures as they were.
  EXPECT_EQ(one("SELECT entitled_minutes||'|'||adjustment_minutes FROM leave_entitlements WHERE period_year=2025"),
            "480|" + std::to_string(kMin));
}

// Figures stored past the upsert's checks: every read that meets them answers an error, never a
// list without them.
TEST_F(LeaveEntitlements, AStoredBalanceBeyondSixtyFourBitsFailsEveryReadOfIt) {
  // A second 2025 entitlement, so the listing has two rows to return alongside the oversized one.
  set_entitlement("lt-sick", 2025, 600);
  // Checks every balance path. The balance read fails, the leave_balances report preview fails,
  // and approving a new annual request is refused. The raw entitlement listing still succeeds.
  const auto reads_fail = [&](const std::string& label) {
    EXPECT_EQ(call(admin_, "get_employee_leave_balances", {{"employeeId", employee_}, {"periodYear", 2025}}),
              err("BALANCE_QUERY_FAILED"))
        << label;
    // The preview goes through the harness directly, so the admin's session is set on it first.
    harness_.set_session(admin_.session_id);
    const auto report = harness_.invoke(
        "preview_report", Json{{"userId", admin_.user_id},
                               {"request", test_support::report_request("leave_balances", {{"year", 2025}})}});
    EXPECT_FALSE(report.ok) << label << ": " << report.value.dump();
    // Each check files one more request without a status and tries to approve it.
    const std::string request = add_request("lt-annual", "2025-06-16", "2025-06-16", 480);
    EXPECT_EQ(decide("approve_leave_request", request), err("LEAVE_BALANCE_UNAVAILABLE")) << label;
    // The entitlements themselves still read back in full.
    EXPECT_EQ(value(admin_, "get_employee_entitlements", {{"employeeId", employee_}, {"periodYear", 2025}}).size(),
              2u)
        << label;
  };

  // Inserted by SQL, bypassing the upsert's checks: int64 max entitled plus 1 carried over has no
  // int64 total.
  exec("INSERT INTO leave_entitlements (id, employee_id, leave_type_id, period_year, entitled_minutes, "
       "carried_over_minutes) VALUES ('huge','" + employee_ + "','lt-annual',2025,9223372036854775807,1)");
  reads_fail("granted past 64 bits");

  // Consumed minutes past 64 bits: two approved requests whose sum overflows.
  exec("UPDATE leave_entitlements SET entitled_minutes=480, carried_over_minutes=0 WHERE id='huge'");
  // Each request is 2^62 minutes; together they make 2^63, one past int64 max, while the 480
  // granted now fits.
  add_request("lt-annual", "2025-03-03", "2025-03-03", 4611686018427387904L, "APPROVED");
  add_request("lt-annual", "2025-03-04", "2025-03-04", 4611686018427387904L, "APPROVED");
  reads_fail("consumed past 64 bits");
}

// leave.read lets a user read balances but not upsert entitlements; a user holding only
// absence.read cannot even list entitlements.
TEST_F(LeaveEntitlements, ReadingNeedsLeaveReadAndWritingItsOwnPermission) {
  const SignedInUser reader = harness_.sign_in({"leave.read"}, "Lecteur");
  EXPECT_EQ(call(reader, "upsert_leave_entitlement",
                 {{"input", {{"employeeId", employee_}, {"leaveTypeId", "lt-annual"}, {"periodYear", 2025},
                             {"entitledMinutes", 480}}}}),
            err("Accès non autorisé."));
  EXPECT_EQ(call(reader, "get_employee_leave_balances", {{"employeeId", employee_}, {"periodYear", 2025}}),
            Json({{"ok", Json::array()}}));
  const SignedInUser outsider = harness_.sign_in({"absence.read"}, "Autre");
  EXPECT_EQ(call(outsider, "get_employee_entitlements", {{"employeeId", employee_}}), err("Accès non autorisé."));
}

}  // namespace
}  // namespace tavrel
