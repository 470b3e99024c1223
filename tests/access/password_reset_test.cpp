/*
 * Tests the administrator password reset and the forced change that follows it, using an
 * AccountsFixture with seeded HR, reader and admin users. Two helpers copy the command order: find
 * the current session, hash the new password, then call the access function. Policy and session
 * failures therefore come out before any transaction. Each test checks the password_changes flag,
 * the target's sessions, the audit rows and the stored hash.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/command_guard.hpp"
#include "access/password.hpp"
#include "access/password_reset.hpp"
#include "support/accounts_fixture.hpp"

namespace tavrel {
namespace {

using testing::AccountsFixture;

// The command's order: session, (connection), hash, then the transaction.
Status reset(AccountsFixture& f, const std::string& target, const std::string& password) {
  auto session_id = access::current_session_id(f.session());
  if (!session_id) return fail(session_id.error());
  auto hash = access::hash_new_password(password);
  if (!hash) return fail(hash.error());
  return access::reset_user_password(f.connection(), *session_id, target, *hash);
}

// Unlike reset, the change also receives the session object and the plain password. After a
// success the test finds that session's id cleared.
Status change(AccountsFixture& f, const std::string& password) {
  auto session_id = access::current_session_id(f.session());
  if (!session_id) return fail(session_id.error());
  auto hash = access::hash_new_password(password);
  if (!hash) return fail(hash.error());
  return access::change_required_password(f.connection(), f.session(), *session_id, password, *hash);
}

// With no session the reset is FORBIDDEN. After that, unknown, inactive and administrator targets
// all get the same RECOVERY_INVALID code when the reset is done by the HR user. No refusal writes
// a password_changes row or an audit row.
TEST(ResetUserPassword, Refusals) {
  AccountsFixture f;
  EXPECT_EQ(reset(f, f.reader_id, "temporary-1").error(), "FORBIDDEN");
  f.sign_in(f.hr_id);
  const std::string inactive = f.add_user("gone", "Lecture seule", false);
  const std::string inactive_admin = f.add_user("old.admin", "Administrator", false);
  struct Case {
    const char* name;
    std::string target;
    std::string password;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"nine bytes", f.reader_id, "123456789", "PASSWORD_POLICY"},
      {"own account", f.hr_id, "temporary-1", "AUTH_SELF_RESET"},
      {"active administrator by a non-administrator", f.admin_id, "temporary-1", "RECOVERY_INVALID"},
      {"inactive administrator by a non-administrator", inactive_admin, "temporary-1", "RECOVERY_INVALID"},
      {"unknown user", "no-such-user", "temporary-1", "RECOVERY_INVALID"},
      {"inactive user", inactive, "temporary-1", "RECOVERY_INVALID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reset(f, c.target, c.password).error(), c.expected);
  }
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM password_changes"), 0);
  EXPECT_TRUE(f.audit_actions().empty());
  // Five two-byte letters are ten bytes.
  EXPECT_TRUE(reset(f, f.reader_id, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9").ok());
}

// A reset sets required=1 and deletes the target's sessions while keeping the resetter's. The new
// sessions of the target then pass the guard only for the forced change.
TEST(ResetUserPassword, ForcesAChangeBeforeAnythingElse) {
  AccountsFixture f;
  const std::string hr_session = f.sign_in(f.hr_id);
  f.sign_in(f.reader_id, false);
  ASSERT_TRUE(reset(f, f.reader_id, "temporary-1").ok());
  EXPECT_EQ(f.count("SELECT required FROM password_changes WHERE user_id='" + f.reader_id + "'"), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sessions WHERE user_id='" + f.reader_id + "'"), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sessions WHERE id='" + hr_session + "'"), 1);
  EXPECT_EQ(f.text("SELECT user_id||'|'||module||'|'||entity_type||'|'||entity_id||'|'||metadata_json FROM "
                   "audit_logs"),
            f.hr_id + "|authentication|user|" + f.reader_id + "|{}");
  EXPECT_EQ(f.audit_actions(), (std::vector<std::string>{"USER_PASSWORD_RESET_BY_ADMIN"}));
  const auto hash = f.text("SELECT password_hash FROM users WHERE id='" + f.reader_id + "'");
  EXPECT_TRUE(access::verify_password("temporary-1", *hash));

  // The user signs in again: only the forced change passes the guard.
  const std::string reader_session = f.sign_in(f.reader_id);
  // The guard names PASSWORD_CHANGE_REQUIRED, not just a denial, so the client can tell why it was
  // refused.
  EXPECT_EQ(access::authorize_session_command(f.connection(), reader_session, "get_company").error(),
            "PASSWORD_CHANGE_REQUIRED");
  EXPECT_EQ(change(f, "temporary-1").error(), "PASSWORD_REUSE");
  EXPECT_EQ(change(f, "short").error(), "PASSWORD_POLICY");
  // A refused change leaves the session in place. Only a successful change signs the user out.
  EXPECT_EQ(f.session().id(), reader_session);
  ASSERT_TRUE(change(f, "my-own-password").ok());
  EXPECT_EQ(f.session().id(), std::nullopt);
  EXPECT_EQ(f.count("SELECT required FROM password_changes WHERE user_id='" + f.reader_id + "'"), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sessions WHERE user_id='" + f.reader_id + "'"), 0);
  EXPECT_EQ(f.audit_actions().back(), "PASSWORD_CHANGED_AFTER_RESET");
  EXPECT_TRUE(access::verify_password("my-own-password",
                                      *f.text("SELECT password_hash FROM users WHERE id='" + f.reader_id + "'")));

  // Signed in anew, nothing is pending any more.
  const std::string fresh = f.sign_in(f.reader_id);
  EXPECT_EQ(access::authorize_session_command(f.connection(), fresh, "get_company").value(), f.reader_id);
  // With no change pending, change_required_password is refused instead of acting as an ordinary
  // password change.
  EXPECT_EQ(change(f, "another-password").error(), "RECOVERY_INVALID");
}

// An Administrator may reset another Administrator. A second reset keeps a single required=1 flag,
// and only the latest temporary password verifies.
TEST(ResetUserPassword, AdministratorResetsAnAdministratorAndASecondResetKeepsTheFlag) {
  AccountsFixture f;
  f.sign_in(f.admin_id);
  const std::string other_admin = f.add_user("admin2", "Administrator");
  ASSERT_TRUE(reset(f, other_admin, "temporary-1").ok());
  ASSERT_TRUE(reset(f, other_admin, "temporary-2").ok());
  EXPECT_EQ(f.count("SELECT required FROM password_changes WHERE user_id='" + other_admin + "'"), 1);
  EXPECT_TRUE(access::verify_password("temporary-2",
                                      *f.text("SELECT password_hash FROM users WHERE id='" + other_admin + "'")));
}

}  // namespace
}  // namespace tavrel
