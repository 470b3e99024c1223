// First-run setup, sign-in, sign-out and remembered sign-in, through the headless driver on a
// fresh data directory, as the window calls them.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "database/sqlite.hpp"
#include "access/password.hpp"
#include "support/ipc_driver.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using test_support::first_number;
using test_support::first_text;
using test_support::IpcDriver;
using test_support::TempDir;

// Used by setup and every sign-in; the tests also check that it never appears in the driver's
// standard error.
constexpr const char* kAdminPassword = "Motdepasse-2025";
// "TVL-REC-" followed by 16 groups of four uppercase hex digits joined by dashes: 8 + 4 + 15 × 5 =
// 87 characters. A failed match reports only the length, not the key.
const std::regex kRecoveryKeyPattern("^TVL-REC-[0-9A-F]{4}(-[0-9A-F]{4}){15}$");

// The padded company name and phone test trimming, and the null email leaves the phone as the only
// contact.
Json setup_input() {
  return Json{{"language", "fr"},           {"companyName", " Atlas Textiles "}, {"city", "Casablanca"},
              {"phone", " 0522000000 "},    {"email", nullptr},                  {"fullName", "Amina Berrada"},
              {"username", "admin"},        {"password", kAdminPassword}};
}

// Follows the identifier and package name set in default_shell_config, under the data folder of
// the driver's root.
fs::path database_file(const fs::path& root) { return root / "data" / "com.tavrel.orvanta" / "tavrel-orvanta.db"; }

// A plain connection to the installation's database, beside the running driver.
database::Connection open_database_file(const fs::path& root) {
  // Without SQLITE_OPEN_CREATE, this fails unless the driver has already created the database.
  auto connection = database::Connection::open(database_file(root).string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI);
  // Waits up to 5000 ms for the driver's locks instead of failing at once with SQLITE_BUSY.
  connection.exec("PRAGMA busy_timeout = 5000;");
  return connection;
}

// A user of an existing role with a cheap hash of `password`.
void add_user(const fs::path& root, const std::string& username, const std::string& password, const std::string& role,
              bool active = true) {
  auto connection = open_database_file(root);
  auto hash = access::hash_secret_with_cost(password, access::Argon2Cost{8, 1});
  ASSERT_TRUE(hash.ok());
  // INSERT … SELECT takes role_id by role name; if no role has that name, the SELECT yields no row
  // and no user is inserted.
  connection
      .prepare_uncached(
          "INSERT INTO users(id,role_id,full_name,username,password_hash,is_active) "
          "SELECT lower(hex(randomblob(16))), id, 'Fixture user', ?1, ?2, ?3 FROM roles WHERE name=?4")
      .bind_all(username, *hash, active, role)
      .run();
}

// Records a failure but returns null instead of stopping, so the test goes on and reports later
// mismatches too.
Json ok_of(const Json& answer) {
  EXPECT_TRUE(answer.contains("ok")) << answer.dump();
  return answer.contains("ok") ? answer["ok"] : Json();
}

Json err_of(const Json& answer) {
  EXPECT_TRUE(answer.contains("err")) << answer.dump();
  return answer.contains("err") ? answer["err"] : Json();
}

// Callers compare against an exact ordered list, so an extra, missing or reordered field fails the
// test.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// Sets the installation up and signs the administrator in; returns the sign-in result.
Json set_up_and_sign_in(IpcDriver& driver, bool remember_me) {
  const Json setup = ok_of(driver.call("complete_initial_setup", Json{{"input", setup_input()}}));
  EXPECT_EQ(setup["status"], "success");
  return ok_of(driver.call("login", Json{{"username", "admin"}, {"password", kAdminPassword}, {"rememberMe", remember_me}}));
}

// send_line writes the raw request text, so a repeated key and extra white space reach the command
// unchanged instead of being rebuilt by call.
TEST(DriverArguments, ReachTheCommandAsWritten) {
  TempDir root;
  IpcDriver driver(root.path());
  set_up_and_sign_in(driver, false);
  // A repeated key reaches the command's own reading, which refuses it, as through the window.
  driver.send_line(R"({"id":"twice","cmd":"mutate_role","args":{"input":{"operation":"create","name":"Paie","name":"Autre"}}})");
  // The refusal is in the command's argument-reading message format, not a transport error.
  EXPECT_EQ(err_of(driver.wait_for("twice")),
            "invalid args `input` for command `mutate_role`: duplicate field `name`");
  // The same request with spaces around keys and braces is accepted, so the line reader does not
  // depend on compact JSON.
  driver.send_line(R"({"id":"spaced", "cmd":"mutate_role", "args": { "input" : {"operation":"create","name":"Paie"} } })");
  EXPECT_TRUE(driver.wait_for("spaced").contains("ok"));
  EXPECT_EQ(driver.finish(), 0);
}

TEST(SetupCommands, FreshInstallationIsSetUpOnce) {
  TempDir root;
  IpcDriver driver(root.path());
  EXPECT_EQ(ok_of(driver.call("check_app_initialized", Json::object())), false);
  const Json result = ok_of(driver.call("complete_initial_setup", Json{{"input", setup_input()}}));
  // Exactly these two fields, in this order.
  EXPECT_EQ(keys_of(result), (std::vector<std::string>{"status", "recoveryKey"}));
  EXPECT_EQ(result["status"], "success");
  const std::string key = result["recoveryKey"].get<std::string>();
  EXPECT_TRUE(std::regex_match(key, kRecoveryKeyPattern)) << key.size();
  EXPECT_EQ(ok_of(driver.call("check_app_initialized", Json::object())), true);
  // A second setup is not an error: it answers already_configured with a null key.
  EXPECT_EQ(ok_of(driver.call("complete_initial_setup", Json{{"input", setup_input()}})).dump(),
            R"({"status":"already_configured","recoveryKey":null})");

  auto db = open_database_file(root.path());
  // The company name was stored trimmed, but the phone kept its spaces and the null email became
  // SQL NULL.
  EXPECT_EQ(first_text(db, "SELECT name||'|'||city||'|'||phone||'|'||ifnull(email,'NULL') FROM companies"),
            "Atlas Textiles|Casablanca| 0522000000 |NULL");
  EXPECT_EQ(first_number(db, "SELECT COUNT(*) FROM companies"), 1);
  const std::string hash = first_text(db,
                                      "SELECT u.password_hash FROM users u JOIN roles r ON r.id=u.role_id WHERE "
                                      "r.name='Administrator' AND u.username='admin' AND u.full_name='Amina Berrada'");
  // 31 characters of "$argon2id$v=19$m=19456,t=2,p=1$", 22 of salt, one "$" and 43 of hash make
  // 97. That is unpadded base64 of a 16-byte salt and a 32-byte hash.
  EXPECT_EQ(hash.size(), 97u);
  EXPECT_TRUE(std::regex_match(hash, std::regex(R"(^\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43}$)")))
      << hash;
  // Five system roles, listed in insertion order.
  EXPECT_EQ(
      first_text(db, "SELECT group_concat(name, ',') FROM (SELECT name FROM roles WHERE is_system=1 ORDER BY rowid)"),
      "Administrator,RH,Comptable,Manager,Lecture seule");
  EXPECT_EQ(first_number(db, "SELECT COUNT(*) FROM permissions"), 48);
  // Per-role permission counts; the LEFT JOIN keeps a role with none as 0, and Administrator holds
  // all 48.
  EXPECT_EQ(
      first_text(db,
                 "SELECT group_concat(name||' '||n, ', ') FROM (SELECT r.name, COUNT(rp.permission_id) n FROM roles r "
                 "LEFT JOIN role_permissions rp ON rp.role_id=r.id GROUP BY r.id ORDER BY r.rowid)"),
      "Administrator 48, RH 38, Comptable 8, Manager 8, Lecture seule 5");
  EXPECT_EQ(
      first_text(db,
                 "SELECT group_concat(key||'='||value, ',') FROM (SELECT * FROM application_settings WHERE key IN "
                 "('app_initialized','default_language') ORDER BY key)"),
      "app_initialized=true,default_language=fr");
  // Each (=) comparison yields 1 when true, so "1|1" ties the audit row to the company and the
  // administrator.
  EXPECT_EQ(
      first_text(db,
                 "SELECT a.action||'|'||a.entity||'|'||(a.entity_id=c.id)||'|'||(a.user_id=u.id)||'|'||a.metadata "
                 "FROM audit_logs a, companies c, users u WHERE a.action='setup.completed'"),
      "setup.completed|application|1|1|{}");
  EXPECT_EQ(first_number(db, "SELECT COUNT(*) FROM audit_logs"), 1);
  // Only a verifier of the recovery key is stored, and the answered key must match it.
  EXPECT_TRUE(access::verify_password(key, first_text(db, "SELECT verifier FROM recovery_owner WHERE singleton=1")));

  // The log is read after finish, once the driver process has ended.
  EXPECT_EQ(driver.finish(), 0);
  // Secrets never reach the logs.
  const std::string log = driver.stderr_text();
  EXPECT_EQ(log.find(key), std::string::npos);
  EXPECT_EQ(log.find(kAdminPassword), std::string::npos);
}

TEST(SetupCommands, ValidationOrderAndCodes) {
  TempDir root;
  IpcDriver driver(root.path());
  struct Case {
    const char* name;
    Json changes;
    Json expected;  // an error value, or null for a successful setup
  };
  // The cases run in order on one driver. Only the Arabic password case succeeds, so the last case
  // checks that validation still answers its code once the installation is set up, rather than
  // already_configured.
  const Case cases[] = {
      {"empty company before a bad language", {{"companyName", "  "}, {"language", "en"}}, "SETUP_COMPANY"},
      {"empty city", {{"city", "\t"}}, "SETUP_CITY"},
      {"no phone nor email", {{"phone", nullptr}}, "SETUP_CONTACT"},
      {"contact of white space only", {{"phone", "  "}, {"email", "\u3000"}}, "SETUP_CONTACT"},
      {"empty full name", {{"fullName", " "}}, "SETUP_ADMIN"},
      {"user name of two letters", {{"username", " ab "}}, "SETUP_USERNAME"},
      {"user name of 129 code points", {{"username", std::string(129, 'u')}}, "SETUP_USERNAME"},
      {"language in capitals", {{"language", "FR"}}, "SETUP_LANGUAGE"},
      {"language with a space", {{"language", "fr "}}, "SETUP_LANGUAGE"},
      {"nine ASCII letters", {{"password", "abcdefghi"}}, "PASSWORD_POLICY"},
      {"1025 bytes", {{"password", std::string(1025, 'p')}}, "PASSWORD_POLICY"},
      {"phone of wrong type", {{"phone", 5}},
       "invalid args `input` for command `complete_initial_setup`: invalid type: integer `5`, expected a string"},
      {"five Arabic letters (10 bytes)", {{"password", "\u0627\u0628\u062a\u062b\u062c"}}, nullptr},
      {"after setup, an invalid input keeps its code", {{"city", ""}}, "SETUP_CITY"},
  };
  for (const auto& c : cases) {
    Json input = setup_input();
    // Each case starts from a fresh setup_input and overwrites only the listed fields.
    for (const auto& item : c.changes.items()) input[item.key()] = item.value();
    const Json answer = driver.call("complete_initial_setup", Json{{"input", input}});
    if (c.expected.is_null()) {
      EXPECT_EQ(ok_of(answer)["status"], "success") << c.name;
    } else {
      EXPECT_EQ(err_of(answer), c.expected) << c.name;
    }
  }
  // Without input, the argument reader refuses the call before any setup validation runs.
  EXPECT_EQ(err_of(driver.call("complete_initial_setup", Json::object())),
            "invalid args `input` for command `complete_initial_setup`: command complete_initial_setup missing required "
            "key input");
  EXPECT_EQ(driver.finish(), 0);
}

TEST(SignInCommands, LoginLogoutAndPermissions) {
  TempDir root;
  IpcDriver driver(root.path());
  const Json signed_in = set_up_and_sign_in(driver, false);
  EXPECT_EQ(keys_of(signed_in), (std::vector<std::string>{"user", "sessionId"}));
  EXPECT_EQ(keys_of(signed_in["user"]),
            (std::vector<std::string>{"id", "fullName", "username", "role", "isActive", "mustChangePassword"}));
  const std::string admin_id = signed_in["user"]["id"];
  const std::string session_id = signed_in["sessionId"];
  EXPECT_EQ(signed_in["user"]["fullName"], "Amina Berrada");
  EXPECT_EQ(signed_in["user"]["role"], "Administrator");
  EXPECT_EQ(signed_in["user"]["isActive"], true);
  EXPECT_EQ(signed_in["user"]["mustChangePassword"], false);

  // Every code of the catalogue, ascending.
  auto db = open_database_file(root.path());
  std::vector<std::string> all_codes;
  {
    auto statement = db.prepare_uncached("SELECT code FROM permissions");
    while (statement.step()) all_codes.push_back(statement.get_text(0));
  }
  // Sorted because the command is expected to answer the codes in ascending order.
  std::sort(all_codes.begin(), all_codes.end());
  ASSERT_EQ(all_codes.size(), 48u);
  // The administrator gets every catalogue code.
  EXPECT_EQ(ok_of(driver.call("get_user_permissions", Json{{"userId", admin_id}})), Json(all_codes));

  // Refusals answer alike; names are trimmed, case-sensitive; the mended limit counts code points.
  add_user(root.path(), "sleeping", "fixture password", "RH", /*active=*/false);
  std::string arabic_128;
  // U+0639 takes two bytes in UTF-8, so 128 of them make 256 bytes. The name limit counts code
  // points: 128 signs in, 129 is refused.
  for (int i = 0; i < 128; ++i) arabic_128 += "\u0639";  // 256 bytes
  add_user(root.path(), arabic_128, "fixture password", "Administrator");
  struct Case {
    const char* name;
    std::string username;
    std::string password;
    bool signs_in;
  };
  // The no-break space and tab around "admin" are trimmed, while letter case must match. Unknown
  // user, wrong password, inactive user, overlong name and overlong password all get the same
  // message.
  const Case cases[] = {
      {"white space around the name", "\u00a0 admin\t", kAdminPassword, true},
      {"other letter case", "Admin", kAdminPassword, false},
      {"unknown user", "nobody", kAdminPassword, false},
      {"wrong password", "admin", "Motdepasse-2024", false},
      {"inactive user with the right password", "sleeping", "fixture password", false},
      {"name of 128 Arabic letters (256 bytes)", arabic_128, "fixture password", true},
      {"name of 129 code points", arabic_128 + "\u0639", "fixture password", false},
      {"password over 1024 bytes", "admin", std::string(1025, 'p'), false},
  };
  for (const auto& c : cases) {
    const Json answer =
        driver.call("login", Json{{"username", c.username}, {"password", c.password}, {"rememberMe", false}});
    if (c.signs_in) {
      EXPECT_TRUE(answer.contains("ok")) << c.name << ": " << answer.dump();
    } else {
      EXPECT_EQ(err_of(answer), "Invalid username or password.") << c.name;
    }
  }
  // The last successful sign-in (the Arabic name) is the current session; sign the admin in again.
  const Json again = ok_of(driver.call("login", Json{{"username", " admin "}, {"password", kAdminPassword}, {"rememberMe", false}}));
  EXPECT_EQ(again["user"]["username"], "admin");
  const std::string current = again["sessionId"];

  // Signing out another session is refused at the gate, and the session goes on working.
  EXPECT_EQ(err_of(driver.call("logout", Json{{"sessionId", session_id}})), Json({{"code", "FORBIDDEN"}}));
  EXPECT_TRUE(driver.call("get_user_permissions", Json{{"userId", admin_id}}).contains("ok"));
  // Logout answers null, deletes the session row and writes one auth.logout audit row for the
  // user.
  EXPECT_EQ(ok_of(driver.call("logout", Json{{"sessionId", current}})), nullptr);
  EXPECT_EQ(first_number(db, "SELECT COUNT(*) FROM sessions WHERE id='" + current + "'"), 0);
  EXPECT_EQ(
      first_number(db, "SELECT COUNT(*) FROM audit_logs WHERE action='auth.logout' AND entity_id='" + admin_id + "'"),
      1);
  // With no current session, both gated commands and a second logout are refused.
  EXPECT_EQ(err_of(driver.call("get_user_permissions", Json{{"userId", admin_id}})), Json({{"code", "FORBIDDEN"}}));
  EXPECT_EQ(err_of(driver.call("logout", Json{{"sessionId", current}})), Json({{"code", "FORBIDDEN"}}));
  EXPECT_EQ(driver.finish(), 0);
  EXPECT_EQ(driver.stderr_text().find(kAdminPassword), std::string::npos);
}

TEST(SignInCommands, RememberedSignInSurvivesARestartOnlyForTheSameUser) {
  TempDir root;
  std::string session_id;
  std::string expires_at;
  std::string token_hash;
  std::string credential;
  {
    IpcDriver driver(root.path());
    const Json signed_in = set_up_and_sign_in(driver, true);
    session_id = signed_in["sessionId"];
    EXPECT_EQ(driver.finish(), 0);
  }
  {
    auto db = open_database_file(root.path());
    const std::string where = " FROM sessions WHERE id='" + session_id + "'";
    expires_at = first_text(db, "SELECT expires_at" + where);
    token_hash = first_text(db, "SELECT token_hash" + where);
    // Hex text of the stored credential; the helper's "NULL" would mean the remembered sign-in
    // stored none.
    credential = first_text(db, "SELECT hex(protected_credential)" + where);
    ASSERT_NE(credential, "NULL");
    // Seen an hour ago, so that the restore's new time is visibly later.
    db.exec("UPDATE sessions SET last_seen_at=datetime('now','-1 hour')");
  }

  // A copy of the database opened by another user's key store cannot take the session up.
  TempDir other;
  fs::create_directories(database_file(other.path()).parent_path());
  {
    auto db = open_database_file(root.path());
    // Moves the write-ahead log into the main file, so copying only the .db file carries the
    // session row.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE);");
  }
  fs::copy_file(database_file(root.path()), database_file(other.path()));
  {
    auto copy = open_database_file(other.path());
    ASSERT_EQ(first_text(copy, "SELECT hex(protected_credential) FROM sessions WHERE id='" + session_id + "'"),
              credential);
  }
  {
    IpcDriver copied(other.path());
    // A credential that will not open answers the same message as having no session.
    EXPECT_EQ(err_of(copied.call("restore_session", Json::object())), "Session expired.");
    EXPECT_EQ(copied.finish(), 0);
    // The credential was there but did not open under this key store.
    EXPECT_NE(copied.stderr_text().find("DPAPI_UNPROTECT_FAILED(code="), std::string::npos);
  }

  IpcDriver driver(root.path());
  const Json restored = ok_of(driver.call("restore_session", Json::object()));
  EXPECT_EQ(restored["sessionId"], session_id);
  EXPECT_EQ(restored["user"]["username"], "admin");
  EXPECT_EQ(restored["user"]["mustChangePassword"], false);
  // The restored session is the current one.
  EXPECT_TRUE(driver.call("get_user_permissions", Json{{"userId", restored["user"]["id"]}}).contains("ok"));
  {
    auto db = open_database_file(root.path());
    const std::string where = " FROM sessions WHERE id='" + session_id + "'";
    // Restoring does not extend the expiry, but it refreshes last_seen_at past the hour it was set
    // back.
    EXPECT_EQ(first_text(db, "SELECT expires_at" + where), expires_at);
    EXPECT_EQ(first_number(db, "SELECT last_seen_at > datetime('now','-10 minutes')" + where), 1);
    // The restore rotates the token hash and the protected credential.
    EXPECT_NE(first_text(db, "SELECT token_hash" + where), token_hash);
    EXPECT_NE(first_text(db, "SELECT hex(protected_credential)" + where), credential);
  }

  // A sign-in that is not remembered ends with the process.
  ok_of(driver.call("login", Json{{"username", "admin"}, {"password", kAdminPassword}, {"rememberMe", false}}));
  EXPECT_EQ(driver.finish(), 0);
  IpcDriver after(root.path());
  EXPECT_EQ(err_of(after.call("restore_session", Json::object())), "Session expired.");
  EXPECT_EQ(after.finish(), 0);
}

TEST(SignInCommands, AnUnreadablePendingChangeAnswersAuthStorageAndLeavesNoUsableSession) {
  TempDir root;
  // Each lambda opens and closes its own connection, so no handle stays open across the driver's
  // calls.
  const auto count = [&](const std::string& sql) {
    auto db = open_database_file(root.path());
    return first_number(db, sql);
  };
  const auto rename_table = [&](const char* from, const char* to) {
    auto db = open_database_file(root.path());
    db.exec(std::string("ALTER TABLE ") + from + " RENAME TO " + to);
  };
  const Json remembered = Json{{"username", "admin"}, {"password", kAdminPassword}, {"rememberMe", true}};
  {
    IpcDriver driver(root.path());
    const Json first = set_up_and_sign_in(driver, true);
    ASSERT_EQ(count("SELECT COUNT(*) FROM sessions"), 1);

    // A sign-in that cannot read the pending change: the code, and nothing of the new session.
    rename_table("password_changes", "password_changes_aside");
    EXPECT_EQ(err_of(driver.call("login", remembered)), "AUTH_STORAGE");
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id='" + first["sessionId"].get<std::string>() + "'"), 1);
    rename_table("password_changes_aside", "password_changes");
    // The earlier sign-in stays the current session; its remembered credential went with the
    // attempt, as every sign-in clears them.
    EXPECT_TRUE(driver.call("get_user_permissions", Json{{"userId", first["user"]["id"]}}).contains("ok"));
    // The failed attempt still cleared the remembered credential of the earlier sign-in.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE protected_credential IS NOT NULL"), 0);

    // A remembered sign-in for the restore below.
    ok_of(driver.call("login", remembered));
    EXPECT_EQ(driver.finish(), 0);
  }
  // Counted after the driver has exited, so this is what the next start can restore.
  ASSERT_EQ(count("SELECT COUNT(*) FROM sessions WHERE protected_credential IS NOT NULL"), 1);

  // A restore that cannot read the pending change after its rotation deletes the restored row.
  rename_table("password_changes", "password_changes_aside");
  {
    IpcDriver driver(root.path());
    EXPECT_EQ(err_of(driver.call("restore_session", Json::object())), "AUTH_STORAGE");
    // The restored row was removed, not just left without a credential.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE protected_credential IS NOT NULL"), 0);
    EXPECT_EQ(driver.finish(), 0);
  }
  rename_table("password_changes_aside", "password_changes");
  {
    // Once the table is back, nothing signs the user in without a password.
    IpcDriver driver(root.path());
    EXPECT_EQ(err_of(driver.call("restore_session", Json::object())), "Session expired.");
    // A password sign-in still works once the table is back.
    EXPECT_EQ(ok_of(driver.call("login", remembered))["user"]["mustChangePassword"], false);
    EXPECT_EQ(driver.finish(), 0);
  }
}

// A name that is not UTF-8 written straight into the database (a file changed by hand) never
// locks its administrator out: the sign-in and the restore at the next start answer the name with
// U+FFFD in place of the bytes that do not read, and each sign-in writes its one audit row.
TEST(SignInCommands, AnAdministratorWhoseNameIsNotUtf8SignsInAndIsRestored) {
  TempDir root;
  // Each unreadable part of the stored name is expected to come back as one U+FFFD.
  const std::string shown = "Amina\xEF\xBF\xBD \xEF\xBF\xBD";
  const auto logins = [&] {
    auto db = open_database_file(root.path());
    return first_number(db, "SELECT COUNT(*) FROM audit_logs WHERE action='auth.login'");
  };
  {
    IpcDriver driver(root.path());
    set_up_and_sign_in(driver, false);
    {
      auto db = open_database_file(root.path());
      // "Amina", a lone byte, a space and a cut sequence.
      db.exec("UPDATE users SET full_name = CAST(X'416D696E61FF20C3' AS TEXT) WHERE username = 'admin'");
    }
    // A wrong password is refused normally despite the unreadable name.
    EXPECT_EQ(err_of(driver.call("login", Json{{"username", "admin"}, {"password", "Mauvais-2025"}, {"rememberMe", true}})),
              "Invalid username or password.");
    const Json signed_in =
        ok_of(driver.call("login", Json{{"username", "admin"}, {"password", kAdminPassword}, {"rememberMe", true}}));
    EXPECT_EQ(signed_in["user"]["fullName"], shown);
    EXPECT_EQ(signed_in["user"]["role"], "Administrator");
    EXPECT_TRUE(driver.call("get_user_permissions", Json{{"userId", signed_in["user"]["id"]}}).contains("ok"));
    // One auth.login row from setup's sign-in and one from the successful login; the refused
    // attempt wrote none.
    EXPECT_EQ(logins(), 2);
    EXPECT_EQ(driver.finish(), 0);
  }
  IpcDriver driver(root.path());
  // After a restart, the remembered session restores with the same replaced name.
  const Json restored = ok_of(driver.call("restore_session", Json::object()));
  EXPECT_EQ(restored["user"]["fullName"], shown);
  EXPECT_EQ(driver.finish(), 0);
}

}  // namespace
}  // namespace tavrel
