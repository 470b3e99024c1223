// A restore cut short anywhere ends, after the next start, with the previous dataset or the
// restored one whole and no prepared copy left behind: killed (SIGKILL) at every fallible file
// operation and at random instants through the test driver, and failed with an I/O error at every
// such operation in-process, its answer matching what it left on disk. The CI run tries a few
// points; the slow tier (TAVREL_SLOW_TESTS=1, scripts/backup-slow-tests.sh) tries them all.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "backup/restore_journal.hpp"
#include "backup/restore_recovery.hpp"
#include "backup_restore_support.hpp"
#include "database/sqlite.hpp"
#include "platform/file_system.hpp"
#include "support/backup_archives.hpp"
#include "support/ipc_driver.hpp"
#include "support/slow_tier.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::backup {
namespace {

namespace fs = std::filesystem;
using test_support::BackupRestoreBench;
using test_support::IpcDriver;
using test_support::TempDir;

using test_support::slow_tier;

// The live data's own markers, which the archive does not hold: a department row, an "assets" file
// and a "reports" file. After any interrupted restore all three are there (the previous data) or
// none is (the restored data).
struct Sides {
  bool department = false;
  bool asset = false;
  bool report = false;
  bool whole_previous() const { return department && asset && report; }
  bool whole_restored() const { return !department && !asset && !report; }
};

Sides sides_of(const fs::path& data) {
  Sides sides;
  database::Connection connection =
      database::Connection::open((data / "tavrel-orvanta.db").string(), SQLITE_OPEN_READONLY);
  auto rows = connection.prepare("SELECT count(*) FROM departments WHERE name='B side'");
  rows.step();
  sides.department = rows.get_int64(0) > 0;
  sides.asset = fs::exists(data / "assets" / "b.png");
  sides.report = fs::exists(data / "reports" / "b.csv");
  return sides;
}

std::string describe(const Sides& sides) {
  return std::string("department ") + (sides.department ? "B" : "A") + ", asset " + (sides.asset ? "B" : "A") +
         ", report " + (sides.report ? "B" : "A");
}

void add_side_b(const fs::path& data, database::Connection& connection) {
  connection.exec("INSERT INTO departments(id, name) VALUES ('dep-b', 'B side')");
  test_support::write_bytes(data / "assets" / "b.png", "B asset");
  test_support::write_bytes(data / "reports" / "b.csv", "B report");
}

// ---- through the test driver -----------------------------------------------------------------

constexpr const char* kPassword = "Motdepasse-2025";

using test_support::ok_of;

// An installation set up through the driver with the archive's data ("A side", a logo, a report
// export), backed up into out/a.tavrel-backup, then moved on to the live data ("B side").
struct Installation {
  TempDir root;
  std::string user_id;
  std::string session_id;

  fs::path data() const { return root / "data" / "com.tavrel.orvanta"; }
  fs::path archive(const fs::path& base) const { return base / "out" / "a.tavrel-backup"; }
};

void answer_dialog(IpcDriver& driver, const fs::path& path) {
  driver.send_line(Json{{"id", "dialog"}, {"dialog", Json::array({path.string()})}}.dump());
  ok_of(driver.wait_for("dialog"));
}

void build_installation(Installation& installation) {
  IpcDriver driver(installation.root.path(), {}, test_support::testing_driver_path());
  const auto signed_in = test_support::set_up_and_sign_in(driver, kPassword);
  installation.user_id = signed_in.user_id;
  installation.session_id = signed_in.session_id;
  const fs::path data = installation.data();
  {
    database::Connection connection =
        database::Connection::open((data / "tavrel-orvanta.db").string(), SQLITE_OPEN_READWRITE);
    connection.exec("PRAGMA busy_timeout=5000;");
    connection.exec("INSERT INTO departments(id, name) VALUES ('dep-a', 'A side')");
    test_support::write_bytes(data / "assets" / "logo-a.png", "A logo");
    connection.prepare("UPDATE companies SET logo_path=?1").bind(1, (data / "assets" / "logo-a.png").string()).run();
    const std::string report = "A report";
    test_support::write_bytes(data / "reports" / "a.csv", report);
    connection
        .prepare("INSERT INTO report_exports(id, actor_id, report_code, filename, format, checksum, row_count, "
                 "byte_count) VALUES ('x-a', ?1, 'employees', 'a.csv', 'csv', ?2, 1, ?3)")
        .bind(1, installation.user_id)
        .bind(2, test_support::sha256_hex(report))
        .bind(3, static_cast<std::int64_t>(report.size()))
        .run();
  }
  fs::create_directories(installation.root / "out");
  answer_dialog(driver, installation.archive(installation.root.path()));
  ok_of(driver.call("create_backup", Json{{"userId", installation.user_id}}));
  {
    database::Connection connection =
        database::Connection::open((data / "tavrel-orvanta.db").string(), SQLITE_OPEN_READWRITE);
    connection.exec("PRAGMA busy_timeout=5000;");
    add_side_b(data, connection);
  }
  if (driver.finish() != 0) throw std::runtime_error("driver: " + driver.stderr_text());
}

// One restore of the installation copied to `base`, armed to crash at `crash_at` (0: never) or
// killed from outside after `kill_after`. Whether it finished (answered) before it ended.
struct RestoreRun {
  bool answered = false;
  int exit_status = -1;
  std::chrono::milliseconds took{0};
};

RestoreRun run_restore_once(const Installation& installation, const fs::path& base, std::uint64_t crash_at,
                            std::optional<std::chrono::milliseconds> kill_after) {
  const fs::path data = base / "data" / "com.tavrel.orvanta";
  IpcDriver driver(base, {{"TAVREL_TEST_SESSION_ID", installation.session_id}}, test_support::testing_driver_path());
  answer_dialog(driver, installation.archive(base));
  const Json inspection = ok_of(driver.call("inspect_backup", Json{{"userId", installation.user_id}}));
  ok_of(driver.call("test_arm_crash", Json{{"userId", installation.user_id}, {"at", crash_at}}));
  const auto start = std::chrono::steady_clock::now();
  const auto id = driver.send("restore_backup", Json{{"userId", installation.user_id}, {"token", inspection["token"]}});
  RestoreRun run;
  if (kill_after) {
    std::this_thread::sleep_for(*kill_after);
    ::kill(driver.pid(), SIGKILL);
  }
  auto answer = driver.next_answer(std::chrono::seconds(120));
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (answer) {
    if ((*answer)["id"] != id || !answer->contains("ok")) throw std::runtime_error("restore: " + answer->dump());
    run.answered = true;
    ::kill(driver.pid(), SIGKILL);  // the restart is not what is tested here
  }
  run.exit_status = driver.finish();
  return run;
}

// The operation folders of "backup-recovery".
std::vector<fs::path> operation_folders(const fs::path& data) {
  std::vector<fs::path> folders;
  if (!fs::is_directory(data / kRecoveryFolderName)) return folders;
  for (const auto& entry : fs::directory_iterator(data / kRecoveryFolderName)) folders.push_back(entry.path());
  return folders;
}

// Whether a killed restore left a prepared copy that no journal names: "new" or "prepared.json" in
// an operation folder, and no journal in the data directory.
bool left_unjournaled_copy(const fs::path& base) {
  const fs::path data = base / "data" / "com.tavrel.orvanta";
  if (fs::exists(data / kRestoreJournalName)) return false;
  for (const auto& operation : operation_folders(data)) {
    if (fs::exists(operation / kNewFolderName) || fs::exists(operation / kPreparedJournalName)) return true;
  }
  return false;
}

// The next start on the same folders: the recovery runs, then the driver ends at once. One side is
// whole, and no prepared copy of a restore is left behind.
void restart_and_check(const fs::path& base, const std::string& label) {
  auto started = test_support::run_ipc_driver(base, "");
  ASSERT_EQ(started.exit_status, 0) << label << ": " << started.stderr_text;
  const fs::path data = base / "data" / "com.tavrel.orvanta";
  EXPECT_FALSE(fs::exists(data / kRestoreJournalName)) << label;
  const Sides sides = sides_of(data);
  EXPECT_TRUE(sides.whole_previous() || sides.whole_restored()) << label << ": " << describe(sides);
  for (const auto& operation : operation_folders(data)) {
    EXPECT_FALSE(fs::exists(operation / kNewFolderName)) << label << ": " << operation;
    EXPECT_FALSE(fs::exists(operation / kPreparedJournalName)) << label << ": " << operation;
  }
}

// After a crash and its recovery a backup and a restore still work (the restored data holds no
// session, so the administrator signs in again).
void backup_and_restore_again(const fs::path& base) {
  IpcDriver driver(base, {}, test_support::testing_driver_path());
  const Json login =
      ok_of(driver.call("login", Json{{"username", "admin"}, {"password", kPassword}, {"rememberMe", false}}));
  const Json user{{"userId", login["user"]["id"]}};
  const fs::path again = base / "out" / "again.tavrel-backup";
  answer_dialog(driver, again);
  ok_of(driver.call("create_backup", user));
  answer_dialog(driver, again);
  const Json inspection = ok_of(driver.call("inspect_backup", user));
  ok_of(driver.call("restore_backup", Json{{"userId", login["user"]["id"]}, {"token", inspection["token"]}}));
  ::kill(driver.pid(), SIGKILL);
  driver.finish();
}

void copy_installation(const Installation& installation, const fs::path& base) {
  fs::copy(installation.root.path(), base, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // The live logo path is absolute: it follows the copy.
  const fs::path data = base / "data" / "com.tavrel.orvanta";
  database::Connection connection =
      database::Connection::open((data / "tavrel-orvanta.db").string(), SQLITE_OPEN_READWRITE);
  connection.prepare("UPDATE companies SET logo_path=?1").bind(1, (data / "assets" / "logo-a.png").string()).run();
}

class RestoreCrashes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    installation_ = new Installation();
    build_installation(*installation_);
  }
  static void TearDownTestSuite() {
    delete installation_;
    installation_ = nullptr;
  }
  static Installation* installation_;
};
Installation* RestoreCrashes::installation_ = nullptr;

TEST_F(RestoreCrashes, KilledAtAFileOperationEndsWithOneSideWhole) {
  std::vector<std::uint64_t> points = {1, 8, 30, 60, 90, 120};
  const bool full = slow_tier();
  std::uint64_t killed = 0;
  std::uint64_t consistent = 0;
  std::uint64_t unjournaled = 0;
  for (std::uint64_t i = 0; full || i < points.size(); ++i) {
    const std::uint64_t at = full ? i + 1 : points[i];
    TempDir base;
    const fs::path root = base / "copy";
    copy_installation(*installation_, root);
    const RestoreRun run = run_restore_once(*installation_, root, at, std::nullopt);
    const std::string label = "crash at operation " + std::to_string(at);
    if (!run.answered) {
      EXPECT_EQ(run.exit_status, 128 + SIGKILL) << label;
      ++killed;
    }
    if (left_unjournaled_copy(root)) ++unjournaled;
    restart_and_check(root, label);
    if (!HasFailure()) ++consistent;
    if (run.answered) {
      // Past the last operation the restore completes: the restored data, whole.
      EXPECT_TRUE(sides_of(root / "data" / "com.tavrel.orvanta").whole_restored()) << label;
      if (full) {
        std::cout << "kill points: " << killed << " killed restores, " << consistent << "/" << at
                  << " consistent after restart; the restore itself took " << run.took.count() << " ms\n";
        // Some points fall after the prepared copy is built and before its journal is moved in: the
        // start after them removed that copy (restart_and_check).
        std::cout << "kill points leaving a prepared copy without a journal: " << unjournaled << "\n";
        EXPECT_GT(unjournaled, 0u);
        // Afterwards a backup and a restore still work on these folders.
        EXPECT_NO_THROW(backup_and_restore_again(root));
        break;
      }
    }
    if (!full && i + 1 == points.size()) {
      EXPECT_NO_THROW(backup_and_restore_again(root));
    }
    if (HasFailure()) break;
  }
}

TEST_F(RestoreCrashes, KilledFromOutsideAtRandomInstantsEndsWithOneSideWhole) {
  TempDir probe;
  copy_installation(*installation_, probe / "copy");
  const RestoreRun timed = run_restore_once(*installation_, probe / "copy", 0, std::nullopt);
  ASSERT_TRUE(timed.answered);
  const int kills = slow_tier() ? 50 : 3;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> instant(0, std::max<long>(1, timed.took.count()));
  int consistent = 0;
  for (int i = 0; i < kills; ++i) {
    TempDir base;
    const fs::path root = base / "copy";
    copy_installation(*installation_, root);
    const auto after = std::chrono::milliseconds(instant(random));
    run_restore_once(*installation_, root, 0, after);
    restart_and_check(root, "outside kill after " + std::to_string(after.count()) + " ms");
    if (HasFailure()) break;
    ++consistent;
  }
  if (slow_tier()) std::cout << "outside kills: " << consistent << "/" << kills << " consistent\n";
}

TEST(RestoreThroughDriver, TheRestartReexecutesTheSameProcessOntoTheRestoredData) {
  Installation installation;
  build_installation(installation);
  IpcDriver driver(installation.root.path(), {{"TAVREL_TEST_SESSION_ID", installation.session_id}},
                   test_support::testing_driver_path());
  const pid_t pid = driver.pid();
  answer_dialog(driver, installation.archive(installation.root.path()));
  const Json inspection = ok_of(driver.call("inspect_backup", Json{{"userId", installation.user_id}}));
  const Json restored = ok_of(
      driver.call("restore_backup", Json{{"userId", installation.user_id}, {"token", inspection["token"]}}));
  EXPECT_EQ(restored["restartRequired"], true);
  EXPECT_EQ(driver.call("get_backup_history", Json{{"userId", installation.user_id}})["err"].dump(),
            R"({"code":"BACKUP_BUSY"})");
  driver.send("restart_after_restore", Json::object());
  // The same process, re-executed: nobody is signed in (the restored data holds no session).
  EXPECT_EQ(driver.call("get_backup_history", Json{{"userId", installation.user_id}})["err"].dump(),
            R"({"code":"FORBIDDEN"})");
  EXPECT_EQ(driver.pid(), pid);
  ok_of(driver.call("login", Json{{"username", "admin"}, {"password", kPassword}, {"rememberMe", false}}));
  const Json history = ok_of(driver.call("get_backup_history", Json{{"userId", installation.user_id}}));
  EXPECT_EQ(history[0]["action"], "RESTORE_COMPLETED");
  EXPECT_EQ(history[0]["operationId"], restored["operationId"]);
  const fs::path data = installation.data();
  EXPECT_TRUE(sides_of(data).whole_restored()) << describe(sides_of(data));
  {
    database::Connection connection =
        database::Connection::open((data / "tavrel-orvanta.db").string(), SQLITE_OPEN_READONLY);
    auto logo = connection.prepare("SELECT logo_path FROM companies");
    ASSERT_TRUE(logo.step());
    EXPECT_EQ(logo.get_text(0), (data / "assets" / "logo-a.png").string());
  }
  EXPECT_EQ(driver.finish(), 0) << driver.stderr_text();
}

TEST(BackupThroughDriver, CommandsDuringABackupAreServedWholeOrRefused) {
  Installation installation;
  build_installation(installation);
  const fs::path data = installation.data();
  {
    // Enough data for the backup to take a while.
    database::Connection connection =
        database::Connection::open((data / "tavrel-orvanta.db").string(), SQLITE_OPEN_READWRITE);
    connection.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1500) "
        "INSERT INTO audit_logs(id, action, entity, module, description) "
        "SELECT 'bulk-' || i, 'BULK', 'x', 'bulk', hex(randomblob(16384)) FROM n");
  }
  IpcDriver driver(installation.root.path(), {{"TAVREL_TEST_SESSION_ID", installation.session_id}},
                   test_support::testing_driver_path());
  const fs::path archive = installation.root / "out" / "during.tavrel-backup";
  const Json user{{"userId", installation.user_id}};
  std::vector<std::pair<std::int64_t, std::string>> writes;
  std::vector<std::int64_t> reads;
  std::int64_t second = 0;
  std::map<std::int64_t, Json> answers;
  Json manifest;
  // A command still running when the backup takes maintenance makes it answer BUSY: the stream
  // starts once the backup holds maintenance (a read answered BACKUP_BUSY), and a backup that met
  // one of those reads is tried again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    answer_dialog(driver, archive);
    const auto backup = driver.send("create_backup", user);
    for (int poll = 0; poll < 500; ++poll) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const Json probe = driver.call("get_backup_history", user);
      if (probe.contains("err") && probe["err"].dump() == R"({"code":"BACKUP_BUSY"})") break;
    }
    for (int i = 0; i < 40; ++i) {
      const std::string name = "Pendant " + std::to_string(attempt) + "-" + std::to_string(i);
      writes.emplace_back(driver.send("create_department", Json{{"userId", installation.user_id},
                                                                {"input", {{"name", name}, {"description", nullptr}}}}),
                          name);
      reads.push_back(driver.send("get_backup_history", user));
      if (i == 3) second = driver.send("create_backup", user);
    }
    manifest = driver.wait_for(backup, std::chrono::seconds(300));
    if (manifest.contains("ok")) break;
    ASSERT_EQ(manifest["err"].dump(), R"({"code":"BUSY"})");
    // The next try starts once this one's commands are all answered (on a loaded machine they
    // may still be running, and would make the next backup answer BUSY too).
    for (const auto& [id, name] : writes) {
      if (!answers.contains(id)) answers[id] = driver.wait_for(id);
    }
    for (const auto id : reads) {
      if (!answers.contains(id)) answers[id] = driver.wait_for(id);
    }
    driver.wait_for(second);
  }
  ASSERT_TRUE(manifest.contains("ok")) << manifest.dump();
  const auto answer_to = [&](std::int64_t id) { return answers.contains(id) ? answers[id] : driver.wait_for(id); };
  int refused = 0;
  std::vector<std::string> kept;
  for (const auto& [id, name] : writes) {
    const Json answer = answer_to(id);
    if (answer.contains("ok")) {
      kept.push_back(name);
    } else {
      EXPECT_EQ(answer["err"].dump(), R"({"code":"BACKUP_BUSY"})");
      ++refused;
    }
  }
  for (const auto id : reads) {
    const Json answer = answer_to(id);
    EXPECT_TRUE(answer.contains("ok") || answer["err"].dump() == R"({"code":"BACKUP_BUSY"})") << answer.dump();
  }
  const Json refused_backup = driver.wait_for(second);
  EXPECT_TRUE(refused_backup.contains("err")) << refused_backup.dump();
  EXPECT_GT(refused, 0) << "no command arrived during the backup";
  // The archive verifies; the data holds exactly the writes that succeeded.
  answer_dialog(driver, archive);
  EXPECT_TRUE(driver.call("inspect_backup", user).contains("ok"));
  EXPECT_EQ(driver.finish(), 0) << driver.stderr_text();
  database::Connection connection =
      database::Connection::open((data / "tavrel-orvanta.db").string(), SQLITE_OPEN_READONLY);
  auto rows = connection.prepare("SELECT name FROM departments WHERE name LIKE 'Pendant %' ORDER BY rowid");
  std::vector<std::string> stored;
  while (rows.step()) stored.push_back(rows.get_text(0));
  EXPECT_EQ(stored, kept);
}

// ---- I/O faults in-process -----------------------------------------------------------------------

// The commit marker is written about twenty file operations before the end of a restore (the
// recovery follows it); over this many last operations, all inside the swap and the recovery, every
// fault counts, so the ones at or after the marker's write are exactly those that leave it behind.
constexpr std::uint64_t kLastOperations = 32;

// The restore of the sound dataset's archive over the live data ("B side") with an I/O error at
// file operation `at` (0: none). The archive is made by the bench, or copied from `archive`.
struct FaultedRestore {
  invoke::InvokeAnswer answer;
  std::string code;
  bool fault_hit = false;  // the planned operation was reached
  std::uint64_t operations = 0;
};

FaultedRestore restore_with_fault(BackupRestoreBench& bench, std::uint64_t at,
                                  const std::optional<fs::path>& archive = std::nullopt,
                                  bool only_attribute_reads = false) {
  bench.seed_dataset();
  if (archive) {
    fs::copy_file(*archive, bench.out() / "a.tavrel-backup");
  } else {
    bench.create("a.tavrel-backup");
  }
  {
    auto connection = bench.harness.connect();
    add_side_b(bench.data(), connection.connection);
  }
  const Json inspection = bench.inspect(bench.out() / "a.tavrel-backup");
  FaultedRestore run;
  {
    platform::ScopedFileFaults faults({at, 5, false, only_attribute_reads});
    run.answer = bench.restore(inspection["token"]);
    run.operations = platform::file_operations_since_armed();
  }
  run.code = test_support::code_of(run.answer);
  run.fault_hit = at != 0 && run.operations >= at;
  return run;
}

// The commit marker of the one operation folder, when there is such a file.
std::optional<std::string> commit_marker(const fs::path& data) {
  const fs::path root = data / kRecoveryFolderName;
  if (!fs::is_directory(root)) return std::nullopt;
  std::optional<std::string> marker;
  for (const auto& operation : fs::directory_iterator(root)) {
    if (fs::exists(operation.path() / kCommitMarkerName)) {
      marker = test_support::read_bytes(operation.path() / kCommitMarkerName);
    }
  }
  return marker;
}

// What the answer says and what the disk holds agree: a success has the restored data whole and a
// restart pending; RECOVERY leaves the rest to the next start; any other failure has the previous
// data whole, no journal, no restart pending and RESTORE_FAILED in the live history.
void expect_answer_matches_disk(BackupRestoreBench& bench, const FaultedRestore& run, const std::string& label) {
  const bool pending = bench.harness.context.database->maintenance->is_restart_pending();
  if (run.answer.ok) {
    EXPECT_TRUE(sides_of(bench.data()).whole_restored()) << label << ": " << describe(sides_of(bench.data()));
    // Every managed file of the archive is in place with its bytes: a success never leaves one out.
    TempDir scratch;
    for (const auto& [path, bytes] : test_support::sound_content(scratch.path()).files) {
      const fs::path file = bench.data() / path;
      ASSERT_TRUE(fs::is_regular_file(file)) << label << ": " << path << " missing after a restore answered ok";
      EXPECT_EQ(test_support::read_bytes(file), bytes) << label << ": " << path;
    }
    EXPECT_TRUE(pending) << label;
    EXPECT_FALSE(fs::exists(bench.data() / kRestoreJournalName)) << label;
    EXPECT_EQ(commit_marker(bench.data()), std::optional<std::string>("true")) << label;
    const auto rows = bench.audit_rows();
    ASSERT_FALSE(rows.empty()) << label;
    EXPECT_TRUE(rows.front().starts_with("RESTORE_COMPLETED|")) << label << ": " << rows.front();
    return;
  }
  if (run.code == "RECOVERY") {
    // The recovery is left to the next start.
    EXPECT_TRUE(pending) << label;
    ASSERT_TRUE(recover_restore(bench.data())) << label;
    const Sides sides = sides_of(bench.data());
    EXPECT_TRUE(sides.whole_previous() || sides.whole_restored()) << label << ": " << describe(sides);
    return;
  }
  EXPECT_TRUE(run.code == "STORAGE" || run.code == "INVALID" || run.code == "BUSY" || run.code == "LIMIT")
      << label << ": " << run.code;
  EXPECT_FALSE(pending) << label;
  EXPECT_FALSE(fs::exists(bench.data() / kRestoreJournalName)) << label;
  EXPECT_TRUE(sides_of(bench.data()).whole_previous()) << label << ": " << describe(sides_of(bench.data()));
  const auto rows = bench.audit_rows();
  ASSERT_FALSE(rows.empty()) << label;
  EXPECT_EQ(rows.front(), "RESTORE_FAILED|" + bench.keeper.user_id + "|-") << label;
}

TEST(RestoreFaults, AnIoFaultAtEachOperationAnswersAndAuditsAndKeepsOneSideWhole) {
  std::vector<std::uint64_t> points = {1, 10, 40, 80, 120};
  const bool full = slow_tier();
  for (std::uint64_t i = 0; full || i < points.size(); ++i) {
    const std::uint64_t at = full ? i + 1 : points[i];
    const std::string label = "fault at operation " + std::to_string(at);
    BackupRestoreBench bench;
    const FaultedRestore run = restore_with_fault(bench, at);
    if (run.code == "FORBIDDEN") {
      // The fault hit the session gate: the restore never started.
      EXPECT_TRUE(sides_of(bench.data()).whole_previous()) << label;
      continue;
    }
    expect_answer_matches_disk(bench, run, label);
    if (!run.fault_hit) {
      // Past the last operation: the restore ran whole.
      EXPECT_TRUE(run.answer.ok) << label << ": " << run.code;
      if (full) std::cout << "I/O faults: every one of " << at - 1 << " operations answered and kept one side\n";
      break;
    }
    if (HasFailure()) break;
  }
}

// An entry whose attributes cannot be read is never taken for a missing one: an I/O error at each
// such read in turn (the staged files, the live folders, the kept previous ones) gives either the
// whole restore or an error with the previous data whole, never a success with data left out.
TEST(RestoreFaults, AnEntryThatCannotBeReadIsNeverTakenForAMissingOne) {
  TempDir kept;
  const fs::path archive = kept / "a.tavrel-backup";
  for (std::uint64_t at = 1;; ++at) {
    const std::string label = "I/O error at attribute read " + std::to_string(at);
    BackupRestoreBench bench;
    const FaultedRestore run =
        restore_with_fault(bench, at, at == 1 ? std::nullopt : std::optional<fs::path>(archive), true);
    if (at == 1) fs::copy_file(bench.out() / "a.tavrel-backup", archive);
    if (run.code == "FORBIDDEN") {
      EXPECT_TRUE(sides_of(bench.data()).whole_previous()) << label;
      continue;
    }
    expect_answer_matches_disk(bench, run, label);
    if (!run.fault_hit) {
      EXPECT_TRUE(run.answer.ok) << label << ": " << run.code;
      EXPECT_GT(at, 3u) << "too few attribute reads in a restore";
      break;
    }
    if (HasFailure()) break;
  }
}

// The commit marker is written, then flushed with its folder. An I/O error on either flush leaves
// the bytes "true" in place: the recovery that follows finishes the restore, so the restore
// succeeded. An error on the write itself leaves no "true": the previous data comes back.
TEST(RestoreFaults, AFailedFlushOfTheWrittenCommitMarkerAnswersTheFinishedRestore) {
  TempDir kept;
  const fs::path archive = kept / "a.tavrel-backup";
  std::uint64_t total = 0;
  {
    BackupRestoreBench bench;
    const FaultedRestore run = restore_with_fault(bench, 0);
    ASSERT_TRUE(run.answer.ok) << run.code;
    total = run.operations;
    fs::copy_file(bench.out() / "a.tavrel-backup", archive);
  }
  // The marker's write is the first operation whose fault leaves a marker file: found by halving
  // over the last operations.
  const auto leaves_marker = [&](std::uint64_t at) {
    BackupRestoreBench bench;
    restore_with_fault(bench, at, archive);
    return commit_marker(bench.data()).has_value();
  };
  std::uint64_t before = total > kLastOperations ? total - kLastOperations : 1;
  std::uint64_t write = total;
  while (write - before > 1) {
    const std::uint64_t middle = before + (write - before) / 2;
    (leaves_marker(middle) ? write : before) = middle;
  }
  struct Case {
    const char* step;
    std::uint64_t at;
    std::string code;
    std::optional<std::string> marker;
  };
  const std::vector<Case> cases = {
      {"write of the marker", write, "STORAGE", ""},
      {"flush of the marker", write + 1, "ok", "true"},
      {"opening of its folder", write + 2, "ok", "true"},
      {"flush of its folder", write + 3, "ok", "true"},
  };
  for (const Case& c : cases) {
    BackupRestoreBench bench;
    const FaultedRestore run = restore_with_fault(bench, c.at, archive);
    const std::string label = std::string(c.step) + " (operation " + std::to_string(c.at) + " of " +
                              std::to_string(total) + ")";
    EXPECT_TRUE(run.fault_hit) << label;
    EXPECT_EQ(run.code, c.code) << label;
    EXPECT_EQ(commit_marker(bench.data()), c.marker) << label;
    expect_answer_matches_disk(bench, run, label);
  }
}

}  // namespace
}  // namespace tavrel::backup
