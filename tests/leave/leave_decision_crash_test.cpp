// A leave decision cut short anywhere is, after the next start, whole or absent: an approved
// request has every day ON_LEAVE (or a rest day) with its history and audit rows, or it is still
// pending with nothing of the approval stored; a cancellation likewise. The test driver is killed
// (SIGKILL) at every write of a database file and at random instants during the approval of a
// one-year request and the cancellation of another. The CI run tries a few kills; the slow tier
// (TAVREL_SLOW_TESTS=1, scripts/leave-slow-tests.sh) tries every write and 60 and 20 random instants.
// Each kill costs two starts of the driver, so the CI sample is three kills.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "database/sqlite.hpp"
#include "support/ipc_driver.hpp"
#include "support/slow_tier.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::leave {
namespace {

namespace fs = std::filesystem;
using test_support::IpcDriver;
using test_support::TempDir;

using test_support::slow_tier;

constexpr const char* kPassword = "Motdepasse-2025";
// The whole of 2024: 366 days, 52 of them Sundays, the seeded schedule's only rest day.
constexpr const char* kFirstDay = "2024-01-01";
constexpr const char* kLastDay = "2024-12-31";
constexpr int kLeaveDays = 314;
constexpr int kRestDays = 52;
constexpr std::chrono::seconds kAnswerTimeout{120};

using test_support::ok_of;

fs::path database_of(const fs::path& root) { return root / "data" / "com.tavrel.orvanta" / "tavrel-orvanta.db"; }

enum class Decision { Approval, Cancellation };

const char* command_of(Decision decision) {
  return decision == Decision::Approval ? "approve_leave_request" : "cancel_leave_request";
}
const char* name_of(Decision decision) { return decision == Decision::Approval ? "approval" : "cancellation"; }

// An installation set up through the driver: employee A with a pending one-year request of annual
// leave (enough entitlement), employee B with an approved one-year request of sick leave whose days
// are ON_LEAVE.
struct Installation {
  TempDir root;
  std::string user_id;
  std::string session_id;
  std::string pending_request;
  std::string approved_request;

  const std::string& request_of(Decision decision) const {
    return decision == Decision::Approval ? pending_request : approved_request;
  }
};

void build_installation(Installation& installation) {
  IpcDriver driver(installation.root.path(), {}, test_support::testing_driver_path());
  const auto signed_in = test_support::set_up_and_sign_in(driver, kPassword);
  installation.user_id = signed_in.user_id;
  installation.session_id = signed_in.session_id;
  {
    database::Connection connection =
        database::Connection::open(database_of(installation.root.path()).string(), SQLITE_OPEN_READWRITE);
    connection.exec("PRAGMA busy_timeout=5000;");
    connection.exec(
        "INSERT INTO employees (id, matricule, first_name, last_name, status) VALUES "
        "('emp-a','00001','Amal','Idrissi','active'), ('emp-b','00002','Karim','Alaoui','active');"
        "INSERT INTO leave_entitlements (id, employee_id, leave_type_id, period_year, entitled_minutes) VALUES "
        "('ent-a','emp-a','lt-annual',2024,1000000)");
  }
  const auto file = [&](const char* employee, const char* type) {
    return ok_of(driver.call("create_leave_request",
                             Json{{"userId", installation.user_id},
                                  {"input",
                                   {{"employeeId", employee},
                                    {"leaveTypeId", type},
                                    {"startDate", kFirstDay},
                                    {"endDate", kLastDay}}}}))
        .get<std::string>();
  };
  installation.pending_request = file("emp-a", "lt-annual");
  installation.approved_request = file("emp-b", "lt-sick");
  ok_of(driver.call("approve_leave_request",
                    Json{{"userId", installation.user_id}, {"requestId", installation.approved_request}}));
  if (driver.finish() != 0) throw std::runtime_error("driver: " + driver.stderr_text());
  // An empty write-ahead log in every copy, so that no decision meets an automatic checkpoint and
  // each run counts the same writes.
  database::Connection connection =
      database::Connection::open(database_of(installation.root.path()).string(), SQLITE_OPEN_READWRITE);
  connection.exec("PRAGMA wal_checkpoint(TRUNCATE);");
}

// One decision on the installation copied to `base`, with the driver armed to kill itself at the
// `crash_at`-th database file write (0: never) or killed from outside after `kill_after`.
struct DecisionRun {
  bool answered = false;
  int exit_status = -1;
  std::chrono::milliseconds took{0};
  std::uint64_t writes = 0;  // database file writes of an answered decision
};

DecisionRun run_decision(const Installation& installation, const fs::path& base, Decision decision,
                         std::uint64_t crash_at, std::optional<std::chrono::milliseconds> kill_after) {
  IpcDriver driver(base, {{"TAVREL_TEST_SESSION_ID", installation.session_id}}, test_support::testing_driver_path());
  ok_of(driver.call("test_arm_sqlite_crash", Json{{"userId", installation.user_id}, {"at", crash_at}}));
  const auto start = std::chrono::steady_clock::now();
  const auto id = driver.send(command_of(decision),
                              Json{{"userId", installation.user_id}, {"requestId", installation.request_of(decision)}});
  if (kill_after) {
    std::this_thread::sleep_for(*kill_after);
    ::kill(driver.pid(), SIGKILL);
  }
  DecisionRun run;
  auto answer = driver.next_answer(kAnswerTimeout);
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (answer) {
    if ((*answer)["id"] != id || !answer->contains("ok")) throw std::runtime_error("decision: " + answer->dump());
    run.answered = true;
    if (!kill_after) {
      // The count of the call that reads it includes that call's own writes (its session check):
      // a second call tells how many those are.
      const auto count = [&] {
        return ok_of(driver.call("test_sqlite_operations", Json{{"userId", installation.user_id}}))
            .get<std::uint64_t>();
      };
      const std::uint64_t first = count();
      const std::uint64_t second = count();
      run.writes = first - (second - first);
    }
  }
  run.exit_status = driver.finish();
  return run;
}

void copy_installation(const Installation& installation, const fs::path& base) {
  fs::copy(installation.root.path(), base, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// What the database holds of the decided request after a start.
struct Stored {
  std::string status;
  int on_leave = 0;
  int rest = 0;
  int absent = 0;
  int summaries = 0;
  int history = 0;
  int approved_audits = 0;
  int cancelled_audits = 0;

  std::string describe() const {
    return status + ", " + std::to_string(on_leave) + " ON_LEAVE, " + std::to_string(rest) + " REST_DAY, " +
           std::to_string(absent) + " ABSENT of " + std::to_string(summaries) + " summaries, " +
           std::to_string(history) + " history rows, audits " + std::to_string(approved_audits) + " approved " +
           std::to_string(cancelled_audits) + " cancelled";
  }
};

Stored stored_of(const fs::path& base, const std::string& request) {
  database::Connection connection = database::Connection::open(database_of(base).string(), SQLITE_OPEN_READONLY);
  const auto count = [&](const std::string& sql) {
    auto query = connection.prepare(sql);
    query.bind(1, request);
    return query.step() ? static_cast<int>(query.get_int64(0)) : -1;
  };
  const std::string days =
      "SELECT COUNT(*) FROM attendance_daily_summaries s JOIN leave_requests r ON r.employee_id=s.employee_id "
      "AND s.date_key BETWEEN r.start_date AND r.end_date WHERE r.id=?1";
  Stored stored;
  auto status = connection.prepare("SELECT status FROM leave_requests WHERE id=?1");
  status.bind(1, request);
  if (status.step()) stored.status = status.get_text(0);
  stored.on_leave = count(days + " AND s.status='ON_LEAVE'");
  stored.rest = count(days + " AND s.status='REST_DAY'");
  stored.absent = count(days + " AND s.status='ABSENT'");
  stored.summaries = count(days);
  stored.history = count("SELECT COUNT(*) FROM leave_request_history WHERE leave_request_id=?1");
  stored.approved_audits = count("SELECT COUNT(*) FROM audit_logs WHERE entity_id=?1 AND action='LEAVE_APPROVED'");
  stored.cancelled_audits = count("SELECT COUNT(*) FROM audit_logs WHERE entity_id=?1 AND action='LEAVE_CANCELLED'");
  return stored;
}

bool whole_or_absent(Decision decision, const Stored& s) {
  const bool all_on_leave = s.on_leave == kLeaveDays && s.rest == kRestDays;
  if (decision == Decision::Approval) {
    const bool approved = s.status == "APPROVED" && all_on_leave && s.history == 1 && s.approved_audits == 1;
    const bool pending = s.status == "PENDING" && s.summaries == 0 && s.history == 0 && s.approved_audits == 0;
    return approved || pending;
  }
  const bool kept = s.status == "APPROVED" && all_on_leave && s.history == 1 && s.cancelled_audits == 0;
  const bool cancelled = s.status == "CANCELLED" && s.on_leave == 0 && s.absent == kLeaveDays &&
                         s.rest == kRestDays && s.history == 2 && s.cancelled_audits == 1;
  return kept || cancelled;
}

// The next start on the same folders (the plain driver, which ends at once), then the check.
bool restart_and_check(const Installation& installation, const fs::path& base, Decision decision,
                       const std::string& label) {
  const auto started = test_support::run_ipc_driver(base, "");
  EXPECT_EQ(started.exit_status, 0) << label << ": " << started.stderr_text;
  const Stored stored = stored_of(base, installation.request_of(decision));
  const bool consistent = whole_or_absent(decision, stored);
  EXPECT_TRUE(consistent) << label << ": " << stored.describe();
  return consistent && started.exit_status == 0;
}

class LeaveDecisionCrashes : public ::testing::Test {
 protected:
  // The installation, and an uninterrupted run of each decision: its writes and its time.
  static void SetUpTestSuite() {
    installation_ = new Installation();
    build_installation(*installation_);
    for (const Decision decision : {Decision::Approval, Decision::Cancellation}) {
      TempDir base;
      copy_installation(*installation_, base / "copy");
      const DecisionRun run = run_decision(*installation_, base / "copy", decision, 0, std::nullopt);
      if (!run.answered) throw std::runtime_error(std::string("uninterrupted ") + name_of(decision));
      const Stored stored = stored_of(base / "copy", installation_->request_of(decision));
      if (stored.status != (decision == Decision::Approval ? "APPROVED" : "CANCELLED") ||
          !whole_or_absent(decision, stored)) {
        throw std::runtime_error(std::string("uninterrupted ") + name_of(decision) + ": " + stored.describe());
      }
      uninterrupted_[static_cast<int>(decision)] = run;

    }
  }
  static void TearDownTestSuite() {
    delete installation_;
    installation_ = nullptr;
  }

  static Installation* installation_;
  static DecisionRun uninterrupted_[2];
};
Installation* LeaveDecisionCrashes::installation_ = nullptr;
DecisionRun LeaveDecisionCrashes::uninterrupted_[2];

TEST_F(LeaveDecisionCrashes, KilledAtEachDatabaseWriteTheDecisionIsWholeOrAbsent) {
  const bool full = slow_tier();
  for (const Decision decision : {Decision::Approval, Decision::Cancellation}) {
    const std::uint64_t writes = uninterrupted_[static_cast<int>(decision)].writes;
    ASSERT_GT(writes, 0u) << name_of(decision);
    // The full loop goes on until a decision answers before its kill point.
    const std::uint64_t sample = std::max<std::uint64_t>(1, writes / 2);
    int killed = 0;
    int consistent = 0;
    for (std::uint64_t at = full ? 1 : sample; full || at == sample; ++at) {
      const std::string label = std::string(name_of(decision)) + " killed at database write " + std::to_string(at) +
                                " of " + std::to_string(writes);
      TempDir base;
      copy_installation(*installation_, base / "copy");
      const DecisionRun run = run_decision(*installation_, base / "copy", decision, at, std::nullopt);
      // A point past the decision's last write lets it answer (the count varies by a few writes
      // with the random ids' page splits): the decision is then whole.
      if (!run.answered) {
        EXPECT_EQ(run.exit_status, 128 + SIGKILL) << label;
        ++killed;
      }
      if (restart_and_check(*installation_, base / "copy", decision, label)) ++consistent;
      if (HasFailure() || run.answered) break;
    }
    if (full) {
      std::cout << name_of(decision) << ": killed at each of " << killed << " database writes, " << consistent
                << " runs whole or absent after the next start (" << writes << " writes counted)\n";
    }
  }
}

TEST_F(LeaveDecisionCrashes, KilledFromOutsideAtRandomInstantsTheDecisionIsWholeOrAbsent) {
  const bool full = slow_tier();
  std::mt19937 random(std::random_device{}());
  for (const Decision decision : {Decision::Approval, Decision::Cancellation}) {
    const int kills = decision == Decision::Approval ? (full ? 60 : 1) : (full ? 20 : 0);
    const auto took = uninterrupted_[static_cast<int>(decision)].took;
    std::uniform_int_distribution<long> instant(0, std::max<long>(1, took.count()));
    int consistent = 0;
    int decided = 0;
    for (int i = 0; i < kills; ++i) {
      const auto after = std::chrono::milliseconds(instant(random));
      const std::string label = std::string(name_of(decision)) + " killed after " + std::to_string(after.count()) +
                                " ms (uninterrupted: " + std::to_string(took.count()) + " ms)";
      TempDir base;
      copy_installation(*installation_, base / "copy");
      const DecisionRun run = run_decision(*installation_, base / "copy", decision, 0, after);
      if (run.answered) ++decided;
      if (restart_and_check(*installation_, base / "copy", decision, label)) ++consistent;
      if (HasFailure()) break;
    }
    if (full) {
      std::cout << name_of(decision) << ": " << consistent << "/" << kills
                << " random kills whole or absent after the next start (" << decided
                << " answered before the kill)\n";
    }
  }
}

}  // namespace
}  // namespace tavrel::leave
