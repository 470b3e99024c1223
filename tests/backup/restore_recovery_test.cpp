// The start-up recovery of an interrupted restore, driven by crafted journals and operation
// folders, and the start-up's removal of stale staging leftovers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/backup_access.hpp"
#include "backup/database_checks.hpp"
#include "backup/restore_journal.hpp"
#include "backup/restore_recovery.hpp"
#include "backup/staging.hpp"
#include "backup_restore_support.hpp"
#include "support/backup_archives.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::backup {
namespace {

using test_support::BackupRestoreBench;

constexpr const char* kOperationId = "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b";

// Builds a journal JSON with a given id and "existed" list; the default has one flag for each of
// three items, and the "two booleans" case expects a shorter list to be rejected.
std::string journal_text(const std::string& id, const std::string& existed = "[true,true,true]") {
  return R"({"version":1,"id":")" + id + R"(","existed":)" + existed + "}";
}

// Renders the result as text: columns joined by "|", each row ended by ";", and NULL shown as "-".
// For example, rows ("a", NULL) and ("b", "c") give "a|-;b|c;". It opens the file read-only, so
// reading cannot change the data under test.
std::string rows(const std::filesystem::path& db_path, const std::string& sql) {
  database::Connection connection = database::Connection::open(db_path.string(), SQLITE_OPEN_READONLY);
  auto statement = connection.prepare(sql);
  std::string out;
  while (statement.step()) {
    for (int c = 0; c < statement.column_count(); ++c) {
      out += statement.is_null(c) ? std::string("-") : statement.get_text(c);
      out += c + 1 < statement.column_count() ? "|" : ";";
    }
  }
  return out;
}

// The entries under `root`, relative and sorted; folders end in "/".
std::vector<std::string> names_under(const std::filesystem::path& root) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    // Directories get a trailing "/" so an empty folder and a file of the same name compare
    // differently.
    names.push_back(std::filesystem::relative(item.path(), root).string() + (item.is_directory() ? "/" : ""));
  }
  // Sorting makes the comparison independent of the order in which the iterator happens to visit
  // entries.
  std::sort(names.begin(), names.end());
  return names;
}

// A data directory after the swap of a restore: the live database holds the departments "New" and
// "Old", and "old" of the operation folder holds the previous database (department "Old") and the
// previous "assets"; "new" is left over.
class RestoreRecovery : public ::testing::Test {
 protected:
  // The order matters: "Old" is added before the snapshot and "New" after it, so the live database
  // ends with both departments and the copy in "old" holds only "Old".
  void SetUp() override {
    operation_ = data() / kRecoveryFolderName / kOperationId;
    std::filesystem::create_directories(operation_ / kOldFolderName / "assets");
    std::filesystem::create_directories(operation_ / kNewFolderName);
    test_support::write_bytes(operation_ / kOldFolderName / "assets" / "logo.png", "previous logo");
    // The live logo differs from the one in "old", so the tests can tell whether a rollback put
    // the previous assets back.
    test_support::write_bytes(data() / "assets" / "logo.png", "restored logo");
    bench_.add_department("Old");
    {
      auto connection = bench_.harness.connect();
      // VACUUM INTO writes a consistent copy of the live database to the path bound as ?1. The
      // enclosing block closes the connection before the next write.
      connection.connection.prepare("VACUUM INTO ?1").bind(1, (operation_ / kOldFolderName / kRestoreItems[0]).string()).run();
    }
    bench_.add_department("New");
  }

  std::filesystem::path data() const { return bench_.data(); }
  std::filesystem::path db_path() const { return data() / kRestoreItems[0]; }
  std::string departments() const { return BackupRestoreBench::departments_of(db_path()); }
  void write_journal_bytes(const std::string& bytes) { test_support::write_bytes(data() / kRestoreJournalName, bytes); }
  bool journal_present() const { return std::filesystem::exists(data() / kRestoreJournalName); }

  BackupRestoreBench bench_;
  std::filesystem::path operation_;
};

// Every case must fail without changing anything: the journal stays, the live database keeps both
// departments, and the previous copy in "old" is untouched.
TEST_F(RestoreRecovery, JournalsThatCannotBeReadStopWithRecovery) {
  struct Case {
    const char* name;
    std::string bytes;
    BackupError code;
  };
  const std::string valid = journal_text(kOperationId);
  const std::vector<Case> cases = {
      {"16,385 bytes", valid + std::string(kMaxJournalBytes + 1 - valid.size(), ' '), BackupError::Recovery},
      {"trailing x", valid + "x", BackupError::Recovery},
      {"id without hyphens", journal_text("6f1c2b3a4d5e4f608a7b9c0d1e2f3a4b"), BackupError::Recovery},
      {"upper-case id", journal_text("6F1C2B3A-4D5E-4F60-8A7B-9C0D1E2F3A4B"), BackupError::Recovery},
      {"version 2", R"({"version":2,"id":")" + std::string(kOperationId) + R"(","existed":[true,true,true]})",
       BackupError::Recovery},
      {"repeated key", R"({"version":1,"version":1,"id":")" + std::string(kOperationId) + R"("})",
       BackupError::Recovery},
      {"two booleans", journal_text(kOperationId, "[true,true]"), BackupError::Recovery},
      {"unknown operation", journal_text("0b7e8c2a-1111-4222-8333-944455556666"), BackupError::Storage},
  };
  for (const Case& c : cases) {
    write_journal_bytes(c.bytes);
    auto recovered = recover_restore(data());
    ASSERT_FALSE(recovered) << c.name;
    EXPECT_EQ(recovered.error(), c.code) << c.name;
    EXPECT_TRUE(journal_present()) << c.name;
    EXPECT_EQ(departments(), "New,Old") << c.name;
    EXPECT_TRUE(std::filesystem::exists(operation_ / kOldFolderName / kRestoreItems[0])) << c.name;
  }
  // At start-up the failure is the display text, and the journal stays.
  const auto data_dir = data();
  // Releases the bench's open database so that open_database can run the start-up path on the same
  // directory.
  bench_.harness.context.database.reset();
  // The journal from the last case, with the unknown operation, is still present, so start-up
  // reports the Storage error as its display text.
  auto opened = database::open_database(data_dir, recover_interrupted_restore);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "Backup storage is unavailable");
  // Swapping in the oversized journal switches the start-up failure to the Recovery message, and
  // the journal must still be present afterwards.
  test_support::write_bytes(data_dir / kRestoreJournalName, cases[0].bytes);
  opened = database::open_database(data_dir, recover_interrupted_restore);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "Recovery requires support; original data retained");
  EXPECT_TRUE(std::filesystem::exists(data_dir / kRestoreJournalName));
}

TEST_F(RestoreRecovery, ACommittedRestoreOfAFullSizeJournalIsFinished) {
  const std::string valid = journal_text(kOperationId);
  // Pads with spaces and ends with a line break, so the journal is exactly kMaxJournalBytes long.
  // Trailing whitespace after the JSON is expected to be accepted, unlike the trailing "x" above.
  write_journal_bytes(valid + std::string(kMaxJournalBytes - valid.size() - 1, ' ') + "\n");
  // With the marker holding exactly "true", the restore counts as committed. Recovery then keeps
  // the restored data, removes "new" and the journal, and leaves "old" in place.
  test_support::write_bytes(operation_ / kCommitMarkerName, "true");
  ASSERT_TRUE(recover_restore(data()));
  EXPECT_FALSE(journal_present());
  EXPECT_FALSE(std::filesystem::exists(operation_ / kNewFolderName));
  EXPECT_EQ(departments(), "New,Old");
  EXPECT_EQ(test_support::read_bytes(data() / "assets" / "logo.png"), "restored logo");
  EXPECT_TRUE(std::filesystem::exists(operation_ / kOldFolderName / kRestoreItems[0]));
  // A second run finds nothing to do.
  EXPECT_TRUE(recover_restore(data()));
}

TEST_F(RestoreRecovery, AnUncommittedRestoreIsRolledBack) {
  // "true" and a line break is not the marker; "reports" did not exist before the restore.
  test_support::write_bytes(operation_ / kCommitMarkerName, "true\n");
  test_support::write_bytes(data() / "reports" / "restored.csv", "restored");
  // The false third flag marks the item that was absent before the restore, so the rollback
  // removes the live "reports" instead of restoring it.
  write_journal_bytes(journal_text(kOperationId, "[true,true,false]"));
  ASSERT_TRUE(recover_restore(data()));
  EXPECT_FALSE(journal_present());
  EXPECT_EQ(departments(), "Old");
  EXPECT_EQ(test_support::read_bytes(data() / "assets" / "logo.png"), "previous logo");
  EXPECT_FALSE(std::filesystem::exists(data() / "reports"));
  EXPECT_FALSE(std::filesystem::exists(operation_ / kNewFolderName));
  // Exactly one backup audit row is expected. The user_id column is NULL, which rows renders as
  // "-", and the entity is the operation id.
  EXPECT_EQ(rows(db_path(), "SELECT action, user_id, entity_id, entity_type, description FROM audit_logs "
                            "WHERE module='backup'"),
            std::string("RESTORE_ROLLBACK_COMPLETED|-|") + kOperationId + "|restore|Previous dataset recovered;");
  auto history = bench_.call("get_backup_history");
  ASSERT_TRUE(history.ok);
  // createdAt is copied from the actual result because the timestamp cannot be predicted. Only the
  // other fields are pinned.
  EXPECT_EQ(history.value.dump(), R"([{"action":"RESTORE_ROLLBACK_COMPLETED","createdAt":)" +
                                      history.value[0]["createdAt"].dump() + R"(,"operationId":")" + kOperationId +
                                      R"("}])");
}

TEST_F(RestoreRecovery, ALinkOrAFullLogStopsTheRollbackAndRemovesNothing) {
  write_journal_bytes(journal_text(kOperationId));
  // The live "assets" is a link to a folder elsewhere.
  const auto elsewhere = bench_.harness.root / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  test_support::write_bytes(elsewhere / "keep.txt", "keep");
  std::filesystem::remove_all(data() / "assets");
  // The live "assets" is replaced by a directory symlink, so the rollback would have to remove or
  // replace a link instead of a real folder.
  std::filesystem::create_directory_symlink(elsewhere, data() / "assets");
  auto recovered = recover_restore(data());
  ASSERT_FALSE(recovered);
  EXPECT_EQ(recovered.error(), BackupError::Recovery);
  EXPECT_TRUE(std::filesystem::is_symlink(data() / "assets"));
  EXPECT_EQ(test_support::read_bytes(elsewhere / "keep.txt"), "keep");
  EXPECT_TRUE(std::filesystem::exists(operation_ / kOldFolderName / "assets" / "logo.png"));
  EXPECT_TRUE(journal_present());
}

TEST(RestoreRecoveryStartUp, ADatabaseIsNeverMovedBackBesideALogHoldingData) {
  test_support::TempDir root;
  const auto data = root / "data";
  { database::Database database = test_support::open_database_or_throw(data); }
  const auto operation = data / kRecoveryFolderName / kOperationId;
  std::filesystem::create_directories(operation / kOldFolderName);
  // The live database itself serves as the previous copy, so this test depends only on the
  // write-ahead log beside it.
  std::filesystem::copy_file(data / kRestoreItems[0], operation / kOldFolderName / kRestoreItems[0]);
  test_support::write_bytes(data / "restore-operation.json", journal_text(kOperationId));
  // A non-empty "-wal" file sits next to the live database. The test expects recovery to stop with
  // Recovery and the live database to stay where it is.
  test_support::write_bytes(data / (std::string(kRestoreItems[0]) + "-wal"), "frames");
  auto recovered = recover_restore(data);
  ASSERT_FALSE(recovered);
  EXPECT_EQ(recovered.error(), BackupError::Recovery);
  EXPECT_TRUE(std::filesystem::exists(data / kRestoreItems[0]));
}

TEST(RestoreRecoveryStartUp, StaleStagingLeftoversOfThisApplicationGoAtStartUp) {
  test_support::TempDir root;
  const auto data = root / "data";
  { database::Database database = test_support::open_database_or_throw(data); }
  const auto staging = data / kStagingFolderName;
  const auto outside = root / "outside";
  std::filesystem::create_directories(outside / "0b7e8c2a-1111-4222-8333-944455556666");
  test_support::write_bytes(outside / "x.partial", "outside");
  // A UUID-named folder and a ".tavrel-<uuid>.partial" file are the two shapes the test expects
  // the second start-up to remove.
  test_support::write_bytes(staging / "0b7e8c2a-1111-4222-8333-944455556666" / "snapshot.db", "run");
  test_support::write_bytes(staging / ".tavrel-0b7e8c2a-1111-4222-8333-944455556666.partial", "partial");
  test_support::write_bytes(staging / "notes" / "keep.txt", "keep");
  // A symlink with a UUID name, a symlink with a ".partial" name, and a folder not named by a UUID
  // are all expected to stay.
  std::filesystem::create_directory_symlink(outside / "0b7e8c2a-1111-4222-8333-944455556666",
                                            staging / "1b7e8c2a-1111-4222-8333-944455556666");
  std::filesystem::create_symlink(outside / "x.partial", staging / "y.partial");
  { database::Database database = test_support::open_database_or_throw(data); }
  std::vector<std::string> left;
  // The iterator is not recursive, so only the top-level names in staging are compared.
  for (const auto& entry : std::filesystem::directory_iterator(staging)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"1b7e8c2a-1111-4222-8333-944455556666", "notes", "y.partial"}));
  // Removing leftovers must not follow the links, so the folder and file they point to stay
  // intact.
  EXPECT_TRUE(std::filesystem::exists(outside / "0b7e8c2a-1111-4222-8333-944455556666"));
  EXPECT_EQ(test_support::read_bytes(outside / "x.partial"), "outside");
}

// A restore stopped after its prepared copy was built but before its journal reached the data
// directory leaves "new" (a whole dataset) and "prepared.json" in its operation folder. No journal
// names them, so the next start removes them; "old", "safety" and commit markers stay, and so does
// everything the start cannot vouch for (a link, a folder not named by a UUID).
TEST(RestoreRecoveryStartUp, APreparedCopyThatNoJournalNamesGoesAtStartUp) {
  test_support::TempDir root;
  const auto data = root / "data";
  { database::Database database = test_support::open_database_or_throw(data); }
  const auto recovery = data / kRecoveryFolderName;
  const auto stopped = recovery / kOperationId;
  std::filesystem::create_directories(stopped / kOldFolderName);
  test_support::write_bytes(stopped / kSafetyFolderName / kRestoreItems[0], "safety copy");
  test_support::write_bytes(stopped / kNewFolderName / kRestoreItems[0], "prepared database");
  test_support::write_bytes(stopped / kNewFolderName / "assets" / "logo.png", "prepared logo");
  test_support::write_bytes(stopped / kPreparedJournalName, journal_text(kOperationId));
  // A committed operation with its marker; apart from "new", its "old", "safety" and marker are
  // expected to survive.
  const auto finished = recovery / "0b7e8c2a-1111-4222-8333-944455556666";
  test_support::write_bytes(finished / kOldFolderName / kRestoreItems[0], "previous database");
  test_support::write_bytes(finished / kSafetyFolderName / kRestoreItems[0], "safety copy");
  test_support::write_bytes(finished / kCommitMarkerName, "true");
  const auto outside = root / "outside";
  test_support::write_bytes(outside / "keep.txt", "keep");
  // The "new" and prepared journal of this operation are links to outside, and the test expects
  // both links to be left alone.
  const auto linked = recovery / "1b7e8c2a-1111-4222-8333-944455556666";
  std::filesystem::create_directories(linked);
  std::filesystem::create_directory_symlink(outside, linked / kNewFolderName);
  std::filesystem::create_symlink(outside / "keep.txt", linked / kPreparedJournalName);
  // "notes" is not a UUID, so its "new" subfolder is not treated as a prepared copy.
  test_support::write_bytes(recovery / "notes" / kNewFolderName / "keep.txt", "keep");
  std::filesystem::create_directory_symlink(outside, recovery / "2b7e8c2a-1111-4222-8333-944455556666");

  // While a journal stands (here one the recovery cannot settle) the start stops and nothing goes.
  test_support::write_bytes(data / kRestoreJournalName, journal_text("3b7e8c2a-1111-4222-8333-944455556666"));
  // The journal names an operation with no folder, so start-up fails, and the prepared copy must
  // still exist afterwards.
  EXPECT_FALSE(database::open_database(data, recover_interrupted_restore));
  EXPECT_TRUE(std::filesystem::exists(stopped / kNewFolderName / "assets" / "logo.png"));
  std::filesystem::remove(data / kRestoreJournalName);

  { database::Database database = test_support::open_database_or_throw(data); }
  EXPECT_EQ(names_under(stopped), (std::vector<std::string>{"old/", "safety/", "safety/tavrel-orvanta.db"}));
  EXPECT_EQ(names_under(finished), (std::vector<std::string>{"committed.json", "old/", "old/tavrel-orvanta.db",
                                                             "safety/", "safety/tavrel-orvanta.db"}));
  // The links stay links, and the files they point to keep their content.
  EXPECT_TRUE(std::filesystem::is_symlink(linked / kNewFolderName));
  EXPECT_TRUE(std::filesystem::is_symlink(linked / kPreparedJournalName));
  EXPECT_EQ(test_support::read_bytes(outside / "keep.txt"), "keep");
  EXPECT_EQ(test_support::read_bytes(recovery / "notes" / kNewFolderName / "keep.txt"), "keep");
}

}  // namespace
}  // namespace tavrel::backup
