/*
 * Tests the sign-in service against a temporary database built by the AuthDatabase fixture. The
 * functions covered are sign_in, check_sign_in_input, restore_remembered_session, sign_out and
 * is_password_change_required. Most tests seed users through the fixture and call the service on a
 * connection from connect(). They then read the sessions and audit_logs tables directly through
 * main(), using the first_text and first_number SQL helpers. Refusals must share one generic
 * message and leave no rows behind. Remembered sign-ins need a key store found through
 * XDG_CONFIG_HOME, which some tests repoint and then set back to config_home().
 */
#include "access/auth_service.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "access/password_change.hpp"
#include "support/auth_fixture.hpp"
#include "support/sql.hpp"

namespace tavrel::access {
namespace {

using test_support::AuthDatabase;
using test_support::first_number;
using test_support::first_text;

// gtest builds a new fixture for each TEST_F, so each test starts with its own database and no
// rows from earlier tests.
class AuthServiceTest : public ::testing::Test {
 protected:
  AuthDatabase database;
};

// Every kind of failed sign-in must return the same text, whether the name is missing, inactive,
// roleless or has a broken hash. None of these failures may write a session or an audit row.
TEST_F(AuthServiceTest, RefusalsAnswerAlike) {
  database.add_user("amina", "correct password");
  database.add_user("sleeping", "correct password", "RH", /*active=*/false);
  // The third argument to add_user names the role. Deleting that role afterwards leaves the user
  // with a NULL role_id, and the assertion below checks this before any case relies on it.
  // first_text returns SQL NULL as the text "NULL".
  const std::string roleless = database.add_user("roleless", "correct password", "Temporary");
  database.main().exec("DELETE FROM roles WHERE name='Temporary'");
  ASSERT_EQ(first_text(database.main(), "SELECT role_id FROM users WHERE id='" + roleless + "'"), "NULL");
  database.add_user("damaged", "correct password");
  // The stored hash keeps a valid argon2id prefix with cheap parameters, but the rest cannot be
  // parsed. Sign-in must still report this as a plain wrong password, not as a storage failure.
  database.main().exec("UPDATE users SET password_hash='$argon2id$v=19$m=8,t=1,p=1$broken' WHERE username='damaged'");

  struct Case {
    const char* name;
    std::string username;
    std::string password;
  };
  // Only the name is trimmed, so a leading space in the password makes it wrong. The name match is
  // case-sensitive, so "Amina" does not find "amina".
  const Case cases[] = {
      {"unknown user", "nobody", "correct password"},
      {"wrong password", "amina", "wrong password"},
      {"password is not trimmed", "amina", " correct password"},
      {"other letter case", "Amina", "correct password"},
      {"inactive user", "sleeping", "correct password"},
      {"user without role", "roleless", "correct password"},
      {"unusable stored hash", "damaged", "correct password"},
  };
  // All seven cases share one connection, so the zero counts after the loop cover every refusal
  // together.
  auto connection = database.connect();
  for (const auto& c : cases) {
    auto result = sign_in(connection, c.username, c.password, false);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), "Invalid username or password.") << c.name;
  }
  EXPECT_EQ(first_number(database.main(), "SELECT COUNT(*) FROM sessions"), 0);
  EXPECT_EQ(first_number(database.main(), "SELECT COUNT(*) FROM audit_logs"), 0);
}

// Only check_sign_in_input is called here, with no connection. The name limit is 128 code points
// and the password limit is 1024, and both are all ASCII in these cases. Overlong input gets the
// same message as a wrong password.
TEST_F(AuthServiceTest, LengthChecksBeforeAnyDatabaseWork) {
  const std::string arabic_letter = "\xD8\xB9";  // two bytes, one code point
  std::string arabic_128;
  for (int i = 0; i < 128; ++i) arabic_128 += arabic_letter;
  struct Case {
    const char* name;
    std::string username;
    std::string password;
    bool passes;
  };
  // " " + 127 letters + " " is 129 characters and is refused, so the name is measured before
  // trimming. 128 two-byte letters make 256 bytes yet pass, so the name is counted in code points,
  // not bytes.
  const Case cases[] = {
      {"128 ASCII", std::string(128, 'a'), "p", true},
      {"129 ASCII", std::string(129, 'a'), "p", false},
      {"129 with spaces around a valid name", " " + std::string(127, 'a') + " ", "p", false},
      {"128 Arabic letters (256 bytes)", arabic_128, "p", true},
      {"129 Arabic letters", arabic_128 + arabic_letter, "p", false},
      {"password of 1024 bytes", "a", std::string(1024, 'p'), true},
      {"password of 1025 bytes", "a", std::string(1025, 'p'), false},
  };
  for (const auto& c : cases) {
    const Status status = check_sign_in_input(c.username, c.password);
    EXPECT_EQ(status.ok(), c.passes) << c.name;
    if (!status.ok()) {
      EXPECT_EQ(status.error(), "Invalid username or password.") << c.name;
    }
  }
}

// Trimming removes the leading bytes, the space and the trailing tab and newline, so the padded
// name still finds "amina". The second half shows an Administrator with a 200-byte name is within
// the limits.
TEST_F(AuthServiceTest, SignInTrimsTheNameAndOpensASession) {
  // An administrator named in Arabic with 100 letters (200 bytes) can sign in.
  std::string arabic_name;
  for (int i = 0; i < 100; ++i) arabic_name += "\xD8\xB9";
  const std::string arabic_id = database.add_user(arabic_name, "correct password", "Administrator");
  const std::string user_id = database.add_user("amina", "correct password");
  auto connection = database.connect();
  // Passing false means the sign-in is not remembered. The session should then be non-persistent,
  // have no protected_credential and expire after eight hours.
  auto result = sign_in(connection, "\xC2\xA0 amina\t\n", "correct password", false);
  ASSERT_TRUE(result.ok()) << result.error();
  // The fixture gives each user the full name "Full <username>" and the role "RH" by default. The
  // session id is spliced into the expected string because it differs on every run.
  EXPECT_EQ(to_json(*result).dump(),
            R"({"user":{"id":")" + user_id +
                R"(","fullName":"Full amina","username":"amina","role":"RH","isActive":true,"mustChangePassword":false},"sessionId":")" +
                result->session_id + R"("})");
  auto& db = database.main();
  const std::string where = " FROM sessions WHERE id='" + result->session_id + "'";
  EXPECT_EQ(first_text(db, "SELECT user_id" + where), user_id);
  EXPECT_EQ(first_number(db, "SELECT persistent" + where), 0);
  EXPECT_EQ(first_text(db, "SELECT protected_credential" + where), "NULL");
  // The window of 479 to 481 minutes around the eight-hour expiry allows for the clock moving
  // between the insert and this query.
  EXPECT_EQ(first_number(db, "SELECT (julianday(expires_at)-julianday('now'))*24*60 BETWEEN 479 AND 481" + where), 1);
  // Only the prefix is compared, since the salt and digest change every time. The token is stored
  // as an argon2id hash at the default cost, never as plain text.
  EXPECT_EQ(first_text(db, "SELECT substr(token_hash,1,31)" + where), "$argon2id$v=19$m=19456,t=2,p=1$");
  // ifnull makes a NULL module visible as the text "NULL". Without it, the whole concatenation
  // would be NULL.
  EXPECT_EQ(first_text(db,
                       "SELECT action||'|'||entity||'|'||entity_id||'|'||metadata||'|'||ifnull(module,'NULL') FROM "
                       "audit_logs WHERE user_id='" +
                           user_id + "'"),
            "auth.login|user|" + user_id + "|{}|NULL");

  ASSERT_TRUE(check_sign_in_input(arabic_name, "correct password").ok());
  // A remembered sign-in (true) expires after 30 days. The window of 29.99 to 30.01 days covers
  // the time spent between the insert and the query.
  auto arabic = sign_in(connection, arabic_name, "correct password", true);
  ASSERT_TRUE(arabic.ok()) << arabic.error();
  EXPECT_EQ(arabic->user.id, arabic_id);
  EXPECT_EQ(first_number(
                db, "SELECT (julianday(expires_at)-julianday('now')) BETWEEN 29.99 AND 30.01 FROM sessions WHERE id='" +
                        arabic->session_id + "'"),
            1);
}

// Restoring keeps the session id and its expiry but moves last_seen_at forward. It also replaces
// both the token hash and the protected credential, so each stored secret can be used once.
TEST_F(AuthServiceTest, RememberedSessionRestoresOnceRotatedAndNeverExtended) {
  const std::string user_id = database.add_user("amina", "correct password");
  auto connection = database.connect();
  auto signed_in = sign_in(connection, "amina", "correct password", true);
  ASSERT_TRUE(signed_in.ok());
  auto& db = database.main();
  const std::string id = signed_in->session_id;
  const std::string where = " FROM sessions WHERE id='" + id + "'";
  // Pretend the sign-in happened an hour ago rather than waiting.
  db.exec("UPDATE sessions SET last_seen_at=datetime('now','-1 hour'), expires_at=datetime(expires_at,'-1 hour')");
  const std::string expires = first_text(db, "SELECT expires_at" + where);
  const std::string last_seen = first_text(db, "SELECT last_seen_at" + where);
  const std::string hash = first_text(db, "SELECT token_hash" + where);
  const std::string credential = first_text(db, "SELECT hex(protected_credential)" + where);
  // Only a remembered sign-in stores a protected credential. Without one, there would be nothing
  // to restore.
  ASSERT_NE(credential, "NULL");

  auto restored = restore_remembered_session(connection);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(restored->session_id, id);
  EXPECT_EQ(restored->user.id, user_id);
  EXPECT_EQ(restored->user.username, "amina");
  EXPECT_EQ(first_text(db, "SELECT expires_at" + where), expires);
  // SQLite datetime text sorts in time order, so comparing strings works. Moving last_seen_at back
  // an hour makes the new value strictly greater even if the restore runs within the same second.
  EXPECT_GT(first_text(db, "SELECT last_seen_at" + where), last_seen);
  EXPECT_NE(first_text(db, "SELECT token_hash" + where), hash);
  EXPECT_NE(first_text(db, "SELECT hex(protected_credential)" + where), credential);

  // A restore again works with the rotated credential.
  auto again = restore_remembered_session(connection);
  // The second restore can only succeed with the credential written by the first one. This shows
  // the rotated hash and credential match each other.
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->session_id, id);
}

// A remembered sign-in clears the credentials of earlier sessions, so after two of them only the
// latest (youssef) can be restored.
TEST_F(AuthServiceTest, OnlyTheLatestRememberedSignInCanBeRestored) {
  database.add_user("amina", "correct password");
  const std::string second_user = database.add_user("youssef", "other password");
  auto connection = database.connect();
  auto first = sign_in(connection, "amina", "correct password", true);
  auto second = sign_in(connection, "youssef", "other password", true);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first_number(database.main(), "SELECT COUNT(*) FROM sessions WHERE protected_credential IS NOT NULL"), 1);
  auto restored = restore_remembered_session(connection);
  ASSERT_TRUE(restored.ok());
  EXPECT_EQ(restored->session_id, second->session_id);
  EXPECT_EQ(restored->user.id, second_user);

  // A sign-in that is not remembered clears every credential: nothing can be restored.
  ASSERT_TRUE(sign_in(connection, "amina", "correct password", false).ok());
  EXPECT_EQ(first_number(database.main(), "SELECT COUNT(*) FROM sessions WHERE protected_credential IS NOT NULL"), 0);
  auto none = restore_remembered_session(connection);
  ASSERT_FALSE(none.ok());
  // Having nothing to restore gives the same "Session expired." message as any other restore
  // refusal.
  EXPECT_EQ(none.error(), "Session expired.");
}

// Each case first clears the sessions and reactivates the user with the RH role. It then signs in
// with remember on and breaks exactly one thing. The restore must fail with "Session expired.",
// leave every column unchanged and close any transaction.
TEST_F(AuthServiceTest, RestoreRefusalsChangeNothing) {
  const std::string user_id = database.add_user("amina", "correct password");
  auto connection = database.connect();
  auto& db = database.main();
  struct Case {
    const char* name;
    std::string before;  // SQL run after the remembered sign-in
    bool other_key_store;
  };
  const Case cases[] = {
      {"user deactivated", "UPDATE users SET is_active=0", false},
      {"expired", "UPDATE sessions SET expires_at=datetime('now','-1 second')", false},
      {"not persistent", "UPDATE sessions SET persistent=0", false},
      {"role deleted", "UPDATE users SET role_id=NULL", false},
      {"token hash replaced", "UPDATE sessions SET token_hash='$argon2id$v=19$m=8,t=1,p=1$AAAAAAAAAAA$AAAAAA'", false},
      {"credential damaged", "UPDATE sessions SET protected_credential=X'00'", false},
      {"another user's key store", "", true},
  };
  for (const auto& c : cases) {
    db.exec("DELETE FROM sessions; UPDATE users SET is_active=1, role_id=(SELECT id FROM roles WHERE name='RH')");
    auto signed_in = sign_in(connection, "amina", "correct password", true);
    ASSERT_TRUE(signed_in.ok()) << c.name;
    if (!c.before.empty()) db.exec(c.before);
    // ifnull keeps a NULL column from turning the whole || chain into NULL. Without it, two
    // snapshots could match even though they hold different rows.
    const std::string snapshot_sql =
        "SELECT id||token_hash||persistent||ifnull(expires_at,'-')||last_seen_at||ifnull(hex(protected_credential),'-') "
        "FROM sessions";
    const std::string before = first_text(db, snapshot_sql);
    // Pointing XDG_CONFIG_HOME at another directory gives the restore a key store that cannot open
    // this credential. The variable is set back straight after the call, so later cases use the
    // fixture's store.
    if (c.other_key_store) ::setenv("XDG_CONFIG_HOME", (database.root() / "other-user").c_str(), 1);
    auto restored = restore_remembered_session(connection);
    if (c.other_key_store) ::setenv("XDG_CONFIG_HOME", database.config_home().c_str(), 1);
    ASSERT_FALSE(restored.ok()) << c.name;
    EXPECT_EQ(restored.error(), "Session expired.") << c.name;
    EXPECT_EQ(first_text(db, snapshot_sql), before) << c.name;
    EXPECT_FALSE(connection.in_transaction()) << c.name;
  }
}

// Here XDG_CONFIG_HOME names a plain file, so no key store can be made there. A remembered sign-in
// is then refused with its own message and leaves no session row. A sign-in that is not remembered
// never touches the store, so it still succeeds.
TEST_F(AuthServiceTest, ProtectionFailureRefusesARememberedSignIn) {
  database.add_user("amina", "correct password");
  { std::ofstream(database.root() / "not-a-folder") << "x"; }
  ::setenv("XDG_CONFIG_HOME", (database.root() / "not-a-folder").c_str(), 1);
  auto connection = database.connect();
  auto remembered = sign_in(connection, "amina", "correct password", true);
  ASSERT_FALSE(remembered.ok());
  EXPECT_EQ(remembered.error(), "Protected session storage unavailable.");
  EXPECT_EQ(first_number(database.main(), "SELECT COUNT(*) FROM sessions"), 0);
  // Without remembering, no protection is needed.
  EXPECT_TRUE(sign_in(connection, "amina", "correct password", false).ok());
  ::setenv("XDG_CONFIG_HOME", database.config_home().c_str(), 1);
}

// Each sign-in opens its own session. sign_out removes only the one named and logs auth.logout for
// its user.
TEST_F(AuthServiceTest, SignOutDeletesOnlyTheNamedSession) {
  const std::string user_id = database.add_user("amina", "correct password");
  auto connection = database.connect();
  auto first = sign_in(connection, "amina", "correct password", false);
  auto second = sign_in(connection, "amina", "correct password", false);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  auto& db = database.main();
  ASSERT_TRUE(sign_out(connection, first->session_id).ok());
  EXPECT_EQ(first_number(db, "SELECT COUNT(*) FROM sessions"), 1);
  EXPECT_EQ(first_text(db, "SELECT id FROM sessions"), second->session_id);
  EXPECT_EQ(
      first_text(
          db, "SELECT action||'|'||entity||'|'||entity_id||'|'||metadata FROM audit_logs WHERE action='auth.logout'"),
      "auth.logout|user|" + user_id + "|{}");
  // An id with no row: no audit row, still a success.
  ASSERT_TRUE(sign_out(connection, "no-such-session").ok());
  EXPECT_EQ(first_number(db, "SELECT COUNT(*) FROM audit_logs WHERE action='auth.logout'"), 1);
}

// Dropping audit_logs makes the audit write fail after the session insert, inside the sign-in
// transaction. The caller gets the generic storage message, not an authentication one.
TEST_F(AuthServiceTest, DatabaseFailuresAreReportedAsSuch) {
  database.add_user("amina", "correct password");
  auto connection = database.connect();
  database.main().exec("DROP TABLE audit_logs");
  auto result = sign_in(connection, "amina", "correct password", true);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Unable to complete the requested operation.");
  // The transaction was rolled back: no session row.
  EXPECT_EQ(first_number(database.main(), "SELECT COUNT(*) FROM sessions"), 0);
  // Without the sessions table, restore does not report "Session expired." and sign_out does not
  // succeed on an unknown id, as it otherwise would. Both report the storage failure.
  database.main().exec("DROP TABLE sessions");
  EXPECT_EQ(restore_remembered_session(connection).error(), "Unable to complete the requested operation.");
  EXPECT_EQ(sign_out(connection, "x").error(), "Unable to complete the requested operation.");
}

// Only a password_changes row with required=1 gives true. A row with required=0, a user with no
// row and an unknown id all give false. A missing table is reported with the code "AUTH_STORAGE".
TEST_F(AuthServiceTest, PendingPasswordChange) {
  const std::string with_row = database.add_user("amina", "correct password");
  const std::string cleared = database.add_user("youssef", "correct password");
  const std::string without_row = database.add_user("karim", "correct password");
  auto& db = database.main();
  db.exec("INSERT INTO password_changes(user_id,required) VALUES('" + with_row + "',1),('" + cleared + "',0)");
  struct Case {
    std::string user;
    bool expected;
  };
  for (const Case& c : {Case{with_row, true}, Case{cleared, false}, Case{without_row, false}, Case{"unknown", false}}) {
    auto required = is_password_change_required(db, c.user);
    ASSERT_TRUE(required.ok());
    EXPECT_EQ(*required, c.expected) << c.user;
  }
  db.exec("DROP TABLE password_changes");
  EXPECT_EQ(is_password_change_required(db, with_row).error(), "AUTH_STORAGE");
}

}  // namespace
}  // namespace tavrel::access
