// create_backup, inspect_backup and restore_backup through the invoke path: their gates, what
// they write and leave on disk, and how the inspection binds the restore.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <ctime>
#include <fstream>
#include <regex>

#include "backup/backup_creation.hpp"
#include "backup/manifest.hpp"
#include "backup/restore_journal.hpp"
#include "backup/staging.hpp"
#include "backup_restore_support.hpp"
#include "database/migrations.hpp"
#include "platform/clock.hpp"
#include "support/backup_archives.hpp"
#include "support/fixed_clock.hpp"
#include "support/seed.hpp"

namespace tavrel {
namespace {

using test_support::BackupRestoreBench;
using test_support::code_of;

// Drives the backup commands through BackupRestoreBench's invoke path and checks answers, audit
// rows and what stays on disk. folder_empty_or_missing treats an absent folder like an empty one,
// and restored_value reads one value from a database opened read-only. Tests follow the order the
// commands require: seed, create an archive, inspect it for a token, then restore with that token,
// checking each step's gates, refusals and clean-up. After a successful restore every command is
// refused until the database is reopened, which the last restore test does as a restarted process
// would.
bool folder_empty_or_missing(const std::filesystem::path& folder) {
  return !std::filesystem::exists(folder) || std::filesystem::is_empty(folder);
}

class BackupCommands : public ::testing::Test {
 protected:
  BackupRestoreBench bench;
};

// Each gate is checked for all four commands in turn: a caller that does not own the session, no
// session at all, a pending password change, and a missing permission.
TEST_F(BackupCommands, GatesRefuseWithoutSessionOwnUserOrPermission) {
  bench.seed_dataset();
  const auto archive = bench.out() / "a.tavrel-backup";
  bench.create("a.tavrel-backup");
  const std::vector<std::string> commands = {"create_backup", "inspect_backup", "restore_backup",
                                             "get_backup_history"};
  const Json token{{"token", "00000000-0000-4000-8000-000000000000"}};

  // A foreign user id, then nobody signed in: FORBIDDEN for all four.
  const auto other = bench.harness.sign_in({"backup.manage"});
  // The keeper's session is made current again, so calling with the other user's id is a caller
  // that does not own the session.
  bench.harness.set_session(bench.keeper.session_id);
  for (const auto& command : commands) {
    EXPECT_EQ(code_of(bench.call_as(other.user_id, command, std::nullopt, token)), "FORBIDDEN") << command;
  }
  bench.harness.set_session(std::nullopt);
  for (const auto& command : commands) {
    EXPECT_EQ(code_of(bench.call(command, std::nullopt, token)), "FORBIDDEN") << command;
  }
  // A pending password change: FORBIDDEN, not the password-change answer.
  bench.harness.set_session(bench.keeper.session_id);
  {
    auto connection = bench.harness.connect();
    // The connection is scoped to this block; a connection still held while a command runs is what
    // makes create_backup answer BUSY in a later test.
    test_support::seed_password_change(connection.connection, bench.keeper.user_id);
  }
  for (const auto& command : commands) {
    EXPECT_EQ(code_of(bench.call(command, std::nullopt, token)), "FORBIDDEN") << command;
  }
  // Without "backup.manage": three FORBIDDEN, and restore INVALID (nothing can be held).
  const auto clerk = bench.harness.sign_in({"employees.view"});
  // The real archive path is passed so each command reaches its permission gate with a usable
  // argument.
  for (const auto& command : commands) {
    EXPECT_EQ(code_of(bench.call_as(clerk.user_id, command, archive.string(), token)),
              command == "restore_backup" ? "INVALID" : "FORBIDDEN")
        << command;
  }
  // This clears whatever dialog answers are still queued, under the mutex the shell uses to guard
  // them.
  std::lock_guard<std::mutex> lock(bench.harness.shell.mutex);
  bench.harness.shell.dialog_answers.clear();
}

// After inspection, every permission of the keeper's role is deleted. The restore then answers
// FORBIDDEN, writes no audit row and leaves no restart pending.
TEST_F(BackupCommands, PermissionWithdrawnAfterInspectionIsForbiddenWithoutAuditRow) {
  bench.seed_dataset();
  bench.create("a.tavrel-backup");
  const Json inspection = bench.inspect(bench.out() / "a.tavrel-backup");
  {
    auto connection = bench.harness.connect();
    connection.connection.prepare("DELETE FROM role_permissions WHERE role_id=?1").bind(1, bench.keeper.role_id).run();
  }
  const auto before = bench.audit_rows();
  EXPECT_EQ(code_of(bench.restore(inspection["token"])), "FORBIDDEN");
  EXPECT_EQ(bench.audit_rows(), before);
  EXPECT_FALSE(bench.harness.context.database->maintenance->is_restart_pending());
}

// on_dialog opens a connection while the save dialog is shown, so an operation is counted between
// the gates and the write. create_backup answers BUSY, writes no file and adds no audit row.
TEST_F(BackupCommands, AnOperationCountedWhenTheDialogIsConfirmedMakesTheBackupBusy) {
  std::optional<database::DbConnection> held;
  bench.harness.shell.on_dialog = [&] { held.emplace(bench.harness.connect()); };
  EXPECT_EQ(code_of(bench.call("create_backup", (bench.out() / "b.tavrel-backup").string())), "BUSY");
  // The hook is cleared and the connection released before the checks, so that nothing further is
  // held open.
  bench.harness.shell.on_dialog = nullptr;
  held.reset();
  EXPECT_TRUE(folder_empty_or_missing(bench.out()));
  EXPECT_EQ(bench.audit_rows(), std::vector<std::string>{});
}

// With the program clock fixed, both the proposed name and created_at come from it rather than
// from system time; created_at keeps milliseconds and a +00:00 offset.
TEST_F(BackupCommands, ProposedNameAndCreationTimeFollowTheProgramsClock) {
  bench.seed_dataset();
  const test_support::FixedClock fixed(test_support::late_evening_instant());
  const platform::ScopedClock scoped(fixed);
  auto answer = bench.call("create_backup", (bench.out() / "b.tavrel-backup").string());
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  {
    std::lock_guard<std::mutex> lock(bench.harness.shell.mutex);
    ASSERT_EQ(bench.harness.shell.dialog_requests.size(), 1u);
    EXPECT_EQ(bench.harness.shell.dialog_requests[0].default_path, "Tavrel-20250610-233000.tavrel-backup");
  }
  EXPECT_EQ(answer.value["created_at"], "2025-06-10T23:30:00.250+00:00");
}

TEST_F(BackupCommands, CreateAnswersTheManifestWrittenFirstInTheArchive) {
  bench.seed_dataset();
  // A zone far from UTC shows that the proposed name is UTC.
  const char* zone = std::getenv("TZ");
  const std::string saved = zone != nullptr ? zone : "";
  ::setenv("TZ", "Pacific/Kiritimati", 1);
  ::tzset();
  // Formats the current second in UTC with gmtime_r, using the same pattern as the proposed name.
  const auto utc_name = [] {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "Tavrel-%Y%m%d-%H%M%S.tavrel-backup", &parts);
    return std::string(text, length);
  };
  // Taken before and after the call, these two names bracket it. Fixed-width digits make string
  // order match time order, so the range check can compare them as strings.
  const std::string before = utc_name();
  auto answer = bench.call("create_backup", (bench.out() / "b.tavrel-backup").string());
  const std::string after = utc_name();
  if (zone != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  ASSERT_TRUE(answer.ok) << answer.value.dump();

  {
    std::lock_guard<std::mutex> lock(bench.harness.shell.mutex);
    ASSERT_EQ(bench.harness.shell.dialog_requests.size(), 1u);
    const auto& request = bench.harness.shell.dialog_requests[0];
    // The dialog must be a Save dialog with exactly one filter, for the backup extension, and a
    // proposed file name.
    EXPECT_EQ(request.kind, invoke::FileDialogRequest::Kind::Save);
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Tavrel backup");
    EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"tavrel-backup"});
    ASSERT_TRUE(request.default_path);
    // The name carries the UTC second the dialog was asked for: on a loaded machine the call may
    // span several seconds, so any second from before the call to after it is right.
    EXPECT_TRUE(*request.default_path >= before && *request.default_path <= after) << *request.default_path;
  }

  const Json& manifest = answer.value;
  EXPECT_EQ(manifest["company"], "Société Atlas");
  // total_files counts the database as well as the managed files, as the writer test with no
  // seeded files shows.
  EXPECT_EQ(manifest["total_files"], 4);
  EXPECT_TRUE(backup::is_rfc3339_date_time(manifest["created_at"].get<std::string>()));
  EXPECT_TRUE(manifest["created_at"].get<std::string>().ends_with("+00:00"));
  // The first member is "manifest.json" holding that manifest in compact form.
  const std::string bytes = test_support::read_bytes(bench.out() / "b.tavrel-backup");
  // This reads the first local header directly: little-endian name length at 26, extra length at
  // 28, the name at 30, and the data after the extra field. The member is stored, so its data is
  // the JSON text itself.
  const std::size_t name_length = static_cast<unsigned char>(bytes[26]) | (static_cast<unsigned char>(bytes[27]) << 8);
  const std::size_t extra_length = static_cast<unsigned char>(bytes[28]) | (static_cast<unsigned char>(bytes[29]) << 8);
  EXPECT_EQ(bytes.substr(30, name_length), "manifest.json");
  // dump() with no indent gives the compact form, which must match the archive byte for byte, key
  // order included.
  const std::string compact = manifest.dump();
  EXPECT_EQ(bytes.substr(30 + name_length + extra_length, compact.size()), compact);

  // Nothing but the archive is left; the history has both rows with the backup id.
  EXPECT_EQ(test_support::tree_listing(bench.out()).size(), 1u);
  EXPECT_TRUE(folder_empty_or_missing(bench.data() / backup::kStagingFolderName));
  const std::string id = manifest["backup_id"];
  const std::string user = bench.keeper.user_id;
  // Creation records BACKUP_CREATED and BACKUP_VERIFIED for the keeper, each carrying the new
  // backup id.
  EXPECT_EQ(bench.audit_rows(), (std::vector<std::string>{"BACKUP_CREATED|" + user + "|" + id,
                                                          "BACKUP_VERIFIED|" + user + "|" + id}));
  // No operation stays counted once the command has returned.
  EXPECT_EQ(bench.harness.active_operations(), 0u);
}

// A name that is not UTF-8 written straight into the live database (a file changed by hand): the
// installation can still be backed up (the backup is the way out), but inspection refuses the
// archive, so it is never restored. A company name that cannot be read is "" in the manifest.
TEST_F(BackupCommands, TextThatIsNotUtf8IsBackedUpAndItsArchiveRefusedAtInspection) {
  // Each case writes bytes through CAST of a hex blob to TEXT, so they reach the table as given.
  // company is the value the manifest is expected to carry.
  struct Case {
    const char* name;
    const char* sql;
    const char* company;
  };
  const std::vector<Case> cases = {
      {"a department", "INSERT INTO departments (id, name) VALUES ('d-bad', CAST(X'4F70C3' AS TEXT))",
       "Société Atlas"},
      {"an employee", "UPDATE employees SET first_name = CAST(X'416D696E61FF' AS TEXT)", "Société Atlas"},
      {"the company", "UPDATE companies SET name = CAST(X'536F6369C0AF' AS TEXT)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own bench, so one case's bad text never reaches the next.
    BackupRestoreBench own;
    own.seed_dataset();
    own.harness.exec(c.sql);
    const auto archive = own.out() / "a.tavrel-backup";
    const auto created = own.call("create_backup", archive.string());
    ASSERT_TRUE(created.ok) << created.value.dump();
    EXPECT_EQ(created.value["company"], c.company);
    EXPECT_EQ(own.history_actions().front(), "BACKUP_CREATED");
    // The archive created moments before is refused at inspection, and the refusal leaves the
    // staging folder empty.
    EXPECT_EQ(code_of(own.call("inspect_backup", archive.string())), "INVALID");
    EXPECT_TRUE(folder_empty_or_missing(own.data() / backup::kStagingFolderName));
  }
}

// "<cancel>" makes the harness dialog answer as cancelled. The command still succeeds, with a null
// value, no audit row, no staging folder and nothing in out.
TEST_F(BackupCommands, ACancelledSaveDialogAnswersNullAndLeavesNothing) {
  auto answer = bench.call("create_backup", "<cancel>");
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_EQ(bench.audit_rows(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(bench.data() / backup::kStagingFolderName));
  EXPECT_TRUE(folder_empty_or_missing(bench.out()));
}

// The first three targets are refused as storage: a path inside the data directory, an existing
// file, and a missing parent folder. The last three are invalid names: an upper-case extension,
// the base name nul, and a zip extension.
TEST_F(BackupCommands, TargetsThatCannotTakeAnArchive) {
  bench.seed_dataset();
  test_support::write_bytes(bench.out() / "taken.tavrel-backup", "mine");
  struct Case {
    std::string target;
    std::string code;
  };
  const std::vector<Case> cases = {
      {(bench.data() / "assets" / "b.tavrel-backup").string(), "STORAGE"},
      {(bench.out() / "taken.tavrel-backup").string(), "STORAGE"},
      {(bench.out() / "missing" / "b.tavrel-backup").string(), "STORAGE"},
      {(bench.out() / "b.TAVREL-BACKUP").string(), "INVALID"},
      {(bench.out() / "nul.tavrel-backup").string(), "INVALID"},
      {(bench.out() / "b.zip").string(), "INVALID"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code_of(bench.call("create_backup", c.target)), c.code) << c.target;
    // Every refusal writes a BACKUP_FAILED row for the keeper, with "-" as the entity because no
    // backup id exists yet.
    EXPECT_EQ(bench.audit_rows().front(), "BACKUP_FAILED|" + bench.keeper.user_id + "|-") << c.target;
  }
  EXPECT_EQ(test_support::read_bytes(bench.out() / "taken.tavrel-backup"), "mine");
  EXPECT_FALSE(std::filesystem::exists(bench.data() / "assets" / "b.tavrel-backup"));

  // A report export deleted from "reports": MISSING_FILE and nothing published.
  std::filesystem::remove(bench.data() / test_support::kExportPath);
  // The export row still names a file that is gone, so creation answers MISSING_FILE, publishes
  // nothing and empties staging.
  EXPECT_EQ(code_of(bench.call("create_backup", (bench.out() / "c.tavrel-backup").string())), "MISSING_FILE");
  EXPECT_EQ(test_support::tree_listing(bench.out()).size(), 1u);  // only "taken"
  EXPECT_TRUE(folder_empty_or_missing(bench.data() / backup::kStagingFolderName));
  // One failure row for each refused target, plus one for the missing file.
  EXPECT_EQ(bench.audit_rows().size(), cases.size() + 1);
}

// Inspection answers the manifest exactly as created, CURRENT compatibility, PASS integrity and a
// canonical UUID token, with the four keys in exactly that order.
TEST_F(BackupCommands, InspectionAnswersAndHoldsOneToken) {
  bench.seed_dataset();
  const Json manifest = bench.create("a.tavrel-backup");
  const auto archive = bench.out() / "a.tavrel-backup";
  const Json first = bench.inspect(archive);
  EXPECT_EQ(first["manifest"], manifest);
  EXPECT_EQ(first["compatibility"], "CURRENT");
  EXPECT_EQ(first["integrity"], "PASS");
  EXPECT_TRUE(backup::is_canonical_uuid(first["token"].get<std::string>()));
  std::vector<std::string> keys;
  for (const auto& [key, value] : first.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"token", "manifest", "compatibility", "integrity"}));
  // The inspection adds RESTORE_INSPECTED and BACKUP_VERIFIED rows, and the history lists them in
  // this order.
  EXPECT_EQ(bench.history_actions().front(), "BACKUP_VERIFIED");
  EXPECT_EQ(bench.history_actions().at(1), "RESTORE_INSPECTED");
  EXPECT_TRUE(folder_empty_or_missing(bench.data() / backup::kStagingFolderName));

  // Two inspections: two tokens; the first no longer claims (and its claim consumes the second).
  const Json second = bench.inspect(archive);
  EXPECT_NE(first["token"], second["token"]);
  EXPECT_EQ(code_of(bench.restore(first["token"])), "FORBIDDEN");
  EXPECT_EQ(code_of(bench.restore(second["token"])), "INVALID");

  // A cancelled dialog drops the held inspection.
  const Json third = bench.inspect(archive);
  auto cancelled = bench.call("inspect_backup", "<cancel>");
  ASSERT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());
  EXPECT_EQ(code_of(bench.restore(third["token"])), "INVALID");

  // A text file named like an archive: INVALID, nothing held.
  test_support::write_bytes(bench.out() / "text.tavrel-backup", "not an archive");
  EXPECT_EQ(code_of(bench.call("inspect_backup", (bench.out() / "text.tavrel-backup").string())), "INVALID");
}

// Each link under picked is inspected, and what it points to decides the answer: text gives
// INVALID, while a pipe, a folder, a missing target and a link loop give STORAGE.
TEST_F(BackupCommands, AnArchivePickedThroughALinkIsReadFromTheFileItNames) {
  bench.seed_dataset();
  bench.add_department("Archive side");
  bench.create("a.tavrel-backup");
  bench.add_department("Live side");
  const auto archive = bench.out() / "a.tavrel-backup";
  const auto picked = bench.harness.root / "picked";
  std::filesystem::create_directories(picked);
  const auto text = bench.out() / "text.tavrel-backup";
  test_support::write_bytes(text, "not an archive");
  const auto pipe = bench.out() / "pipe.tavrel-backup";
  // mkfifo makes a named pipe, which inspection must refuse with STORAGE instead of reading from
  // it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_directories(bench.out() / "folder.tavrel-backup");

  // A link is followed to what it names, and that is checked as any picked file is.
  struct Case {
    std::string name;
    std::filesystem::path target;
    std::string code;
  };
  const std::vector<Case> refused = {
      {"text", text, "INVALID"},
      {"pipe", pipe, "STORAGE"},
      {"folder", bench.out() / "folder.tavrel-backup", "STORAGE"},
      {"dangling", bench.out() / "missing.tavrel-backup", "STORAGE"},
      {"loop", picked / "loop.tavrel-backup", "STORAGE"},
  };
  for (const Case& c : refused) {
    const auto link = picked / (c.name + ".tavrel-backup");
    // For the loop case the link is created at the very path it names, so following it never
    // reaches a file.
    std::filesystem::create_symlink(c.target, link);
    EXPECT_EQ(code_of(bench.call("inspect_backup", link.string())), c.code) << c.name;
  }
  EXPECT_TRUE(folder_empty_or_missing(bench.data() / backup::kStagingFolderName));

  // A link to a sound archive: inspected, and restored from the file it named at the inspection,
  // even once the link names something else.
  const auto link = picked / "linked.tavrel-backup";
  // The relative target resolves against the link's folder. After the inspection the link is
  // repointed at the text file, yet the restore still reads the archive it named when inspected.
  std::filesystem::create_symlink(std::filesystem::relative(archive, picked), link);
  const Json inspection = bench.inspect(link);
  EXPECT_EQ(inspection["integrity"], "PASS");
  std::filesystem::remove(link);
  std::filesystem::create_symlink(text, link);
  auto answer = bench.restore(inspection["token"]);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // Only the department added before the backup is present, so the data came from the archive and
  // not from the live side.
  EXPECT_EQ(BackupRestoreBench::departments_of(bench.data() / "tavrel-orvanta.db"), "Archive side");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_regular_file(archive));
}

TEST_F(BackupCommands, AnOlderBuildsArchiveNeedsMigration) {
  const auto& migrations = database::builtin_migrations();
  ASSERT_GE(migrations.size(), 2u);
  // This builds an archive by hand whose content names the second-to-last built-in migration, so
  // inspection reports MIGRATION_REQUIRED instead of CURRENT.
  const std::string older(migrations[migrations.size() - 2].name);
  const auto content = test_support::sound_content(bench.harness.root / "work", {}, older);
  const std::string text = test_support::manifest_json_for(content).dump();
  test_support::write_bytes(bench.out() / "old.tavrel-backup",
                            test_support::build_zip(test_support::archive_members(text, content)));
  const Json inspection = bench.inspect(bench.out() / "old.tavrel-backup");
  EXPECT_EQ(inspection["compatibility"], "MIGRATION_REQUIRED");
}

TEST_F(BackupCommands, GateRefusalKeepsTheInspectionAndANewSessionLosesIt) {
  bench.seed_dataset();
  bench.create("a.tavrel-backup");
  const auto archive = bench.out() / "a.tavrel-backup";
  Json inspection = bench.inspect(archive);
  const std::string token = inspection["token"];
  // The session gate refuses a foreign user id before any claim.
  const auto other = bench.harness.sign_in({"backup.manage"});
  bench.harness.set_session(bench.keeper.session_id);
  // The session gate refuses the foreign caller before any claim, so the held inspection survives
  // this call.
  EXPECT_EQ(code_of(bench.call_as(other.user_id, "restore_backup", std::nullopt, {{"token", token}})), "FORBIDDEN");
  // Sign-out and sign-in: a new session id. FORBIDDEN (consumed), then INVALID.
  std::string again;
  {
    auto connection = bench.harness.connect();
    // seed_session gives the keeper a new session id. The token held for the old session answers
    // FORBIDDEN once, that claim consumes it, and the retry answers INVALID.
    again = test_support::seed_session(connection.connection, bench.keeper.user_id);
  }
  bench.harness.set_session(again);
  EXPECT_EQ(code_of(bench.restore(token)), "FORBIDDEN");
  EXPECT_EQ(code_of(bench.restore(token)), "INVALID");
}

// Returns the first column of the first row as text, or "-" when there is no row or the value is
// NULL. The database is opened read-only so reading never changes it.
std::string restored_value(const std::filesystem::path& db_path, const std::string& sql) {
  database::Connection connection = database::Connection::open(db_path.string(), SQLITE_OPEN_READONLY);
  auto statement = connection.prepare(sql);
  if (!statement.step() || statement.is_null(0)) return "-";
  return statement.get_text(0);
}

// The data moves on after the backup, then the restore swaps in the archive's data. The previous
// data is kept in old and safety, and everything but the restart is refused until the database is
// reopened.
TEST_F(BackupCommands, RestoreSwapsTheDatasetThenHoldsEverythingButTheRestart) {
  bench.seed_dataset();
  bench.add_department("Archive side");
  const Json manifest = bench.create("a.tavrel-backup");
  // The live data moves on after the backup; "reports" gains a file the archive does not have.
  bench.add_department("Live side");
  test_support::write_bytes(bench.data() / test_support::kPhotoPath, "changed photo");
  test_support::write_bytes(bench.data() / "reports" / "live.csv", "live only");
  const auto archive = bench.out() / "a.tavrel-backup";
  bench.inspect(archive);
  const Json inspection = bench.inspect(archive);  // the second of two inspections claims

  auto answer = bench.restore(inspection["token"]);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  const std::string operation_id = answer.value["operationId"];
  EXPECT_TRUE(backup::is_canonical_uuid(operation_id));
  // The answer must be exactly these two keys in this order, with restartRequired true.
  EXPECT_EQ(answer.value.dump(), R"({"operationId":")" + operation_id + R"(","restartRequired":true})");

  // Until the restart every command is refused.
  EXPECT_EQ(code_of(bench.call("get_backup_history")), "BACKUP_BUSY");
  EXPECT_EQ(code_of(bench.call("inspect_backup")), "BACKUP_BUSY");
  EXPECT_EQ(code_of(bench.call("create_backup")), "FORBIDDEN");
  EXPECT_EQ(code_of(bench.call("restore_backup", std::nullopt, {{"token", inspection["token"]}})), "FORBIDDEN");
  EXPECT_EQ(code_of(bench.call("list_departments")), "BACKUP_BUSY");

  // On disk: the marker, the previous data in "old" and "safety", no journal and no "new".
  const auto operation = bench.data() / backup::kRecoveryFolderName / operation_id;
  EXPECT_EQ(test_support::read_bytes(operation / backup::kCommitMarkerName), "true");
  EXPECT_FALSE(std::filesystem::exists(bench.data() / "restore-operation.json"));
  EXPECT_FALSE(std::filesystem::exists(operation / backup::kNewFolderName));
  // old and safety each hold the data as it was just before the restore, including the live-only
  // report and the changed photo.
  for (const char* kept : {backup::kOldFolderName, backup::kSafetyFolderName}) {
    EXPECT_EQ(BackupRestoreBench::departments_of(operation / kept / "tavrel-orvanta.db"), "Archive side,Live side");
    EXPECT_EQ(test_support::read_bytes(operation / kept / "reports" / "live.csv"), "live only");
    EXPECT_EQ(test_support::read_bytes(operation / kept / test_support::kPhotoPath), "changed photo");
  }
  // The live data is the archive's; the logo path is absolute under the data directory.
  const auto live = bench.data() / "tavrel-orvanta.db";
  EXPECT_EQ(BackupRestoreBench::departments_of(live), "Archive side");
  EXPECT_FALSE(std::filesystem::exists(bench.data() / "reports" / "live.csv"));
  EXPECT_EQ(test_support::read_bytes(bench.data() / test_support::kPhotoPath), std::string("\x89PNG photo of Amina", 19));
  // The restored logo path is made absolute under this data directory. The sessions table is
  // emptied, which is why users must sign in again, and no WAL file is left beside the database.
  EXPECT_EQ(restored_value(live, "SELECT logo_path FROM companies"), (bench.data() / "assets" / "logo.png").string());
  EXPECT_EQ(restored_value(live, "SELECT count(*) FROM sessions"), "0");
  EXPECT_FALSE(std::filesystem::exists(bench.data() / "tavrel-orvanta.db-wal"));
  // The rows of the restore went where they belong: started in the previous database, completed in
  // the restored one.
  EXPECT_EQ(restored_value(live, "SELECT group_concat(action || ':' || coalesce(user_id,'-') || ':' || entity_id) "
                                 "FROM audit_logs WHERE entity_type='restore'"),
            "RESTORE_COMPLETED:" + bench.keeper.user_id + ":" + operation_id);
  // RESTORE_STARTED stays in the previous database kept in old, with the backup id as its entity,
  // while RESTORE_COMPLETED carries the operation id.
  EXPECT_EQ(restored_value(operation / backup::kOldFolderName / "tavrel-orvanta.db",
                           "SELECT entity_id FROM audit_logs WHERE action='RESTORE_STARTED'"),
            manifest["backup_id"].get<std::string>());

  // The restarted process opens the restored data; users sign in again.
  const auto data_dir = bench.data();
  // The database handle is dropped and reopened from the same data directory, and a new session is
  // seeded because the restored data holds none.
  bench.harness.context.database.reset();
  bench.harness.context.database = test_support::open_database_or_throw(data_dir);
  {
    auto connection = bench.harness.connect();
    bench.harness.set_session(test_support::seed_session(connection.connection, bench.keeper.user_id));
  }
  EXPECT_EQ(bench.history_actions().front(), "RESTORE_COMPLETED");
  // The old folder is still kept after the reopen.
  EXPECT_TRUE(std::filesystem::exists(operation / backup::kOldFolderName));
}

TEST_F(BackupCommands, RestoreRefusesAnEditedArchiveAndALinkInTheLiveData) {
  bench.seed_dataset();
  bench.add_department("Live");
  bench.create("a.tavrel-backup");
  const auto archive = bench.out() / "a.tavrel-backup";

  // The archive changes after its inspection: INVALID, RESTORE_FAILED, nothing touched.
  Json inspection = bench.inspect(archive);
  std::string bytes = test_support::read_bytes(archive);
  {
    // Appending one byte changes the archive after its inspection. The restore answers INVALID
    // before creating any recovery folder or leaving a restart pending.
    std::ofstream(archive, std::ios::binary | std::ios::app) << "x";
  }
  EXPECT_EQ(code_of(bench.restore(inspection["token"])), "INVALID");
  EXPECT_EQ(bench.audit_rows().front(), "RESTORE_FAILED|" + bench.keeper.user_id + "|-");
  EXPECT_FALSE(std::filesystem::exists(bench.data() / backup::kRecoveryFolderName));
  EXPECT_FALSE(bench.harness.context.database->maintenance->is_restart_pending());
  // The original bytes are written beside the archive and renamed over it, so the unchanged
  // archive can be inspected again.
  test_support::write_bytes(archive.string() + ".tmp", bytes);
  std::filesystem::remove(archive);
  std::filesystem::rename(archive.string() + ".tmp", archive);

  // A link inside the live "assets": the safety copy refuses it; the operation folder goes.
  const auto elsewhere = bench.harness.root / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  // A symlink inside the live assets folder makes the safety copy refuse. The restore fails
  // INVALID and removes its operation folder and journal.
  std::filesystem::create_symlink(elsewhere, bench.data() / "assets" / "linked");
  inspection = bench.inspect(archive);
  EXPECT_EQ(code_of(bench.restore(inspection["token"])), "INVALID");
  EXPECT_EQ(bench.audit_rows().front(), "RESTORE_FAILED|" + bench.keeper.user_id + "|-");
  EXPECT_TRUE(folder_empty_or_missing(bench.data() / backup::kRecoveryFolderName));
  EXPECT_FALSE(std::filesystem::exists(bench.data() / "restore-operation.json"));
  EXPECT_TRUE(folder_empty_or_missing(bench.data() / backup::kStagingFolderName));
  // The live database still holds only its own department, no operation remains counted, and no
  // restart is pending.
  EXPECT_EQ(BackupRestoreBench::departments_of(bench.data() / "tavrel-orvanta.db"), "Live");
  EXPECT_EQ(bench.harness.active_operations(), 0u);
  EXPECT_FALSE(bench.harness.context.database->maintenance->is_restart_pending());
}

}  // namespace
}  // namespace tavrel
