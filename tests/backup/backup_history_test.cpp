// get_backup_history through the invoke path: its access frame, order, limit and error codes.

#include <gtest/gtest.h>

#include "backup/backup_access.hpp"
#include "support/command_harness.hpp"
#include "support/seed.hpp"

namespace tavrel {
namespace {

using test_support::CommandHarness;

// Inserts one audit row whose id is 32 random lowercase hex characters and whose entity and
// entity_type are fixed to 'backup', so only `module` decides whether the history picks it up;
// created_at is bound as text, so ordering compares these timestamp strings.
void add_audit_row(database::Connection& sql, const std::string& module, const std::string& action,
                   const std::string& created_at, const char* entity_id) {
  auto statement = sql.prepare(
      "INSERT INTO audit_logs (id, action, entity, module, entity_type, entity_id, created_at) "
      "VALUES (lower(hex(randomblob(16))), ?1, 'backup', ?2, 'backup', ?3, ?4)");
  statement.bind(1, action).bind(2, module);
  // A null entity_id is bound through the nullptr overload as SQL NULL, which the history reports
  // as "operationId":null.
  if (entity_id == nullptr) {
    statement.bind(3, nullptr);
  } else {
    statement.bind(3, entity_id);
  }
  statement.bind(4, created_at).run();
}

class BackupHistoryTest : public ::testing::Test {
 protected:
  // INSERT OR IGNORE makes the seed harmless when the code is already in the catalogue.
  BackupHistoryTest() {
    auto connection = harness.connect();
    // "backup.manage" joins the catalogue with first-run setup.
    connection.connection.exec(
        "INSERT OR IGNORE INTO permissions (id, code) VALUES ('perm-backup-manage', 'backup.manage')");
  }
  // Builds {"userId":"<user>"} by plain concatenation, so `user` must hold no quote or backslash.
  std::string args(const std::string& user) { return R"({"userId":")" + user + "\"}"; }

  CommandHarness harness;
};

TEST_F(BackupHistoryTest, ListsBackupRowsNewestFirstForHoldersOfTheBackupPermission) {
  const auto outsider = harness.sign_in({"employees.view"});
  // A user without backup.manage is refused at the access frame, before any rows are read.
  EXPECT_EQ(harness.wire("get_backup_history", args(outsider.user_id)), R"({"err":{"code":"FORBIDDEN"}})");

  const auto keeper = harness.sign_in({"backup.manage"});
  // With no backup rows the answer is an empty array, not an error.
  EXPECT_EQ(harness.wire("get_backup_history", args(keeper.user_id)), R"({"ok":[]})");
  {
    auto connection = harness.connect();
    auto& sql = connection.connection;
    // The "leave" row must be left out: only module 'backup' counts.
    add_audit_row(sql, "backup", "RESTORE_FAILED", "2025-01-01 09:00:00", nullptr);
    add_audit_row(sql, "backup", "BACKUP_VERIFIED", "2025-01-02 10:00:00", "b-1");
    add_audit_row(sql, "backup", "BACKUP_CREATED", "2025-01-02 10:00:00", "b-1");
    add_audit_row(sql, "leave", "LEAVE_APPROVED", "2025-01-03 10:00:00", "l-1");
  }
  // Newest created_at first; the two rows sharing 10:00:00 come back in reverse insertion order
  // (CREATED was inserted after VERIFIED), and each row carries only action, createdAt and
  // operationId.
  EXPECT_EQ(harness.wire("get_backup_history", args(keeper.user_id)),
            R"({"ok":[{"action":"BACKUP_CREATED","createdAt":"2025-01-02 10:00:00","operationId":"b-1"},)"
            R"({"action":"BACKUP_VERIFIED","createdAt":"2025-01-02 10:00:00","operationId":"b-1"},)"
            R"({"action":"RESTORE_FAILED","createdAt":"2025-01-01 09:00:00","operationId":null}]})");
  {
    auto connection = harness.connect();
    // 3 earlier rows plus these 60 make 63, so the 50 below shows the limit cutting the list.
    for (int i = 0; i < 60; ++i) add_audit_row(connection.connection, "backup", "BACKUP_FAILED", "2025-02-01 00:00:00", nullptr);
  }
  auto answer = harness.invoke("get_backup_history", args(keeper.user_id));
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value.size(), 50u);

  // Another user's id never reaches the body.
  EXPECT_EQ(harness.wire("get_backup_history", args(outsider.user_id)), R"({"err":{"code":"FORBIDDEN"}})");
  // None of the calls above, refused or answered, leaves an operation registered.
  EXPECT_EQ(harness.active_operations(), 0u);
}

TEST_F(BackupHistoryTest, BodyAnswersItsOwnCodes) {
  const auto keeper = harness.sign_in({"backup.manage"});
  auto& database = *harness.context.database;
  {
    // Holding maintenance for this scope makes the body answer Busy; leaving the scope releases it
    // before the next step.
    auto maintenance = database.maintenance->begin_maintenance();
    ASSERT_TRUE(maintenance);
    EXPECT_EQ(backup::get_backup_history(database, harness.context.session, keeper.user_id).error(),
              BackupError::Busy);
  }
  // With no session the body answers Forbidden even for the keeper's user id.
  harness.set_session(std::nullopt);
  EXPECT_EQ(backup::get_backup_history(database, harness.context.session, keeper.user_id).error(),
            BackupError::Forbidden);
  harness.set_session(keeper.session_id);
  {
    auto connection = harness.connect();
    // A row whose action is a blob rather than text makes the whole read Invalid instead of being
    // skipped.
    connection.connection.exec(
        "INSERT INTO audit_logs (id, action, entity, module) VALUES ('odd', CAST(X'01' AS BLOB), 'backup', 'backup')");
  }
  EXPECT_EQ(backup::get_backup_history(database, harness.context.session, keeper.user_id).error(),
            BackupError::Invalid);
  // Every failed call has released its operation.
  EXPECT_EQ(database.maintenance->active_operations(), 0u);
}

}  // namespace
}  // namespace tavrel
