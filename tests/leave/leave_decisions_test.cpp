// Approving, rejecting and cancelling leave requests: the transitions, the overlap, length and
// balance rules, history and audit rows, and the attendance days recomputed with the decision, all
// or nothing.

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "leave/leave_decision_fixture.hpp"
#include "support/sqlite_faults.hpp"

namespace tavrel {
namespace {

using leave_decision_testing::LeaveDecisionFixture;
using test_support::SignedInUser;
using LeaveDecisions = LeaveDecisionFixture;

TEST_F(LeaveDecisions, TheBalanceOfTheYearBoundsApprovalAndCancellingGivesItBack) {
  set_entitlement("lt-annual", 2025, 480);
  const std::string first = add_request("lt-annual", "2025-06-16", "2025-06-16", 480);
  const std::string second = add_request("lt-annual", "2025-06-18", "2025-06-18", 480);

  EXPECT_EQ(decide("approve_leave_request", first), ok());
  EXPECT_EQ(decide("approve_leave_request", second), err("LEAVE_INSUFFICIENT_BALANCE"));
  EXPECT_EQ(status_of(second), "PENDING");
  EXPECT_EQ(decide("cancel_leave_request", first), ok());
  EXPECT_EQ(decide("approve_leave_request", second), ok());

  // One minute more than what is left, and a deducting type without any entitlement of the year.
  const std::string over = add_request("lt-annual", "2025-07-01", "2025-07-01", 1);
  EXPECT_EQ(decide("approve_leave_request", over), err("LEAVE_INSUFFICIENT_BALANCE"));
  const std::string next_year = add_request("lt-annual", "2026-07-01", "2026-07-01", 1);
  EXPECT_EQ(decide("approve_leave_request", next_year), err("LEAVE_INSUFFICIENT_BALANCE"));
}

TEST_F(LeaveDecisions, TransitionsHistoryAndAuditRows) {
  const std::string request = add_request("lt-sick", "2025-06-16", "2025-06-17", 960);
  const std::string pending = add_request("lt-sick", "2025-09-01", "2025-09-01", 480);
  const auto audits = [&](const std::string& action) {
    return one("SELECT COUNT(*) FROM audit_logs WHERE action='" + action + "' AND entity_id='" + request +
               "' AND module='leave' AND entity_type='leave_request' AND user_id='" + admin_.user_id + "'");
  };
  const auto history = [&] {
    return rows("SELECT old_status||'>'||new_status||'|'||coalesce(comment,'NULL')||'|'||changed_by FROM "
                "leave_request_history WHERE leave_request_id='" + request + "' ORDER BY old_status='APPROVED'");
  };

  EXPECT_EQ(decide("approve_leave_request", request), ok());
  const std::string approved_at = one("SELECT approved_at FROM leave_requests WHERE id='" + request + "'");
  EXPECT_NE(approved_at, "NULL");
  EXPECT_EQ(decide("approve_leave_request", request), ok());
  EXPECT_EQ(history().size(), 1u);
  EXPECT_EQ(audits("LEAVE_APPROVED"), "2");

  EXPECT_EQ(decide("cancel_leave_request", pending), err("LEAVE_INVALID_TRANSITION"));
  EXPECT_EQ(decide("reject_leave_request", request), err("LEAVE_INVALID_TRANSITION"));
  EXPECT_EQ(status_of(pending), "PENDING");
  EXPECT_EQ(status_of(request), "APPROVED");
  for (const char* command : {"approve_leave_request", "reject_leave_request", "cancel_leave_request"}) {
    EXPECT_EQ(decide(command, "no-such-request"), err("LEAVE_NOT_FOUND")) << command;
  }

  EXPECT_EQ(decide("cancel_leave_request", request, {{"comment", "Reprise anticipée"}}), ok());
  EXPECT_EQ(decide("cancel_leave_request", request, {{"comment", "encore"}}), ok());
  EXPECT_EQ(audits("LEAVE_CANCELLED"), "2");
  EXPECT_EQ(history(), (std::vector<std::string>{"PENDING>APPROVED|NULL|" + admin_.user_id,
                                                 "APPROVED>CANCELLED|Reprise anticipée|" + admin_.user_id}));
  EXPECT_EQ(one("SELECT status||'|'||approved_at||'|'||(cancelled_at IS NOT NULL)||'|'||updated_by FROM "
                "leave_requests WHERE id='" + request + "'"),
            "CANCELLED|" + approved_at + "|1|" + admin_.user_id);
  EXPECT_EQ(decide("approve_leave_request", request), err("LEAVE_INVALID_TRANSITION"));

  // The detail lists the history by time of the change, whatever the order of the random ids: the
  // approval a second before the cancellation, then the other way round.
  const auto detail_history = [&] {
    const Json detail = value(admin_, "get_leave_request", {{"requestId", request}});
    EXPECT_EQ(detail["approvedAt"], approved_at);
    std::vector<std::string> out;
    for (const Json& change : detail["history"]) {
      out.push_back(change["oldStatus"].get<std::string>() + ">" + change["newStatus"].get<std::string>() + "|" +
                    (change["comment"].is_null() ? "NULL" : change["comment"].get<std::string>()));
    }
    return out;
  };
  const auto shift = [&](const char* new_status, const char* by) {
    exec("UPDATE leave_request_history SET created_at=datetime(created_at,'" + std::string(by) +
         "') WHERE leave_request_id='" + request + "' AND new_status='" + new_status + "'");
  };
  shift("APPROVED", "-1 second");
  EXPECT_EQ(detail_history(),
            (std::vector<std::string>{"PENDING>APPROVED|NULL", "APPROVED>CANCELLED|Reprise anticipée"}));
  shift("CANCELLED", "-1 minute");
  EXPECT_EQ(detail_history(),
            (std::vector<std::string>{"APPROVED>CANCELLED|Reprise anticipée", "PENDING>APPROVED|NULL"}));

  // A rejection keeps its comment, an empty one too, and may be repeated without change.
  EXPECT_EQ(decide("reject_leave_request", pending, {{"comment", ""}}), ok());
  EXPECT_EQ(decide("reject_leave_request", pending), ok());
  EXPECT_EQ(rows("SELECT old_status||'>'||new_status||'|'||coalesce(comment,'NULL')||'|'||(r.rejected_at IS NOT "
                 "NULL) FROM leave_request_history h JOIN leave_requests r ON r.id=h.leave_request_id WHERE "
                 "leave_request_id='" + pending + "'"),
            std::vector<std::string>{"PENDING>REJECTED||1"});
  EXPECT_EQ(decide("approve_leave_request", pending), err("LEAVE_INVALID_TRANSITION"));
}

TEST_F(LeaveDecisions, ApprovedLeaveOfTheEmployeeMayNotOverlap) {
  const std::string other = add_employee("00002", "Karim", "Alaoui");
  add_request("lt-unpaid", "2024-03-12", "2024-03-15", 1920, "APPROVED");
  add_request("lt-sick", "2024-03-01", "2024-03-20", 480, "PENDING");
  add_request("lt-sick", "2024-03-01", "2024-03-20", 480, "CANCELLED");
  add_request("lt-sick", "2024-03-01", "2024-03-20", 480, "APPROVED", other);

  struct Case {
    std::string type, start, end;
    Json answer;
  };
  const std::vector<Case> cases = {
      {"lt-unpaid", "2024-03-10", "2024-03-12", err("LEAVE_OVERLAP")},
      {"lt-sick", "2024-03-15", "2024-03-18", err("LEAVE_OVERLAP")},
      {"lt-sick", "2024-03-13", "2024-03-13", err("LEAVE_OVERLAP")},
      {"lt-unpaid", "2024-03-16", "2024-03-18", ok()},
      {"lt-sick", "2024-03-05", "2024-03-11", ok()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide("approve_leave_request", add_request(c.type, c.start, c.end, 480)), c.answer)
        << c.type << " " << c.start << ".." << c.end;
  }

  // With the 13th to the 15th approved instead, the 10th to the 12th fit before it.
  const std::string third = add_employee("00003", "Nadia", "Tazi");
  add_request("lt-unpaid", "2024-03-13", "2024-03-15", 1440, "APPROVED", third);
  const std::string before = add_request("lt-unpaid", "2024-03-10", "2024-03-12", 480, "PENDING", third);
  EXPECT_EQ(decide("approve_leave_request", before), ok());

  // Half days of one date still clash: periods are not looked at.
  exec("INSERT INTO leave_requests (id, employee_id, leave_type_id, start_date, end_date, start_period, end_period, "
       "requested_minutes, status) VALUES ('am','" + employee_ + "','lt-sick','2024-04-02','2024-04-02','AM',"
       "'AM',240,'PENDING'), ('pm','" + employee_ + "','lt-sick','2024-04-02','2024-04-02','PM',"
       "'PM',240,'PENDING')");
  EXPECT_EQ(decide("approve_leave_request", "am"), ok());
  EXPECT_EQ(decide("approve_leave_request", "pm"), err("LEAVE_OVERLAP"));
}

TEST_F(LeaveDecisions, ARequestWeighsOnTheYearOfItsFirstDay) {
  set_entitlement("lt-annual", 2024, 1920);
  const std::string across = add_request("lt-annual", "2024-12-30", "2025-01-02", 1920);
  EXPECT_EQ(decide("approve_leave_request", across), ok());
  EXPECT_EQ(decide("approve_leave_request", add_request("lt-annual", "2024-12-02", "2024-12-02", 1)),
            err("LEAVE_INSUFFICIENT_BALANCE"));
  // Types that do not deduct need no entitlement at all.
  EXPECT_EQ(decide("approve_leave_request", add_request("lt-sick", "2024-05-06", "2024-05-07", 960)), ok());
  EXPECT_EQ(decide("approve_leave_request", add_request("lt-unpaid", "2024-05-08", "2024-05-08", 480)), ok());
}

TEST_F(LeaveDecisions, BalanceFiguresBeyondSixtyFourBitsRefuseTheApproval) {
  exec("INSERT INTO leave_entitlements (id, employee_id, leave_type_id, period_year, entitled_minutes, "
       "carried_over_minutes) VALUES ('huge','" + employee_ + "','lt-annual',2025,9223372036854775807,1)");
  const std::string request = add_request("lt-annual", "2025-06-16", "2025-06-16", 480);
  EXPECT_EQ(decide("approve_leave_request", request), err("LEAVE_BALANCE_UNAVAILABLE"));
  EXPECT_EQ(status_of(request), "PENDING");
}

TEST_F(LeaveDecisions, ApprovalAndCancellationRecomputeEveryDayOfTheRequest) {
  // 2025-06-16 is a Monday of the seeded schedule (480 minutes expected); 2025-06-22 a Sunday.
  exec("INSERT INTO attendance_daily_summaries (id, employee_id, date_key, expected_minutes, worked_minutes, "
       "status, is_manually_locked, lock_reason) VALUES ('locked','" + employee_ + "','2025-06-17',480,500,'PRESENT',"
       "1,'Corrigé')");
  const std::string request = add_request("lt-annual", "2025-06-16", "2025-06-22", 2880);
  set_entitlement("lt-annual", 2025, 2880);

  EXPECT_EQ(decide("approve_leave_request", request), ok());
  EXPECT_EQ(day_summary("2025-06-16"), "ON_LEAVE|480|0");
  EXPECT_EQ(day_summary("2025-06-17"), "PRESENT|480|0");
  EXPECT_EQ(day_summary("2025-06-22"), "REST_DAY|0|0");
  EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_daily_summaries WHERE employee_id='" + employee_ +
                "' AND updated_by='" + admin_.user_id + "'"),
            "6");

  EXPECT_EQ(decide("cancel_leave_request", request), ok());
  EXPECT_EQ(day_summary("2025-06-16"), "ABSENT|480|480");
  EXPECT_EQ(day_summary("2025-06-17"), "PRESENT|480|0");
  EXPECT_EQ(one("SELECT worked_minutes||'|'||lock_reason FROM attendance_daily_summaries WHERE id='locked'"),
            "500|Corrigé");

  // A type that leaves attendance alone is recomputed too, and the engine does not see it as leave.
  exec("UPDATE leave_types SET impacts_attendance=0 WHERE id='lt-sick'");
  EXPECT_EQ(decide("approve_leave_request", add_request("lt-sick", "2025-06-23", "2025-06-23", 480)), ok());
  EXPECT_EQ(day_summary("2025-06-23"), "ABSENT|480|480");
}

TEST_F(LeaveDecisions, AFailedAuditRowStillLeavesAttendanceInStepWithTheDecision) {
  const std::string request = add_request("lt-sick", "2025-06-16", "2025-06-16", 480);
  exec("CREATE TRIGGER refuse_decision_audit BEFORE INSERT ON audit_logs WHEN NEW.action IN "
       "('LEAVE_APPROVED','LEAVE_CANCELLED','LEAVE_REJECTED') BEGIN SELECT RAISE(ABORT, 'refused'); END");

  EXPECT_EQ(decide("approve_leave_request", request), err("Unable to record audit event."));
  EXPECT_EQ(status_of(request), "APPROVED");
  EXPECT_EQ(day_summary("2025-06-16"), "ON_LEAVE|480|0");

  EXPECT_EQ(decide("cancel_leave_request", request), err("Unable to record audit event."));
  EXPECT_EQ(status_of(request), "CANCELLED");
  EXPECT_EQ(day_summary("2025-06-16"), "ABSENT|480|480");

  const std::string other = add_request("lt-sick", "2025-06-18", "2025-06-18", 480);
  EXPECT_EQ(decide("reject_leave_request", other), err("Unable to record audit event."));
  EXPECT_EQ(status_of(other), "REJECTED");
}

TEST_F(LeaveDecisions, TwoDecisionsOfOneSecondListInTheOrderTheyWereMade) {
  // Times have whole seconds: an approval and a cancellation of the same second tie on them, and
  // their random ids must not decide. Here the cancellation's id sorts first.
  const std::string request = add_request("lt-sick", "2025-06-16", "2025-06-16", 480);
  EXPECT_EQ(decide("approve_leave_request", request), ok());
  EXPECT_EQ(decide("cancel_leave_request", request), ok());
  exec("UPDATE leave_request_history SET created_at='2025-06-16 09:00:00', id=CASE new_status WHEN 'CANCELLED' "
       "THEN '00000000-cancel' ELSE 'ffffffff-approve' END WHERE leave_request_id='" + request + "'");
  const Json detail = value(admin_, "get_leave_request", {{"requestId", request}});
  std::vector<std::string> order;
  for (const Json& change : detail["history"]) {
    order.push_back(change["oldStatus"].get<std::string>() + ">" + change["newStatus"].get<std::string>());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"PENDING>APPROVED", "APPROVED>CANCELLED"}));
}

TEST_F(LeaveDecisions, ARequestOfMoreThanOneYearIsNotApproved) {
  // Stored directly: filing refuses such a request too.
  const std::string longer = add_request("lt-sick", "2024-01-01", "2025-01-01", 480);      // 367 days
  const std::string year = add_request("lt-sick", "2024-01-01", "2024-12-31", 480);        // 366 days
  const std::string endless = add_request("lt-sick", "2024-01-01", "9999-12-31", 480);
  const std::string loose = add_request("lt-sick", "2024-01-01", "2024-2-01", 480);        // no walk end
  for (const std::string& refused : {longer, endless, loose}) {
    EXPECT_EQ(decide("approve_leave_request", refused), err("LEAVE_INVALID_DATE_RANGE")) << refused;
    EXPECT_EQ(status_of(refused), "PENDING") << refused;
  }
  EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_daily_summaries"), "0");

  EXPECT_EQ(decide("approve_leave_request", year), ok());
  // 2024 has 366 days, 52 of them Sundays (the seeded schedule's only rest day).
  EXPECT_EQ(rows("SELECT status||'='||COUNT(*) FROM attendance_daily_summaries WHERE employee_id='" + employee_ +
                 "' GROUP BY status ORDER BY status"),
            (std::vector<std::string>{"ON_LEAVE=314", "REST_DAY=52"}));
}

// A failure of the connection while a decision's days are recomputed (a full disk, an I/O error,
// memory exhausted) undoes the whole decision: no status, history, summary or audit row of it stays.
// A failure that is only one day's (a refused row) leaves that day and goes on.
TEST_F(LeaveDecisions, AConnectionFailureInTheDaysUndoesTheWholeDecision) {
  const test_support::ScopedFailFunction failing;
  struct Case {
    std::string name;
    std::string fault;  // the trigger's body for the summary of 2025-06-18
    bool undone;
  };
  const std::vector<Case> cases = {
      {"disk full", "SELECT test_fail(13)", true},
      {"I/O error", "SELECT test_fail(10)", true},
      {"out of memory", "SELECT test_fail(7)", true},
      {"the row refused", "SELECT RAISE(ABORT, 'refused')", false},
  };
  for (const Case& c : cases) {
    const std::string employee = add_employee("9" + std::to_string(&c - cases.data()), "Sara", c.name);
    // Monday to Friday; the Wednesday fails.
    const std::string approved = add_request("lt-sick", "2025-06-16", "2025-06-20", 2400, "PENDING", employee);
    const auto days = [&](const std::string& status) {
      return one("SELECT COUNT(*) FROM attendance_daily_summaries WHERE employee_id='" + employee + "' AND status='" +
                 status + "'");
    };
    const auto trail = [&](const std::string& request) {
      return one("SELECT (SELECT COUNT(*) FROM leave_request_history WHERE leave_request_id='" + request +
                 "')||'/'||(SELECT COUNT(*) FROM audit_logs WHERE entity_id='" + request + "')");
    };
    const auto arm = [&] {
      exec("CREATE TRIGGER fail_a_day BEFORE INSERT ON attendance_daily_summaries WHEN NEW.date_key='2025-06-18' "
           "BEGIN " + c.fault + "; END");
    };

    arm();
    const Json approval = decide("approve_leave_request", approved);
    if (c.undone) {
      EXPECT_EQ(approval, err("LEAVE_TRANSACTION_FAILED")) << c.name;
      EXPECT_EQ(status_of(approved), "PENDING") << c.name;
      EXPECT_EQ(one("SELECT COUNT(*) FROM attendance_daily_summaries WHERE employee_id='" + employee + "'"), "0")
          << c.name;
      EXPECT_EQ(trail(approved), "0/0") << c.name;
    } else {
      EXPECT_EQ(approval, ok()) << c.name;
      EXPECT_EQ(days("ON_LEAVE"), "4") << c.name;
      EXPECT_EQ(trail(approved), "1/1") << c.name;
    }

    // The cancellation of a request whose days are all ON_LEAVE; the Tuesday fails.
    exec("DROP TRIGGER fail_a_day");
    const std::string cancelled = add_request("lt-sick", "2025-06-23", "2025-06-27", 2400, "PENDING", employee);
    ASSERT_EQ(decide("approve_leave_request", cancelled), ok()) << c.name;
    exec("CREATE TRIGGER fail_a_day BEFORE INSERT ON attendance_daily_summaries WHEN NEW.date_key='2025-06-24' "
         "BEGIN " + c.fault + "; END");
    const std::string before = days("ON_LEAVE");
    const Json cancellation = decide("cancel_leave_request", cancelled);
    if (c.undone) {
      EXPECT_EQ(cancellation, err("LEAVE_TRANSACTION_FAILED")) << c.name;
      EXPECT_EQ(status_of(cancelled), "APPROVED") << c.name;
      EXPECT_EQ(days("ON_LEAVE"), before) << c.name;
      EXPECT_EQ(trail(cancelled), "1/1") << c.name;
    } else {
      EXPECT_EQ(cancellation, ok()) << c.name;
      EXPECT_EQ(status_of(cancelled), "CANCELLED") << c.name;
      EXPECT_EQ(std::stoi(days("ON_LEAVE")), std::stoi(before) - 4) << c.name;  // the Tuesday stays as it was
      EXPECT_EQ(trail(cancelled), "2/2") << c.name;
    }
    exec("DROP TRIGGER fail_a_day");
  }
}

// The engine's read of the day's approved leave fails as a full disk, an I/O error or exhausted
// memory would: the engine has rolled the decision's transaction back by itself, and no summary may
// be written after it (it would commit on its own). The decision is answered as failed and nothing
// of it stays.
TEST_F(LeaveDecisions, AFailedLeaveReadOfADayUndoesTheWholeDecision) {
  const test_support::ScopedFailFunction failing;
  // From the moment the decision has written the request's new status, every read of leave_types
  // on the command's connections fails with `code`. (A TEMP view hides the table; with a LIMIT it is
  // read whole before the query's own rows, so the engine's read fails whatever it finds.)
  const auto leave_read_fails = [](const std::string& request, const std::string& status, int code) {
    return std::make_unique<test_support::ScopedConnectionSql>(
        "CREATE TEMP VIEW leave_types AS SELECT * FROM main.leave_types WHERE CASE WHEN (SELECT status FROM "
        "main.leave_requests WHERE id='" + request + "')<>'" + status + "' THEN test_fail(" + std::to_string(code) +
        ") END IS NULL LIMIT -1");
  };
  for (const int code : {13, 10, 7}) {
    SCOPED_TRACE(code);
    const std::string employee = add_employee("8" + std::to_string(code), "Sara", "Lecture");
    // Monday to Wednesday.
    const std::string request = add_request("lt-sick", "2025-06-16", "2025-06-18", 1440, "PENDING", employee);
    const auto stored = [&] {
      return one("SELECT (SELECT status FROM leave_requests WHERE id='" + request + "')||'/'||"
                 "coalesce((SELECT group_concat(date_key||'='||status||'='||absence_minutes) FROM (SELECT * FROM "
                 "attendance_daily_summaries WHERE employee_id='" + employee + "' ORDER BY date_key)),'-')||'/'||"
                 "(SELECT COUNT(*) FROM leave_request_history WHERE leave_request_id='" + request + "')||'/'||"
                 "(SELECT COUNT(*) FROM audit_logs WHERE entity_id='" + request + "')");
    };
    {
      const auto fault = leave_read_fails(request, "PENDING", code);
      EXPECT_EQ(decide("approve_leave_request", request), err("LEAVE_TRANSACTION_FAILED"));
    }
    EXPECT_EQ(stored(), "PENDING/-/0/0");

    ASSERT_EQ(decide("approve_leave_request", request), ok());
    const std::string approved = stored();
    EXPECT_EQ(approved, "APPROVED/2025-06-16=ON_LEAVE=0,2025-06-17=ON_LEAVE=0,2025-06-18=ON_LEAVE=0/1/1");
    {
      const auto fault = leave_read_fails(request, "APPROVED", code);
      EXPECT_EQ(decide("cancel_leave_request", request), err("LEAVE_TRANSACTION_FAILED"));
    }
    EXPECT_EQ(stored(), approved);
  }
}

// A disk read that fails (EIO) at any point of a decision, one point at a time: a decision answered
// as failed leaves every summary, request, history and audit row as it was; one answered as done is
// whole. The regular run tries a sample of the points, the slow tier every one.
TEST_F(LeaveDecisions, EachFailingReadOfADecisionLeavesItWholeOrUntouched) {
  constexpr std::uint64_t kStride = 9;
  // Every summary, request, history and audit row, in counts by kind.
  const auto footprint = [&] {
    return one("SELECT coalesce((SELECT group_concat(n) FROM (SELECT status||'='||COUNT(*) AS n FROM "
               "attendance_daily_summaries GROUP BY status ORDER BY status)),'-')||'/'||(SELECT group_concat(n) FROM (SELECT status||'='||COUNT(*) AS n "
               "FROM leave_requests GROUP BY status ORDER BY status))||'/'||(SELECT COUNT(*) FROM "
               "leave_request_history)||'/'||(SELECT COUNT(*) FROM audit_logs)");
  };
  // One employee's request of Monday to Friday (no summaries yet), or already approved.
  int next = 0;
  const auto new_request = [&](bool approved) {
    const std::string employee = add_employee("7" + std::to_string(++next), "Sara", "Disque");
    const std::string request = add_request("lt-sick", "2025-06-16", "2025-06-20", 2400, "PENDING", employee);
    if (approved) {
      EXPECT_EQ(decide("approve_leave_request", request), ok());
    }
    return std::pair{employee, request};
  };
  const auto days = [&](const std::string& employee) {
    return one("SELECT COUNT(*)||'/'||group_concat(DISTINCT status) FROM attendance_daily_summaries WHERE "
               "employee_id='" + employee + "'");
  };
  const auto trail = [&](const std::string& request) {
    return one("SELECT status||'/'||(SELECT COUNT(*) FROM leave_request_history WHERE leave_request_id=r.id)||'/'||"
               "(SELECT COUNT(*) FROM audit_logs WHERE entity_id=r.id) FROM leave_requests r WHERE id='" + request +
               "'");
  };

  test_support::ScopedDiskFaults disk;
  struct Decision {
    const char* command;
    bool starts_approved;
    std::string done_days, done_trail;
  };
  const std::vector<Decision> decisions = {{"approve_leave_request", false, "5/ON_LEAVE", "APPROVED/1/1"},
                                           {"cancel_leave_request", true, "5/ABSENT", "CANCELLED/2/2"}};
  for (const Decision& decision : decisions) {
    std::uint64_t errors = 0;
    const std::uint64_t points = test_support::sweep_failing_reads(kStride, [&](std::uint64_t read) {
      const auto [employee, request] = new_request(decision.starts_approved);
      const std::string before = footprint();
      disk.fail_read_at(read);
      const Json answer = decide(decision.command, request);
      const bool came = disk.read_failed();
      disk.fail_read_at(0);
      SCOPED_TRACE(std::string(decision.command) + ", read " + std::to_string(read) + ": " + answer.dump());
      if (answer.contains("err")) {
        ++errors;
        EXPECT_EQ(footprint(), before);
      } else {
        EXPECT_EQ(days(employee), decision.done_days);
        EXPECT_EQ(trail(request), decision.done_trail);
      }
      return came;
    });
    std::cout << "[ reads    ] " << decision.command << ": " << points << " reads failed one at a time, " << errors
              << " answered as failed" << std::endl;
    EXPECT_GE(points, 5u) << decision.command;
  }
}

TEST_F(LeaveDecisions, DecisionsNeedTheApprovalPermission) {
  const SignedInUser reader = harness_.sign_in({"leave.read", "leave.create"}, "Lecteur");
  const std::string request = add_request("lt-sick", "2025-06-16", "2025-06-16", 480);
  for (const char* command : {"approve_leave_request", "reject_leave_request", "cancel_leave_request"}) {
    EXPECT_EQ(call(reader, command, {{"requestId", request}}), err("Accès non autorisé.")) << command;
  }
  EXPECT_EQ(status_of(request), "PENDING");
  EXPECT_EQ(one("SELECT COUNT(*) FROM audit_logs WHERE module='leave'"), "0");
}

}  // namespace
}  // namespace tavrel
