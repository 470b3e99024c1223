// snapshot_database and sanitize_snapshot: what a backup's copy of the database keeps and loses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/database_checks.hpp"
#include "backup/snapshot.hpp"
#include "support/backup_archives.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::backup {
namespace {

// The token is stored in the live sessions table and later searched for among the raw bytes of the
// sanitised copy, so a distinctive text keeps that search from matching anything else by chance.
constexpr const char* kSessionToken = "7f3c9e1a-session-token-never-in-a-backup";

// Each test starts from a fresh database loaded with the sound dataset plus one session row and
// one recovery_owner row, and a directory ready to receive the snapshot file.
class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = database::Connection::open(fresh_.database.db_path.string(), kConnectionFlags);
    // Foreign keys are on so the dataset inserts are checked; the last test turns them off to slip
    // in an orphan row.
    live_.exec("PRAGMA foreign_keys=ON;");
    live_.exec(test_support::sound_dataset_sql());
    // These two rows give the sanitiser something sensitive to remove. The session's token_hash is
    // the marker text looked for later in the copy's bytes.
    live_.exec(std::string("INSERT INTO sessions(id, user_id, token_hash) VALUES ('s1', 'u1', '") + kSessionToken +
               "');"
               "INSERT INTO recovery_owner(singleton, user_id, verifier) VALUES (1, 'u1', 'verifier');");
    copy_path_ = fresh_.root / "copy" / "snapshot.db";
    // The parent directory is created here, before any snapshot is written into it.
    std::filesystem::create_directories(copy_path_.parent_path());
  }

  // A failed snapshot is recorded as a test failure, but the copy is still opened, so a test that
  // expects failure calls snapshot_database directly instead.
  database::Connection snapshot_and_open() {
    auto made = snapshot_database(live_, copy_path_);
    EXPECT_TRUE(made.ok());
    return database::Connection::open(copy_path_.string(), kConnectionFlags);
  }

  // Absolute stored paths must lie under this directory; sanitize_snapshot is given it and strips
  // it off.
  std::string data_dir() const { return fresh_.data_dir.string(); }

  test_support::FreshDatabase fresh_;
  database::Connection live_;
  std::filesystem::path copy_path_;
};

TEST_F(Snapshot, StoredPathsBecomeRelativeWithForwardSlashes) {
  // For example, data_dir + "//assets/./photos/b.png" loses the prefix, the empty segment and the
  // "." segment, giving "assets/photos/b.png". The backslashes in the logo path become forward
  // slashes.
  live_.exec("UPDATE employees SET photo_path='" + data_dir() + "/assets/photos/a.png';"
             "UPDATE companies SET logo_path='assets\\logo\\x.png';"
             "INSERT INTO employees(id, matricule, first_name, last_name, photo_path) "
             "VALUES ('e2', 'EMP-00002', 'B', 'C', '" + data_dir() + "//assets/./photos/b.png');"
             "INSERT INTO employee_documents(id, employee_id, category, name, file_path) "
             "VALUES ('d1', 'e1', 'cat', 'doc', 'reports/kept-by-the-sanitiser.pdf');"
             "INSERT INTO employee_documents(id, employee_id, category, name, file_path) "
             "VALUES ('d2', 'e1', 'cat', 'no file', NULL);");
  database::Connection copy = snapshot_and_open();
  ASSERT_TRUE(sanitize_snapshot(copy, fresh_.data_dir).ok());
  EXPECT_EQ(test_support::column_texts(copy, "SELECT photo_path FROM employees ORDER BY id"),
            (std::vector<std::string>{"assets/photos/a.png", "assets/photos/b.png"}));
  EXPECT_EQ(test_support::first_text(copy, "SELECT logo_path FROM companies"), "assets/logo/x.png");
  // A document path that is already relative is left as it stands, and the row inserted with a
  // NULL file_path stays null rather than gaining a path.
  EXPECT_EQ(test_support::column_texts(copy, "SELECT file_path FROM employee_documents ORDER BY id"),
            (std::vector<std::string>{"reports/kept-by-the-sanitiser.pdf", "NULL"}));
}

TEST_F(Snapshot, WhatIsLeftHoldsNoSessionRecoveryDataOrLog) {
  database::Connection copy = snapshot_and_open();
  ASSERT_TRUE(sanitize_snapshot(copy, fresh_.data_dir).ok());
  EXPECT_EQ(test_support::scalar_int(copy, "SELECT count(*) FROM sessions"), 0);
  auto sensitive = count_sensitive_rows(copy);
  ASSERT_TRUE(sensitive.ok());
  EXPECT_EQ(sensitive->sessions + sensitive->recovery, 0);
  // The "delete" journal mode makes the copy a single self-contained file; the existence checks
  // below confirm that no -wal or -journal file is left beside it.
  EXPECT_EQ(test_support::first_text(copy, "PRAGMA journal_mode"), "delete");
  EXPECT_TRUE(check_database_integrity(copy).ok());
  // The side-file checks come after close, since an open connection may still keep such a file.
  copy.close();
  EXPECT_FALSE(std::filesystem::exists(copy_path_.string() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(copy_path_.string() + "-journal"));
  // Searching the raw bytes catches a deleted row whose text still sits in a free page of the
  // file, which a query would no longer show.
  const std::string bytes = test_support::read_bytes(copy_path_);
  EXPECT_EQ(bytes.find(kSessionToken), std::string::npos) << "the deleted token survived in the file";
  // The live database still has them.
  EXPECT_EQ(test_support::scalar_int(live_, "SELECT count(*) FROM sessions"), 1);
}

// Each case plants one bad stored path, snapshots it, then fixes the live rows so that the bad
// path exists only in the copy. Sanitising must then fail with Invalid and undo everything it had
// done, including session deletion and any path rewrites made before it reached the bad one.
TEST_F(Snapshot, AFailingPathRollsEverythingBack) {
  struct Case {
    std::string name;
    std::string sql;
  };
  // "Beside" shares the data directory's text prefix but names another directory, so the prefix
  // must be matched as a whole path component. "aux" is a reserved device name on Windows.
  const std::vector<Case> cases = {
      {"outside the data directory", "UPDATE employees SET photo_path='/elsewhere/assets/a.png';"},
      {"beside the data directory", "UPDATE employees SET photo_path='" + data_dir() + "2/assets/a.png';"},
      {"the data directory itself", "UPDATE employees SET photo_path='" + data_dir() + "';"},
      {"empty", "UPDATE companies SET logo_path='';"},
      {"wrong prefix", "UPDATE companies SET logo_path='logo.png';"},
      {"a device name", "UPDATE employee_documents SET file_path='assets/aux.pdf';"
                        "INSERT INTO employee_documents(id, employee_id, category, name, file_path) "
                        "VALUES ('d1', 'e1', 'c', 'n', 'assets/aux.pdf');"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    live_.exec(c.sql);
    database::Connection copy = snapshot_and_open();
    // Resetting the live rows keeps one case's bad path out of the next case's snapshot, and shows
    // that the checks below read the copy.
    live_.exec("UPDATE employees SET photo_path='assets/photos/a.png'; UPDATE companies SET logo_path='assets/logo.png';"
               "DELETE FROM employee_documents;");
    const auto before = test_support::rows(copy, "SELECT id, logo_path FROM companies UNION ALL "
                                                 "SELECT id, photo_path FROM employees UNION ALL "
                                                 "SELECT id, file_path FROM employee_documents");
    auto sanitized = sanitize_snapshot(copy, fresh_.data_dir);
    ASSERT_FALSE(sanitized.ok());
    EXPECT_EQ(sanitized.error(), BackupError::Invalid);
    // The failure must end in a rollback, not leave a transaction open for the caller.
    EXPECT_FALSE(copy.in_transaction());
    EXPECT_EQ(test_support::rows(copy, "SELECT id, logo_path FROM companies UNION ALL "
                                       "SELECT id, photo_path FROM employees UNION ALL "
                                       "SELECT id, file_path FROM employee_documents"),
              before);
    // The session row is back, so session deletion runs inside the same transaction that was
    // rolled back.
    EXPECT_EQ(test_support::scalar_int(copy, "SELECT count(*) FROM sessions"), 1);
    copy.close();
    // The copy is removed so the next case's snapshot does not meet the previous case's file at
    // copy_path_.
    std::filesystem::remove(copy_path_);
  }
}

TEST_F(Snapshot, ASourceFailingItsCheckGivesTheCheckCode) {
  // With foreign keys off, a document row can point at the missing employee 'nobody';
  // snapshot_database checks its source and refuses with Invalid.
  live_.exec("PRAGMA foreign_keys=OFF;"
             "INSERT INTO employee_documents(id, employee_id, category, name) VALUES ('d9', 'nobody', 'c', 'n');");
  auto made = snapshot_database(live_, copy_path_);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), BackupError::Invalid);
}

}  // namespace
}  // namespace tavrel::backup
