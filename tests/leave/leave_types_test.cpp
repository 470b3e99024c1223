/*
 * Exercises the leave-type commands through the fixture's clerk: listing with and without inactive
 * rows, reading one type, creating, updating, and the audit rows that each write leaves in the
 * leave module. Every test starts from the three seeded types ANNUAL, SICK and UNPAID. The helpers
 * codes and audit_actions turn a listing and the audit table into plain values that a single
 * EXPECT_EQ can compare. Some tests write columns directly with exec to reach stored values the
 * commands would not produce, then check how the reads treat them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "leave_request_fixture.hpp"

namespace tavrel::leave_request_testing {
namespace {

class LeaveTypesTest : public LeaveRequestFixture {
 protected:
  // Collects the code of each listed type in the order the command returns them, so a test also
  // checks the sort; args passes filters such as includeInactive.
  std::vector<std::string> codes(Json args = Json::object()) {
    std::vector<std::string> out;
    for (const Json& type : value(clerk_, "list_leave_types", std::move(args))) out.push_back(type["code"].get<std::string>());
    return out;
  }
  // Joins the leave-module audit actions in insertion order with commas, so an empty string means
  // no write was audited.
  std::string audit_actions() {
    std::string out;
    for (const std::string& row : rows("SELECT action FROM audit_logs WHERE module='leave' ORDER BY rowid")) {
      out += (out.empty() ? "" : ",") + row;
    }
    return out;
  }
};

TEST_F(LeaveTypesTest, TheSeededTypesListInOrderAndDeactivatedOnesOnlyOnRequest) {
  EXPECT_EQ(codes(), (std::vector<std::string>{"ANNUAL", "SICK", "UNPAID"}));

  EXPECT_EQ(call(clerk_, "update_leave_type", {{"leaveTypeId", "lt-sick"}, {"input", {{"active", false}}}}),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(codes(), (std::vector<std::string>{"ANNUAL", "UNPAID"}));
  // A null includeInactive behaves like an absent one, so the deactivated SICK stays hidden.
  EXPECT_EQ(codes({{"includeInactive", nullptr}}), (std::vector<std::string>{"ANNUAL", "UNPAID"}));
  EXPECT_EQ(codes({{"includeInactive", true}}), (std::vector<std::string>{"ANNUAL", "SICK", "UNPAID"}));

  const Json sick = value(clerk_, "get_leave_type", {{"leaveTypeId", "lt-sick"}});
  EXPECT_EQ(sick["active"], false);
  EXPECT_EQ(sick["requiresDocument"], true);
  EXPECT_EQ(sick["deductsBalance"], false);
  EXPECT_EQ(sick["color"], "#dc2626");
  EXPECT_EQ(sick["displayOrder"], 2);
  // Collecting the keys in iteration order pins the full field set of a leave type, so adding or
  // renaming a field fails here.
  std::vector<std::string> keys;
  for (auto& [key, item] : sick.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "code", "nameFr", "nameAr", "description", "color", "active",
                                            "requiresApproval", "requiresDocument", "deductsBalance",
                                            "impactsAttendance", "allowsHalfDay", "allowsHourly", "displayOrder",
                                            "createdAt", "updatedAt"}));
  EXPECT_EQ(call(clerk_, "get_leave_type", {{"leaveTypeId", "lt-none"}}), Json({{"err", "LEAVE_TYPE_NOT_FOUND"}}));
  // Only the deactivation is audited; the listings, the reads and the failed lookup add no row.
  EXPECT_EQ(audit_actions(), "LEAVE_TYPE_DEACTIVATED");
}

// Each case first resets SICK to known values, then overwrites one column with a value that may
// not decode. A row that fails to decode is dropped from the list and is also reported as not
// found, while the other rows stay listed.
TEST_F(LeaveTypesTest, ARowThatCannotBeReadIsLeftOutOfTheListAndNotFoundAlone) {
  struct Case {
    const char* assignment;
    bool listed;        // false: the row is left out of the list
    bool requires_document;
  };
  const Case cases[] = {
      {"requires_document=2", true, false},            // any integer but 1 reads as false
      {"requires_document=-2147483648", true, false},  // the 32-bit bounds are readable
      {"requires_document=2147483648", false, false},  // one past them is not
      {"allows_hourly=-2147483649", false, false},
      {"deducts_balance='yes'", false, false},         // a text is not an integer
      {"display_order=9223372036854775807", true, true},
      {"display_order=1.5", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    // The reset undoes the previous case, so each case starts with requires_document=1 and differs
    // from the seed in exactly one column.
    exec("UPDATE leave_types SET requires_document=1, allows_hourly=0, deducts_balance=0, display_order=2 WHERE "
         "id='lt-sick'");
    exec(std::string("UPDATE leave_types SET ") + c.assignment + " WHERE id='lt-sick'");
    std::vector<std::string> listed = codes();
    // Sorting removes the effect of display_order on the order, since a case such as
    // display_order=9223372036854775807 moves SICK to the end.
    std::sort(listed.begin(), listed.end());
    const std::vector<std::string> expected =
        c.listed ? std::vector<std::string>{"ANNUAL", "SICK", "UNPAID"} : std::vector<std::string>{"ANNUAL", "UNPAID"};
    EXPECT_EQ(listed, expected);
    const Json sick = call(clerk_, "get_leave_type", {{"leaveTypeId", "lt-sick"}});
    if (c.listed) {
      EXPECT_EQ(sick["ok"]["requiresDocument"], c.requires_document);
    } else {
      EXPECT_EQ(sick, Json({{"err", "LEAVE_TYPE_NOT_FOUND"}}));
    }
  }
}

// " sick " is trimmed and upper-cased to SICK and "annual" becomes ANNUAL, so both clash with
// seeded codes. Blank means whitespace only, including the no-break and em spaces in the nameFr
// case.
TEST_F(LeaveTypesTest, CreateRefusesTakenOrBlankCodesAndNamesAndWritesNothing) {
  struct Case {
    Json input;
    const char* error;
  };
  const Case cases[] = {
      {{{"code", " sick "}, {"nameFr", "x"}, {"nameAr", "y"}}, "LEAVE_TYPE_CODE_EXISTS"},
      {{{"code", "annual"}, {"nameFr", "x"}, {"nameAr", "y"}}, "LEAVE_TYPE_CODE_EXISTS"},
      {{{"code", "   "}, {"nameFr", "x"}, {"nameAr", "y"}}, "LEAVE_TYPE_INVALID_INPUT"},
      {{{"code", ""}, {"nameFr", "x"}, {"nameAr", "y"}}, "LEAVE_TYPE_INVALID_INPUT"},
      {{{"code", "CP"}, {"nameFr", "\u00a0\u2003\t"}, {"nameAr", "y"}}, "LEAVE_TYPE_INVALID_INPUT"},
      {{{"code", "CP"}, {"nameFr", "x"}, {"nameAr", ""}}, "LEAVE_TYPE_INVALID_INPUT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(clerk_, "create_leave_type", {{"input", c.input}}), Json({{"err", c.error}})) << c.input.dump();
  }
  // Still the three seeded rows, and no audit row: each refusal happens before anything is
  // written.
  EXPECT_EQ(one("SELECT COUNT(*) FROM leave_types"), "3");
  EXPECT_EQ(audit_actions(), "");
}

TEST_F(LeaveTypesTest, CreateTrimsAndUpperCasesTheCodeAndFillsTheDefaults) {
  // Only the code is trimmed and upper-cased; nameFr keeps its surrounding spaces.
  const Json id = value(clerk_, "create_leave_type", {{"input", {{"code", " cp "}, {"nameFr", " Congé "}, {"nameAr", "y"}}}});
  ASSERT_TRUE(id.is_string());
  const Json type = value(clerk_, "get_leave_type", {{"leaveTypeId", id}});
  EXPECT_EQ(type["code"], "CP");
  EXPECT_EQ(type["nameFr"], " Congé ");
  EXPECT_EQ(type["description"], nullptr);
  EXPECT_EQ(type["color"], "#11786f");
  EXPECT_EQ(type["displayOrder"], 0);
  EXPECT_EQ(type["active"], true);
  EXPECT_EQ(type["requiresApproval"], true);
  EXPECT_EQ(type["requiresDocument"], false);
  EXPECT_EQ(type["deductsBalance"], true);
  EXPECT_EQ(type["impactsAttendance"], true);
  EXPECT_EQ(type["allowsHalfDay"], true);
  EXPECT_EQ(type["allowsHourly"], false);

  // Full Unicode upper-casing: a code may grow; the same code again is taken.
  const Json street =
      value(clerk_, "create_leave_type",
            {{"input", {{"code", "straße"}, {"nameFr", "x"}, {"nameAr", "y"}, {"displayOrder", -5}, {"color", ""},
                        {"allowsHourly", true}, {"requiresApproval", false}}}});
  // Upper-casing "straße" gives "STRASSE", one letter longer, so a later "STRASSE" finds the code
  // taken.
  EXPECT_EQ(call(clerk_, "create_leave_type", {{"input", {{"code", "STRASSE"}, {"nameFr", "x"}, {"nameAr", "y"}}}}),
            Json({{"err", "LEAVE_TYPE_CODE_EXISTS"}}));
  const Json created = value(clerk_, "get_leave_type", {{"leaveTypeId", street}});
  EXPECT_EQ(created["code"], "STRASSE");
  EXPECT_EQ(created["color"], "");
  EXPECT_EQ(created["allowsHourly"], true);
  EXPECT_EQ(created["requiresApproval"], false);
  // The list is ordered by displayOrder: STRASSE at -5 and CP at 0 come ahead of the seeded rows,
  // where SICK sits at 2.
  EXPECT_EQ(codes(), (std::vector<std::string>{"STRASSE", "CP", "ANNUAL", "SICK", "UNPAID"}));
  EXPECT_EQ(audit_actions(), "LEAVE_TYPE_CREATED,LEAVE_TYPE_CREATED");
  // The first audit row belongs to CP, whose id is the one create returned, and its metadata is an
  // empty JSON object.
  EXPECT_EQ(one("SELECT entity_type || '|' || entity_id || '|' || description || '|' || metadata_json FROM audit_logs "
                "WHERE module='leave' ORDER BY rowid LIMIT 1"),
            "leave_type|" + id.get<std::string>() + "|Leave type created|{}");

  // A fraction where an integer belongs ends the call before the body runs.
  EXPECT_TRUE(call(clerk_, "create_leave_type",
                   {{"input", {{"code", "Z"}, {"nameFr", "x"}, {"nameAr", "y"}, {"displayOrder", 1.5}}}})
                  .contains("err"));
  // Five rows are the three seeded ones plus CP and STRASSE; the call with displayOrder 1.5 wrote
  // nothing.
  EXPECT_EQ(one("SELECT COUNT(*) FROM leave_types"), "5");
}

// Every case updates lt-annual in turn, so later cases see earlier changes. The audit action comes
// from the active key: true gives ACTIVATED even when the type is already active, false gives
// DEACTIVATED, and an absent key gives UPDATED.
TEST_F(LeaveTypesTest, UpdateChangesOnlyTheGivenKeysAndAuditsByTheActiveKey) {
  struct Case {
    Json input;
    const char* action;
    const char* description;  // the stored description after the update
  };
  const char* const seeded = "Congé annuel configurable";
  const Case cases[] = {
      {Json::object(), "LEAVE_TYPE_UPDATED", seeded},
      {{{"active", true}}, "LEAVE_TYPE_ACTIVATED", seeded},
      {{{"description", nullptr}, {"nameFr", "Vacances"}, {"code", "HOLIDAY"}}, "LEAVE_TYPE_UPDATED", seeded},
      {{{"active", false}, {"displayOrder", 9}}, "LEAVE_TYPE_DEACTIVATED", seeded},
      {{{"nameAr", "x', code='HACK"}, {"description", ""}, {"allowsHourly", true}}, "LEAVE_TYPE_UPDATED", ""},
  };
  std::string expected_actions;
  for (const Case& c : cases) {
    EXPECT_EQ(call(clerk_, "update_leave_type", {{"leaveTypeId", "lt-annual"}, {"input", c.input}}),
              Json({{"ok", nullptr}}))
        << c.input.dump();
    // COALESCE turns a stored NULL into '<null>' so it cannot match. A null description leaves the
    // seeded text in place, while an empty string replaces it.
    EXPECT_EQ(one("SELECT COALESCE(description, '<null>') FROM leave_types WHERE id='lt-annual'"), c.description)
        << c.input.dump();
    expected_actions += (expected_actions.empty() ? "" : ",") + std::string(c.action);
  }
  EXPECT_EQ(audit_actions(), expected_actions);
  // The final row keeps code ANNUAL although one case sent HOLIDAY. The quote-laden nameAr is
  // stored as literal text, and active 0 with display_order 9 come from the fourth case.
  EXPECT_EQ(one("SELECT code||'|'||name_fr||'|'||name_ar||'|'||description||'|'||active||'|'||display_order||'|'||"
                "allows_hourly||'|'||requires_approval FROM leave_types WHERE id='lt-annual'"),
            "ANNUAL|Vacances|x', code='HACK||0|9|1|1");

  // An unknown id is refused and adds no audit action.
  EXPECT_EQ(call(clerk_, "update_leave_type", {{"leaveTypeId", "lt-none"}, {"input", {{"active", true}}}}),
            Json({{"err", "LEAVE_TYPE_NOT_FOUND"}}));
  EXPECT_EQ(audit_actions(), expected_actions);
}

}  // namespace
}  // namespace tavrel::leave_request_testing
