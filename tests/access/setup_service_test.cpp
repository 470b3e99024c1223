/*
 * Tests first-run setup. validate_setup_input checks a SetupInput field by field and reports the
 * first fault. prepare_setup turns valid input into a prepared value without a connection, and
 * apply_setup writes the installation through one connection. That write creates the company, the
 * administrator with an argon2id hash, the five system roles and their grants, the owner recovery
 * verifier, the settings and one audit row, and answers with a recovery key. Repeat runs,
 * leftovers of an unfinished setup and a storage failure are checked against snapshots of the
 * tables.
 */
#include "access/setup_service.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "access/password.hpp"
#include "support/auth_fixture.hpp"
#include "support/sql.hpp"

namespace tavrel::access {
namespace {

using test_support::AuthDatabase;
using test_support::first_number;
using test_support::first_text;

// Baseline that validation accepts. Padding on company, city, full name and user name tests
// trimming, while the phone keeps its spaces when stored. Email is absent, so the phone alone
// meets the contact rule.
SetupInput valid_input() {
  SetupInput input;
  input.language = "fr";
  input.company_name = "  Atlas Textiles ";
  input.city = " Casablanca";
  input.phone = " +212 522 000000 ";
  input.email = std::nullopt;
  input.full_name = " Amina Berrada ";
  input.username = " admin ";
  input.password = "correct password";
  return input;
}

// Each case alters the baseline once. The empty-company-and-bad-language case shows company is
// checked before language. Whitespace-only phone and email count as no contact. User names must be
// 3 to 128 code points after trimming, and language must be exactly "fr" or "ar". Passwords are
// measured in bytes without trimming: 9 bytes fail, 10 bytes of five Arabic letters pass, and 1025
// bytes fail.
TEST(SetupValidation, ChecksInOrderAndReportsTheFirstFault) {
  struct Case {
    const char* name;
    void (*change)(SetupInput&);
    const char* expected;  // nullptr: accepted
  };
  const Case cases[] = {
      {"valid", [](SetupInput&) {}, nullptr},
      {"empty company", [](SetupInput& i) { i.company_name = " \t"; }, "SETUP_COMPANY"},
      {"empty company and bad language", [](SetupInput& i) { i.company_name = ""; i.language = "en"; }, "SETUP_COMPANY"},
      {"empty city", [](SetupInput& i) { i.city = "\xE3\x80\x80"; }, "SETUP_CITY"},
      {"no contact", [](SetupInput& i) { i.phone.reset(); i.email.reset(); }, "SETUP_CONTACT"},
      {"contact of spaces only", [](SetupInput& i) { i.phone = "  "; i.email = "\xC2\xA0"; }, "SETUP_CONTACT"},
      {"email alone", [](SetupInput& i) { i.phone.reset(); i.email = "rh@example.ma"; }, nullptr},
      {"empty full name", [](SetupInput& i) { i.full_name = "  "; }, "SETUP_ADMIN"},
      {"two-letter user name", [](SetupInput& i) { i.username = " ab "; }, "SETUP_USERNAME"},
      {"three Arabic letters", [](SetupInput& i) { i.username = "\xD8\xB9\xD9\x84\xD9\x8A"; }, nullptr},
      {"128 code points", [](SetupInput& i) { i.username = std::string(128, 'u'); }, nullptr},
      {"129 code points", [](SetupInput& i) { i.username = std::string(129, 'u'); }, "SETUP_USERNAME"},
      {"language in capitals", [](SetupInput& i) { i.language = "FR"; }, "SETUP_LANGUAGE"},
      {"language with a space", [](SetupInput& i) { i.language = "ar "; }, "SETUP_LANGUAGE"},
      {"arabic", [](SetupInput& i) { i.language = "ar"; }, nullptr},
      {"nine-byte password", [](SetupInput& i) { i.password = "abcdefghi"; }, "PASSWORD_POLICY"},
      {"five Arabic letters (10 bytes)", [](SetupInput& i) { i.password = "\xD8\xA7\xD8\xA8\xD8\xAA\xD8\xAB\xD8\xAC"; }, nullptr},
      {"1025-byte password", [](SetupInput& i) { i.password = std::string(1025, 'p'); }, "PASSWORD_POLICY"},
      {"spaces count in the password", [](SetupInput& i) { i.password = " abcdefgh "; }, nullptr},
  };
  for (const auto& c : cases) {
    SetupInput input = valid_input();
    c.change(input);
    const Status status = validate_setup_input(input);
    if (c.expected == nullptr) {
      // status.error() is read only when the status is not ok.
      EXPECT_TRUE(status.ok()) << c.name << ": " << (status.ok() ? "" : status.error());
    } else {
      ASSERT_FALSE(status.ok()) << c.name;
      EXPECT_EQ(status.error(), c.expected) << c.name;
    }
  }
}

// run_setup mirrors the command. prepare_setup runs first, and its failure returns before a
// connection opens, so a validation error wins over "already configured". apply_setup then takes
// the prepared value by move.
class SetupServiceTest : public ::testing::Test {
 protected:
  Result<SetupResult> run_setup(const SetupInput& input) {
    auto prepared = prepare_setup(input);
    if (!prepared) return fail(prepared.error());
    auto connection = database.connect();
    return apply_setup(connection, input, std::move(prepared.value()));
  }
  // main() gives the test direct access for its assertions; connect() opens the connection that
  // setup and is_app_initialized use.
  AuthDatabase database;
};

TEST_F(SetupServiceTest, WritesTheInstallationOnceAndReturnsTheKeyOnce) {
  auto& db = database.main();
  {
    auto connection = database.connect();
    EXPECT_FALSE(is_app_initialized(connection).value());
  }
  // A fresh schema: 44 codes, no role, no grant.
  EXPECT_EQ(first_number(db, "SELECT COUNT(*) FROM permissions"), 44);
  EXPECT_EQ(first_number(db, "SELECT COUNT(*) FROM roles") + first_number(db, "SELECT COUNT(*) FROM role_permissions"),
            0);
  auto result = run_setup(valid_input());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->status, "success");
  ASSERT_TRUE(result->recovery_key.has_value());
  // The key is "TVL-REC-" followed by 16 groups of four upper-case hex digits joined by dashes.
  EXPECT_TRUE(std::regex_match(*result->recovery_key, std::regex("^TVL-REC-[0-9A-F]{4}(-[0-9A-F]{4}){15}$")));

  // Company name and city are stored trimmed, the phone as given with its spaces, and the absent
  // email as NULL.
  EXPECT_EQ(first_text(db, "SELECT name||'|'||city||'|'||phone||'|'||ifnull(email,'NULL') FROM companies"),
            "Atlas Textiles|Casablanca| +212 522 000000 |NULL");
  EXPECT_EQ(first_text(db,
                       "SELECT u.full_name||'|'||u.username||'|'||r.name||'|'||u.is_active||'|'||(u.company_id=c.id) "
                       "FROM users u JOIN roles r ON r.id=u.role_id, companies c"),
            "Amina Berrada|admin|Administrator|1|1");
  const std::string hash = first_text(db, "SELECT password_hash FROM users");
  // A 97-character argon2id string with m=19456, t=2, p=1, which verify_password accepts for the
  // original password.
  EXPECT_EQ(hash.size(), 97u);
  EXPECT_EQ(hash.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u);
  EXPECT_TRUE(verify_password("correct password", hash));
  // Five system roles in insertion order, all active and at revision 0.
  EXPECT_EQ(first_text(db,
                       "SELECT group_concat(name||':'||is_system||':'||is_active||':'||revision, ',') FROM "
                       "(SELECT * FROM roles ORDER BY rowid)"),
            "Administrator:1:1:0,RH:1:1:0,Comptable:1:1:0,Manager:1:1:0,Lecture seule:1:1:0");
  EXPECT_EQ(first_text(db, "SELECT description FROM roles WHERE name='Manager'"),
            "Accès limité à la gestion d'équipe.");
  // The owner key: only its verifier is stored.
  EXPECT_EQ(
      first_text(db,
                 "SELECT (o.user_id=u.id)||'|'||o.failures||'|'||o.retry_after||'|'||ifnull(o.pending_verifier,'NULL') "
                 "FROM recovery_owner o, users u"),
      "1|0|0|NULL");
  // The stored verifier accepts the returned key. Failures and retry_after start at 0, and no
  // pending verifier exists.
  EXPECT_TRUE(verify_password(*result->recovery_key, first_text(db, "SELECT verifier FROM recovery_owner")));
  EXPECT_EQ(
      first_text(
          db,
          "SELECT group_concat(key||'='||value||'/'||value_type||'/'||category||'/'||is_system, ',') FROM "
          "(SELECT * FROM application_settings WHERE key IN ('app_initialized','default_language') ORDER BY key)"),
      "app_initialized=true/string/application/0,default_language=fr/string/application/0");
  // One audit row covers the whole setup. It is attributed to the new user, uses the company as
  // entity, has metadata "{}" and no module.
  EXPECT_EQ(first_text(
                db,
                "SELECT (a.user_id=u.id)||'|'||a.action||'|'||a.entity||'|'||(a.entity_id=c.id)||'|'||a.metadata||'|'||"
                "ifnull(a.module,'NULL') FROM audit_logs a, users u, companies c"),
            "1|setup.completed|application|1|{}|NULL");
  // The catalogue and the grants of the built-in roles.
  EXPECT_EQ(first_number(db, "SELECT COUNT(*) FROM permissions"), 48);
  // Returns a role's codes sorted and space-joined, so each grant set compares as one string.
  const auto codes_of = [&](const char* role) {
    return first_text(
        db, std::string("SELECT group_concat(code, ' ') FROM (SELECT p.code FROM role_permissions rp JOIN roles r "
                        "ON r.id=rp.role_id JOIN permissions p ON p.id=rp.permission_id WHERE r.name='") +
                role + "' ORDER BY p.code)");
  };
  EXPECT_EQ(first_number(db,
                         "SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id=rp.role_id WHERE "
                         "r.name='Administrator'"),
            48);
  EXPECT_EQ(codes_of("RH"),
            "absence.create absence.justify absence.read attendance.import attendance.manage attendance.record "
            "attendance.view contracts.archive contracts.create contracts.edit contracts.manage contracts.view "
            "departments.archive departments.create departments.edit departments.view documents.manage documents.view "
            "employees.archive employees.create employees.edit employees.manage employees.view leave.approve "
            "leave.create leave.manage_entitlements leave.manage_types leave.read overtime.approve overtime.manage "
            "overtime.view positions.archive positions.create positions.edit positions.view reports.export "
            "reports.view salary.view");
  EXPECT_EQ(codes_of("Comptable"),
            "contracts.view departments.view documents.view employees.view positions.view reports.export reports.view "
            "salary.view");
  EXPECT_EQ(codes_of("Manager"),
            "attendance.record attendance.view contracts.view departments.view documents.view employees.view "
            "positions.view reports.view");
  EXPECT_EQ(codes_of("Lecture seule"), "contracts.view departments.view employees.view positions.view reports.view");
  // The four codes only setup seeds have a fresh id and no description.
  EXPECT_EQ(first_number(db,
                         "SELECT COUNT(*) FROM permissions WHERE code IN ('employees.delete','settings.manage',"
                         "'users.manage','backup.manage') AND description IS NULL AND length(id)=36"),
            4);

  {
    auto connection = database.connect();
    EXPECT_TRUE(is_app_initialized(connection).value());
  }

  // A second setup changes nothing, residue cleanup included.
  const std::string snapshot_sql =
      "SELECT (SELECT group_concat(id||name) FROM companies)||(SELECT group_concat(id||username||password_hash) FROM users)||"
      "(SELECT verifier FROM recovery_owner)||(SELECT COUNT(*) FROM audit_logs)||(SELECT COUNT(*) FROM role_permissions)";
  const std::string before = first_text(db, snapshot_sql);
  SetupInput other = valid_input();
  other.username = "someone";
  auto second = run_setup(other);
  ASSERT_TRUE(second.ok());
  // The second run answers already_configured with a null key, so the recovery key is not handed
  // out again.
  EXPECT_EQ(to_json(*second).dump(), R"({"status":"already_configured","recoveryKey":null})");
  EXPECT_EQ(first_text(db, snapshot_sql), before);
  // An invalid input is still refused with its own code rather than "already configured".
  other.city = "";
  EXPECT_EQ(run_setup(other).error(), "SETUP_CITY");
}

// is_app_initialized accepts only the exact word "true": upper case, "false" and a trailing space
// all count as not set up.
TEST_F(SetupServiceTest, OnlyTheExactWordTrueMarksTheInstallationSetUp) {
  auto& db = database.main();
  for (const char* value : {"TRUE", "false", "true "}) {
    db.exec("DELETE FROM application_settings");
    db.prepare_uncached("INSERT INTO application_settings(key,value) VALUES('app_initialized',?1)").bind(1, value).run();
    auto connection = database.connect();
    EXPECT_FALSE(is_app_initialized(connection).value()) << value;
  }
  // Such a state is not set up: setup runs and replaces the row.
  auto result = run_setup(valid_input());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->status, "success");
  // The row holding the rejected value is replaced by "true".
  EXPECT_EQ(first_text(db, "SELECT value FROM application_settings WHERE key='app_initialized'"), "true");
}

// An earlier administrator, company, setup audit row and default language are replaced by the new
// run. A pre-existing RH role keeps its id and description, becomes a system role, and keeps its
// grant of a code outside the catalogue.
TEST_F(SetupServiceTest, ResidueOfAnUnfinishedSetupIsReplacedAndExistingRolesKept) {
  auto& db = database.main();
  database.add_user("old-admin", "old password", "Administrator");
  db.exec(
      "INSERT INTO roles(id,name,description) VALUES('kept-rh','RH','Old text');"
      "INSERT INTO permissions(id,code) VALUES('custom','custom.code');"
      "INSERT INTO role_permissions VALUES('kept-rh','custom');"
      "INSERT INTO companies(id,name) VALUES('old-company','Old');"
      "INSERT INTO application_settings(key,value) VALUES('default_language','ar');"
      "INSERT INTO audit_logs(id,action,entity) VALUES('old-audit','setup.completed','application');");
  auto result = run_setup(valid_input());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(first_text(db, "SELECT group_concat(username) FROM users"), "admin");
  EXPECT_EQ(first_text(db, "SELECT group_concat(name) FROM companies"), "Atlas Textiles");
  EXPECT_EQ(first_number(db, "SELECT COUNT(*) FROM audit_logs WHERE action='setup.completed'"), 1);
  EXPECT_EQ(first_text(db, "SELECT id||'|'||description||'|'||is_system FROM roles WHERE name='RH'"),
            "kept-rh|Old text|1");
  EXPECT_EQ(
      first_number(db, "SELECT COUNT(*) FROM role_permissions WHERE role_id='kept-rh' AND permission_id='custom'"), 1);
  EXPECT_EQ(first_text(db, "SELECT value FROM application_settings WHERE key='default_language'"), "fr");
}

// The Manager-role "admin" survives the cleanup that removed the Administrator-role user in the
// previous test, so the new administrator's user name is taken. apply_setup answers AUTH_STORAGE,
// and every table count matches the count before the run.
TEST_F(SetupServiceTest, AStorageFailureKeepsNothing) {
  auto& db = database.main();
  // A remaining user of another role holds the administrator's user name.
  database.add_user("admin", "old password", "Manager");
  const std::string count_sql =
      "SELECT (SELECT COUNT(*) FROM companies)||'|'||(SELECT COUNT(*) FROM roles)||'|'||(SELECT COUNT(*) FROM users)||'|'||"
      "(SELECT COUNT(*) FROM permissions)||'|'||(SELECT COUNT(*) FROM application_settings)||'|'||"
      "(SELECT COUNT(*) FROM audit_logs)||'|'||(SELECT COUNT(*) FROM recovery_owner)";
  const std::string before = first_text(db, count_sql);
  auto result = run_setup(valid_input());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "AUTH_STORAGE");
  EXPECT_EQ(first_text(db, count_sql), before);
}

}  // namespace
}  // namespace tavrel::access
