/*
 * Leave request filing, minute counting, listing and detail are exercised through the clerk's
 * commands on the fixture's fresh data. LeaveRequestsTest adds Alice in its constructor and
 * reduces a filing answer, through minutes_of, to the stored minutes or the error, so a case table
 * can hold either. LeaveRequestListTest files five requests and stamps their creation times one
 * second apart, so the newest-first order and index-based expectations are known. Row and audit
 * counts after each table show that refused calls store nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "leave_request_fixture.hpp"

namespace tavrel::leave_request_testing {
namespace {

// The one refusal answered as a message rather than a code: a well-formed date that names no
// calendar day, such as 2024-02-30.
constexpr const char* kInvalidDate = "Format de date invalide (attendu: YYYY-MM-DD)";

class LeaveRequestsTest : public LeaveRequestFixture {
 protected:
  // Alice's id is emp-EMP-00001, derived by add_employee from the matricule.
  LeaveRequestsTest() : alice_(add_employee("EMP-00001", "Alice", "Martin")) {}

  // The stored minutes of a filed request, or its error.
  Json minutes_of(const Json& answer) {
    // A refusal yields the err value itself, so it compares directly with a code string in the
    // expected column.
    if (!answer.contains("ok")) return answer["err"];
    // Reads the minutes back from the stored request rather than from the filing answer.
    return value(clerk_, "get_leave_request", {{"requestId", answer["ok"]}})["requestedMinutes"];
  }

  std::string alice_;
};

TEST_F(LeaveRequestsTest, AFiledRequestIsPendingWithItsMinutesAndNoHistory) {
  // On a one-day request a half period at either end halves the day: 480 becomes 240.
  const Json answer = file(alice_, "2025-06-16", "2025-06-16", {{"startPeriod", "AM"}, {"endPeriod", "PM"}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const Json detail = value(clerk_, "get_leave_request", {{"requestId", answer["ok"]}});
  EXPECT_EQ(detail, Json({{"id", answer["ok"]},
                          {"employeeId", alice_},
                          {"employeeName", "Alice Martin"},
                          {"typeId", "lt-annual"},
                          {"typeName", "Congé annuel"},
                          {"typeCode", "ANNUAL"},
                          {"startDate", "2025-06-16"},
                          {"endDate", "2025-06-16"},
                          {"startPeriod", "AM"},
                          {"endPeriod", "PM"},
                          {"requestedMinutes", 240},
                          {"reason", nullptr},
                          {"status", "PENDING"},
                          {"submittedAt", nullptr},
                          {"approvedAt", nullptr},
                          {"rejectedAt", nullptr},
                          {"cancelledAt", nullptr},
                          {"createdBy", clerk_.user_id},
                          {"createdAt", detail["createdAt"]},
                          {"history", Json::array()}}));
  // Each filing writes one leave-module audit row naming the clerk, the request and the action.
  EXPECT_EQ(one("SELECT user_id||'|'||action||'|'||entity_type||'|'||entity_id||'|'||description FROM audit_logs "
                "WHERE module='leave'"),
            clerk_.user_id + "|LEAVE_SUBMITTED|leave_request|" + answer["ok"].get<std::string>() +
                "|Leave request submitted");

  // Periods left out are whole days; an empty reason is kept as given.
  const Json whole = file(alice_, "2025-06-16", "2025-06-16", {{"startPeriod", nullptr}, {"reason", ""}});
  // quote() tells an empty reason ('') from a missing one (NULL). A null startPeriod and an
  // omitted endPeriod both store FULL, giving the full 480.
  EXPECT_EQ(one("SELECT start_period||'|'||end_period||'|'||requested_minutes||'|'||quote(reason) FROM leave_requests "
                "WHERE id='" + whole["ok"].get<std::string>() + "'"),
            "FULL|FULL|480|''");
  // An unknown id is an error, not an empty detail.
  EXPECT_EQ(call(clerk_, "get_leave_request", {{"requestId", "nope"}}), Json({{"err", "LEAVE_NOT_FOUND"}}));
}

// The seeded schedule counts 480 minutes per weekday, a 240-minute Saturday morning and nothing on
// Sunday. Only exactly FULL is a whole day; "full" and "" still halve the day. A PM start and AM
// end over two days give 240 + 240 = 480. A week gives 5 × 480 + 240 = 2640. A non-padded date is
// refused with the range code, not the date-format message. An unknown type or employee fails
// creation.
TEST_F(LeaveRequestsTest, TheCountFollowsTheSeededScheduleDayByDay) {
  struct Case {
    const char* start;
    const char* end;
    Json extra;
    Json expected;  // minutes or error
  };
  const Case cases[] = {
      {"2025-06-16", "2025-06-17", Json::object(), 960},
      {"2025-06-16", "2025-06-16", {{"startPeriod", "AM"}, {"endPeriod", "FULL"}}, 240},
      {"2025-06-16", "2025-06-16", {{"startPeriod", "FULL"}, {"endPeriod", "PM"}}, 240},
      {"2025-06-16", "2025-06-16", {{"startPeriod", "full"}}, 240},
      {"2025-06-16", "2025-06-16", {{"startPeriod", ""}}, 240},
      {"2025-06-16", "2025-06-17", {{"startPeriod", "PM"}, {"endPeriod", "AM"}}, 480},
      {"2025-06-21", "2025-06-21", Json::object(), 240},             // Saturday morning
      {"2025-06-16", "2025-06-22", Json::object(), 480 * 5 + 240},  // a whole week
      {"2025-06-22", "2025-06-22", Json::object(), "LEAVE_NO_WORKING_TIME"},  // Sunday
      {"2024-05-10", "2024-05-09", Json::object(), "LEAVE_INVALID_DATE_RANGE"},
      {"2024-02-30", "2024-03-01", Json::object(), kInvalidDate},
      {"2024-2-01", "2024-3-01", Json::object(), "LEAVE_INVALID_DATE_RANGE"},
      {"2025-06-16", "2025-06-16", {{"leaveTypeId", "nope"}}, "LEAVE_CREATE_FAILED"},
      {"2025-06-16", "2025-06-16", {{"employeeId", "nobody"}}, "LEAVE_CREATE_FAILED"},
      // An end that is not a strict date key is refused before the walk; the last day of the
      // calendar still ends it (Thursday and Friday).
      {"2024-03-01", "2024-3-5", Json::object(), "LEAVE_INVALID_DATE_RANGE"},
      {"2024-03-01", "2024-03-05 ", Json::object(), "LEAVE_INVALID_DATE_RANGE"},
      {"9999-12-30", "9999-12-31", Json::object(), 960},
      // At most one year: 366 calendar days (2024: 262 weekdays and 52 Saturday mornings).
      {"2024-01-01", "2024-12-31", Json::object(), 262 * 480 + 52 * 240},
      {"2024-01-01", "2025-01-01", Json::object(), "LEAVE_INVALID_DATE_RANGE"},  // 367 days
      {"2023-03-01", "2024-03-01", Json::object(), "LEAVE_INVALID_DATE_RANGE"},  // 367 days over a 29 February
      {"2024-01-01", "9999-12-31", Json::object(), "LEAVE_INVALID_DATE_RANGE"},
  };
  // Only accepted filings are counted, so the row and audit counts must match the number of
  // successes.
  int stored = 0;
  for (const Case& c : cases) {
    const Json answer = file(alice_, c.start, c.end, c.extra);
    if (answer.contains("ok")) ++stored;
    EXPECT_EQ(minutes_of(answer), c.expected) << c.start << " .. " << c.end << " " << c.extra.dump();
  }
  EXPECT_EQ(one("SELECT COUNT(*) FROM leave_requests"), std::to_string(stored));
  EXPECT_EQ(one("SELECT COUNT(*) FROM audit_logs WHERE action='LEAVE_SUBMITTED'"), std::to_string(stored));
}

// Each schedule works only on Monday, so Monday to Wednesday counts one day. 08:00–17:00 less 60
// is 480. A start of "8:00" reads as 00:00, giving 1020 − 60 = 960. Trailing seconds are ignored.
// 17:01 gives 481, halved down to 240. An end before the start, or a break at least as long as the
// span, leaves no working time.
TEST_F(LeaveRequestsTest, TheCountReadsTheEmployeesOwnScheduleTimesLeniently) {
  struct Case {
    const char* start;
    const char* end;
    int break_minutes;
    Json extra;
    Json expected;
  };
  const Case cases[] = {
      {"08:00", "17:00", 60, Json::object(), 480},
      {"8:00", "17:00", 60, Json::object(), 960},        // a short start reads as midnight
      {"08:00:59", "17:00:00", 60, Json::object(), 480},  // seconds dropped
      {"08:00", "17:01", 60, {{"startPeriod", "AM"}}, 240},  // 481 halved, rounding down
      {"22:00", "06:00", 0, Json::object(), "LEAVE_NO_WORKING_TIME"},
      {"08:00", "09:00", 90, Json::object(), "LEAVE_NO_WORKING_TIME"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new employee per case, with ids emp-EMP-10, emp-EMP-11 and so on, so each schedule applies
    // alone.
    const std::string employee = add_employee("EMP-1" + std::to_string(n++), "Sam", "Night");
    assign_monday_schedule(employee, c.start, c.end, c.break_minutes);
    // Monday to Wednesday: only the Monday is a workday of this schedule.
    EXPECT_EQ(minutes_of(file(employee, "2025-06-16", "2025-06-18", c.extra)), c.expected)
        << c.start << "-" << c.end;
  }
  // Before the assignment the seeded default schedule applies.
  EXPECT_EQ(minutes_of(file("emp-EMP-10", "2024-12-30", "2024-12-31")), 960);
}

class LeaveRequestListTest : public LeaveRequestsTest {
 protected:
  // ids_ holds Alice's annual requests at 0 to 2 and Bob's sick ones at 3 and 4; stamped seconds
  // follow the same indices.
  LeaveRequestListTest() : bob_(add_employee("EMP-00002", "Bob", "Durand")) {
    // Three of Alice's (annual), two of Bob's (sick), with known creation times.
    const char* const starts[] = {"2025-03-05", "2025-03-10", "2025-03-17"};
    int second = 0;
    for (const char* start : starts) {
      ids_.push_back(file(alice_, start, start)["ok"].get<std::string>());
      stamp(ids_.back(), second++);
    }
    for (const char* start : {"2025-04-07", "2025-04-08"}) {
      ids_.push_back(
          file(bob_, start, start, {{"leaveTypeId", "lt-sick"}, {"reason", "grippe"}})["ok"].get<std::string>());
      stamp(ids_.back(), second++);
    }
  }
  void stamp(const std::string& id, int second) {
    // Only single-digit seconds (0 to 9) form a valid time here.
    exec("UPDATE leave_requests SET created_at='2025-01-01 00:00:0" + std::to_string(second) + "' WHERE id='" + id + "'");
  }
  Json list(Json args = Json::object()) { return value(clerk_, "list_leave_requests", std::move(args)); }
  std::vector<std::string> listed_ids(Json args = Json::object()) {
    std::vector<std::string> out;
    const Json page = list(std::move(args));
    for (const Json& item : page["items"]) out.push_back(item["id"].get<std::string>());
    return out;
  }
  // Maps ids_ indices to ids, in the order given.
  std::vector<std::string> expected(std::initializer_list<int> order) {
    std::vector<std::string> out;
    for (int i : order) out.push_back(ids_[static_cast<std::size_t>(i)]);
    return out;
  }

  std::string bob_;
  std::vector<std::string> ids_;
};

// A page below 1 becomes 1. The page size defaults to 20 and is clamped to the range 1 to 100.
// Huge page numbers come back as given with no items; their offset, such as (2^62 − 1) × 100,
// would not fit int64. The total always counts all five requests.
TEST_F(LeaveRequestListTest, PagesClampTheirNumbersAndNeverOverflow) {
  struct Case {
    Json args;
    std::size_t items;
    std::int64_t page;
    std::int64_t page_size;
  };
  const Case cases[] = {
      {Json::object(), 5, 1, 20},
      {{{"page", 0}, {"pageSize", 500}}, 5, 1, 100},
      {{{"page", -3}, {"pageSize", 0}}, 1, 1, 1},
      {{{"pageSize", -5}}, 1, 1, 1},
      {{{"page", 3}, {"pageSize", 2}}, 1, 3, 2},
      {{{"page", 4}, {"pageSize", 2}}, 0, 4, 2},
      {{{"page", 4611686018427387904LL}, {"pageSize", 100}}, 0, 4611686018427387904LL, 100},
      {{{"page", 9223372036854775807LL}}, 0, 9223372036854775807LL, 20},
  };
  for (const Case& c : cases) {
    const Json page = list(c.args);
    EXPECT_EQ(page["items"].size(), c.items) << c.args.dump();
    EXPECT_EQ(page["total"], 5) << c.args.dump();
    EXPECT_EQ(page["page"], c.page) << c.args.dump();
    EXPECT_EQ(page["pageSize"], c.page_size) << c.args.dump();
  }
  // A fractional page number is refused rather than rounded.
  EXPECT_TRUE(call(clerk_, "list_leave_requests", {{"page", 1.5}}).contains("err"));
}

TEST_F(LeaveRequestListTest, FiltersMatchExactlyAndTheNewestComesFirst) {
  // The newest creation time comes first, so the last stamped comes first.
  EXPECT_EQ(listed_ids(), expected({4, 3, 2, 1, 0}));

  // Same second: by id ascending.
  exec("UPDATE leave_requests SET created_at='2025-01-01 00:00:09'");
  std::vector<std::string> by_id = ids_;
  std::sort(by_id.begin(), by_id.end());
  EXPECT_EQ(listed_ids(), by_id);
  for (std::size_t i = 0; i < ids_.size(); ++i) stamp(ids_[i], static_cast<int>(i));

  struct Case {
    Json args;
    std::vector<std::string> expected;
  };
  // Filters match exactly. A lowercase status or an empty one matches nothing, while null fields
  // mean no filter. Quote-laden input is matched as a literal id. Both start-date bounds are
  // inclusive, and an inverted range is empty.
  const Case cases[] = {
      {{{"employeeId", bob_}}, expected({4, 3})},
      {{{"leaveTypeId", "lt-annual"}}, expected({2, 1, 0})},
      {{{"status", "PENDING"}, {"employeeId", alice_}}, expected({2, 1, 0})},
      {{{"status", "approved"}}, {}},
      {{{"status", ""}}, {}},
      {{{"employeeId", "x' OR '1'='1"}}, {}},
      {{{"startDateFrom", "2025-03-10"}}, expected({4, 3, 2, 1})},
      {{{"startDateFrom", "2025-03-10"}, {"startDateTo", "2025-04-07"}}, expected({3, 2, 1})},
      {{{"startDateFrom", "2025-04-01"}, {"startDateTo", "2025-03-01"}}, {}},
      {{{"employeeId", nullptr}, {"status", nullptr}}, expected({4, 3, 2, 1, 0})},
  };
  for (const Case& c : cases) {
    const Json page = list(c.args);
    std::vector<std::string> ids;
    for (const Json& item : page["items"]) ids.push_back(item["id"].get<std::string>());
    EXPECT_EQ(ids, c.expected) << c.args.dump();
    // The total counts filtered rows, not just the page.
    EXPECT_EQ(page["total"], c.expected.size()) << c.args.dump();
  }

  // A list item carries the reason but, unlike the detail, no type code, history or decision
  // stamps.
  const Json item = list({{"employeeId", bob_}, {"pageSize", 1}})["items"][0];
  EXPECT_EQ(item, Json({{"id", ids_[4]},
                        {"employeeId", bob_},
                        {"employeeName", "Bob Durand"},
                        {"typeId", "lt-sick"},
                        {"typeName", "Congé maladie"},
                        {"startDate", "2025-04-08"},
                        {"endDate", "2025-04-08"},
                        {"startPeriod", "FULL"},
                        {"endPeriod", "FULL"},
                        {"requestedMinutes", 480},
                        {"status", "PENDING"},
                        {"reason", "grippe"},
                        {"createdAt", "2025-01-01 00:00:04"}}));
  // Alice's requests were filed without a reason, so it lists as null.
  EXPECT_EQ(list({{"employeeId", alice_}})["items"][0]["reason"], nullptr);
}

TEST_F(LeaveRequestListTest, TheDetailShowsItsHistoryOldestFirst) {
  // Inserted newest first, so the returned order must come from created_at, not insertion.
  exec("INSERT INTO leave_request_history (id, leave_request_id, old_status, new_status, comment, changed_by, "
       "created_at) VALUES ('h2','" + ids_[0] + "','APPROVED','CANCELLED','plus besoin',NULL,'2025-02-02 10:00:00'),"
       "('h1','" + ids_[0] + "','PENDING','APPROVED',NULL,'" + admin_.user_id + "','2025-02-01 10:00:00')");
  // Renamed after the history rows exist; the name shown is read from users at query time.
  exec("UPDATE users SET full_name='Salma Idrissi' WHERE id='" + admin_.user_id + "'");
  const Json history = value(clerk_, "get_leave_request", {{"requestId", ids_[0]}})["history"];
  // The deciding user's name comes with the id, so that the screen never shows a bare identifier.
  EXPECT_EQ(history, Json::parse(R"([
    {"id":"h1","oldStatus":"PENDING","newStatus":"APPROVED","comment":null,"changedBy":")" + admin_.user_id +
                                 R"(","createdAt":"2025-02-01 10:00:00","changedByName":"Salma Idrissi"},
    {"id":"h2","oldStatus":"APPROVED","newStatus":"CANCELLED","comment":"plus besoin","changedBy":null,
     "createdAt":"2025-02-02 10:00:00","changedByName":null}])"));
}

// The manager holds employees.view and attendance.view but no leave permission. Every command,
// including the writes, gets the same refusal. The counts and the active flag afterwards show that
// nothing changed.
TEST_F(LeaveRequestListTest, EveryLeaveCommandRefusesAUserWithoutLeavePermissions) {
  const Json calls[] = {
      {{"cmd", "list_leave_types"}, {"args", Json::object()}},
      {{"cmd", "get_leave_type"}, {"args", {{"leaveTypeId", "lt-annual"}}}},
      {{"cmd", "create_leave_type"}, {"args", {{"input", {{"code", "CP"}, {"nameFr", "x"}, {"nameAr", "y"}}}}}},
      {{"cmd", "update_leave_type"}, {"args", {{"leaveTypeId", "lt-annual"}, {"input", {{"active", false}}}}}},
      {{"cmd", "create_leave_request"},
       {"args",
        {{"input",
          {{"employeeId", alice_}, {"leaveTypeId", "lt-annual"}, {"startDate", "2025-06-16"}, {"endDate", "2025-06-16"}}}}}},
      {{"cmd", "list_leave_requests"}, {"args", Json::object()}},
      {{"cmd", "get_leave_request"}, {"args", {{"requestId", ids_[0]}}}},
  };
  for (const Json& c : calls) {
    EXPECT_EQ(call(manager_, c["cmd"].get<std::string>(), c["args"]), Json({{"err", "Accès non autorisé."}})) << c["cmd"];
  }
  EXPECT_EQ(one("SELECT COUNT(*) FROM leave_requests"), "5");
  EXPECT_EQ(one("SELECT COUNT(*) FROM leave_types"), "3");
  EXPECT_EQ(one("SELECT active FROM leave_types WHERE id='lt-annual'"), "1");
}

}  // namespace
}  // namespace tavrel::leave_request_testing
