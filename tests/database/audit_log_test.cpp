/*
 * Checks write_audit_log against the audit_logs table. A single call fills both the newer columns
 * and the older ones that repeat them. A failed write leaves no row, and the writer neither
 * commits nor opens a transaction of its own, so an enclosing rollback removes its row. Each test
 * starts from a FreshDatabase and reads rows back through the shared SQL helpers.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "database/audit_log.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::database {
namespace {

using test_support::rows;
using test_support::scalar_int;

// The last two columns turn into checks: 1 when created_at was filled, and the id's length, which
// is 36 in every expected row.
constexpr const char* kAuditColumns =
    "SELECT user_id, action, module, entity_type, entity_id, description, metadata_json, entity, target_type, "
    "target_id, details, metadata, created_at IS NOT NULL, length(id) FROM audit_logs";

TEST(AuditLogTest, WritesTheNewerColumnsAndRepeatsThemIntoTheOlderOnes) {
  struct Case {
    const char* name;
    std::optional<std::string> user_id;
    std::optional<std::string> entity_id;
    const char* description;
    const char* metadata;
    std::string expected_row;
  };
  // In the expected rows, entity_type is repeated into entity and target_type, entity_id into
  // target_id, and description into details. The metadata text lands in metadata_json while
  // metadata stays NULL. An empty text stays empty and a missing one stays NULL, as the third case
  // shows.
  const Case cases[] = {
      {"user and entity", std::string("u1"), std::string("X"), "D", "{\"a\":1}",
       "u1|LEAVE_APPROVED|leave|leave_request|X|D|{\"a\":1}|leave_request|leave_request|X|D|NULL|1|36"},
      {"no user, no entity", std::nullopt, std::nullopt, "D", "{}",
       "NULL|LEAVE_APPROVED|leave|leave_request|NULL|D|{}|leave_request|leave_request|NULL|D|NULL|1|36"},
      {"empty texts stay empty", std::string("u1"), std::string(""), "", "",
       "u1|LEAVE_APPROVED|leave|leave_request||||leave_request|leave_request|||NULL|1|36"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh database for each case means the single-row comparison sees only that case's row.
    test_support::FreshDatabase fresh;
    DbConnection connection = fresh.connect();
    // Gives the cases that name "u1" a users row to refer to.
    connection->exec("INSERT INTO users(id, full_name, username, password_hash) VALUES ('u1','U','u1','x')");
    std::optional<std::string_view> user;
    // The views point into c, which outlives the write call below.
    if (c.user_id) user = *c.user_id;
    std::optional<std::string_view> entity;
    if (c.entity_id) entity = *c.entity_id;
    const Status written =
        write_audit_log(*connection, user, "LEAVE_APPROVED", "leave", "leave_request", entity, c.description, c.metadata);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(rows(*connection, kAuditColumns), std::vector<std::string>{c.expected_row});
  }
}

TEST(AuditLogTest, FailureWritesNothingAndRollbackTakesTheRowAway) {
  test_support::FreshDatabase fresh;
  DbConnection connection = fresh.connect();

  // "nobody" has no users row. The write reports a fixed message rather than the engine's, and
  // leaves no row behind.
  const Status unknown_user = write_audit_log(*connection, std::string_view("nobody"), "user.created",
                                              "administration", "administration", std::nullopt, "d", "{}");
  ASSERT_FALSE(unknown_user);
  EXPECT_EQ(unknown_user.error(), "Unable to record audit event.");
  EXPECT_EQ(scalar_int(*connection, "SELECT count(*) FROM audit_logs"), 0);

  {
    // The transaction object is destroyed at the end of the block without a commit, so the row
    // written inside it is gone afterwards.
    Transaction transaction(*connection, "BEGIN IMMEDIATE");
    ASSERT_TRUE(write_audit_log(*connection, std::nullopt, "BACKUP_CREATED", "backup", "backup", std::string_view("op"),
                                "d", "{}"));
    EXPECT_TRUE(connection->in_transaction());  // the writer commits nothing itself
  }
  EXPECT_EQ(scalar_int(*connection, "SELECT count(*) FROM audit_logs"), 0);

  // Outside a transaction each write keeps its row. The two rows must get distinct ids in the
  // shape of a version-4 UUID text: eight lowercase hex digits, a dash, and a later "-4".
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(write_audit_log(*connection, std::nullopt, "BACKUP_CREATED", "backup", "backup",
                                std::string_view("op"), "d", "{}"));
  }
  EXPECT_EQ(scalar_int(*connection, "SELECT count(DISTINCT id) FROM audit_logs"), 2);
  EXPECT_EQ(scalar_int(*connection, "SELECT count(*) FROM audit_logs WHERE id GLOB "
                                    "'[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]-*-4*'"),
            2);
}

}  // namespace
}  // namespace tavrel::database
