// Issuing a new owner recovery key from a signed-in session.

#include <gtest/gtest.h>

#include "access/password.hpp"
#include "access/recovery.hpp"
#include "access/recovery_artifacts.hpp"
#include "access/recovery_key.hpp"
#include "support/seed.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::access {
namespace {

// Calls provision_recovery_key directly against a fresh database. Each helper opens its own
// connection.
class ProvisionRecoveryKey : public ::testing::Test {
 protected:
  void SetUp() override {
    auto connection = fresh.connect();
    database::Connection& sql = *connection;
    const auto admin_role = test_support::seed_role(sql, "Administrator");
    const auto rh_role = test_support::seed_role(sql, "RH");
    // First-run setup adds this code; the schema alone does not.
    sql.exec("INSERT INTO permissions(id,code,description) VALUES('setup-users-manage','users.manage','Manage users')");
    // RH is given users.manage, so the refusal below cannot come from a missing permission.
    test_support::seed_grant(sql, rh_role, "users.manage");
    first_admin = test_support::seed_user(sql, admin_role, "first.admin");
    second_admin = test_support::seed_user(sql, admin_role, "second.admin");
    manager = test_support::seed_user(sql, rh_role, "rh.manager");
    // The owner row starts with nonzero counters and a staged verifier, so a reset is visible.
    sql.prepare("INSERT INTO recovery_owner(singleton,user_id,verifier,failures,retry_after,pending_verifier) "
                "VALUES(1,?1,'old-verifier',3,99,'staged')")
        .bind(1, first_admin)
        .run();
    // A pending request with its staged columns set.
    sql.prepare("INSERT INTO vendor_recovery_requests(id,user_id,request_json,state,pending_verifier,"
                "pending_authorization,pending_password_hash) VALUES('r1',?1,'{}','PENDING','v','a','h')")
        .bind(1, first_admin)
        .run();
  }

  std::vector<std::string> rows(const std::string& query) {
    auto connection = fresh.connect();
    return test_support::rows(*connection, query);
  }
  std::string session_of(const std::string& user) {
    auto connection = fresh.connect();
    return test_support::seed_session(*connection, user);
  }

  test_support::FreshDatabase fresh;
  std::string first_admin;
  std::string second_admin;
  std::string manager;
};

TEST_F(ProvisionRecoveryKey, AnotherAdministratorBecomesTheOwner) {
  // The signed-in second administrator becomes the owner in place of the first.
  auto key = provision_recovery_key(fresh.database, session_of(second_admin));
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(key->size(), kRecoveryKeyLength);
  EXPECT_EQ(rows("SELECT user_id,failures,retry_after,pending_verifier IS NULL FROM recovery_owner"),
            std::vector<std::string>{second_admin + "|0|0|1"});
  // Only the hash is stored, and it verifies against the returned key.
  EXPECT_TRUE(verify_password(*key, rows("SELECT verifier FROM recovery_owner")[0]));
  EXPECT_EQ(rows("SELECT state,pending_verifier IS NULL FROM vendor_recovery_requests"),
            std::vector<std::string>{"INVALIDATED|1"});
  // There is one rotation event, with the acting administrator as both user and entity and empty
  // metadata.
  EXPECT_EQ(rows("SELECT action,user_id,entity_id,metadata_json FROM audit_logs"),
            std::vector<std::string>{"ADMIN_RECOVERY_KEY_ROTATED|" + second_admin + "|" + second_admin + "|{}"});
}

TEST_F(ProvisionRecoveryKey, RefusalsChangeNothing) {
  const auto before = rows("SELECT * FROM recovery_owner");
  // A user with users.manage but not the Administrator role gets the recovery code. No session
  // gives FORBIDDEN, and an unknown session gives a readable message rather than a code.
  EXPECT_EQ(provision_recovery_key(fresh.database, session_of(manager)).error(), kRecoveryInvalid);
  EXPECT_EQ(provision_recovery_key(fresh.database, std::nullopt).error(), "FORBIDDEN");
  EXPECT_EQ(provision_recovery_key(fresh.database, std::string("no-such-session")).error(), "Accès non autorisé.");
  // None of the refusals touched the owner row, the request or the audit log.
  EXPECT_EQ(rows("SELECT * FROM recovery_owner"), before);
  EXPECT_EQ(rows("SELECT state FROM vendor_recovery_requests"), std::vector<std::string>{"PENDING"});
  EXPECT_TRUE(rows("SELECT action FROM audit_logs").empty());
}

}  // namespace
}  // namespace tavrel::access
