/*
 * Tests account administration against an AccountsFixture holding three users (admin, HR and
 * reader). It covers creating, updating and toggling accounts, the rule that keeps one active
 * administrator, session removal, audit rows and the reading commands. Input passes through
 * prepare_new_user or check_account_names before the database call, as the helpers below do, so
 * name faults appear before any stored check. Refusal tests also assert that no user was added and
 * no audit row written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/rbac.hpp"
#include "access/admin_audit.hpp"
#include "access/user_accounts.hpp"
#include "support/accounts_fixture.hpp"

namespace tavrel {
namespace {

using access::CreateUserInput;
using access::UpdateUserInput;
using testing::AccountsFixture;

// Builds multi-byte strings by repetition, such as 129 two-byte letters that exceed the 128 code
// point limit.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Runs create_user the way the command does: names and password first, then the database.
Result<access::UserRecord> create(AccountsFixture& f, const CreateUserInput& input) {
  auto prepared = access::prepare_new_user(input);
  if (!prepared) return fail(prepared.error());
  return access::create_user(f.connection(), f.session(), *prepared);
}

// Mirrors create for updates: check_account_names trims and checks both names, and its result, not
// the raw input, reaches update_user.
Status update(AccountsFixture& f, const UpdateUserInput& input) {
  auto names = access::check_account_names(input.full_name, input.username);
  if (!names) return fail(names.error());
  return access::update_user(f.connection(), f.session(), input, *names);
}

// Names come first, so a short password is not reported while a name is bad. Password length
// follows, then the role, where unknown and inactive roles share RBAC_INACTIVE. A taken user name
// comes last with the generic error. The fixture's three users remain.
TEST(CreateUser, RefusalsInTheirOrder) {
  AccountsFixture f;
  f.sign_in(f.admin_id);
  const std::string rh = f.role_id("RH");
  const std::string inactive = f.add_role("Ancien", {}, false, false);
  const std::string good = "long-enough-pw";
  struct Case {
    const char* name;
    CreateUserInput input;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"blank full name", {"   ", "karim", good, rh}, "Invalid user information."},
      {"two-byte user name", {"Karim", "ka", good, rh}, "Invalid user information."},
      {"short user name inside spaces", {"Karim", "  ka  ", good, rh}, "Invalid user information."},
      {"names are checked before the password", {" ", "k", "short", rh}, "Invalid user information."},
      {"user name over 128 code points", {"Karim", std::string(129, 'k'), good, rh}, "Invalid user information."},
      {"129 two-byte letters", {"Karim", repeat("\xC3\xA9", 129), good, rh}, "Invalid user information."},
      {"nine-byte password", {"Karim", "karim", "123456789", rh}, "Password must contain at least 10 characters."},
      {"password is not trimmed", {"Karim", "karim", "  12345  ", rh},
       "Password must contain at least 10 characters."},
      {"password over 1024 bytes", {"Karim", "karim", std::string(1025, 'p'), rh},
       "Password must contain at least 10 characters."},
      {"inactive role", {"Karim", "karim", good, inactive}, "RBAC_INACTIVE"},
      {"unknown role", {"Karim", "karim", good, "no-such-role"}, "RBAC_INACTIVE"},
      {"taken user name", {"Karim", "admin", good, rh}, "Unable to complete the requested operation."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = create(f, c.input);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
  }
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM users"), 3);
  EXPECT_TRUE(f.audit_actions().empty());
}

// Both names lose their outer whitespace, but the full name keeps its inner double space. The
// minimum user name length counts bytes: two two-byte letters are 4 bytes and pass, where "ka"
// fails. The 128 maximum counts code points. "Admin" is accepted beside "admin", so uniqueness is
// case-sensitive.
TEST(CreateUser, StoresTrimmedNamesAndAuditsTheActor) {
  AccountsFixture f;
  f.sign_in(f.hr_id);
  const std::string rh = f.role_id("RH");
  // Two letters of two bytes each make a valid user name; 128 code points are accepted.
  for (const std::string& username : {std::string("\xC3\xA9\xC3\xA9"), repeat("\xC3\xA9", 128), std::string("Admin")}) {
    auto created = create(f, {"  Salma  Idrissi ", " " + username + "\t", "long-enough-pw", rh});
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_EQ(created->full_name, "Salma  Idrissi");
    EXPECT_EQ(created->username, username);
    EXPECT_EQ(created->role, "RH");
    EXPECT_TRUE(created->is_active);
    EXPECT_EQ(access::to_json(*created).dump(), "{\"id\":\"" + created->id +
                                                    "\",\"fullName\":\"Salma  Idrissi\",\"username\":\"" + username +
                                                    "\",\"roleId\":\"" + rh + "\",\"role\":\"RH\",\"isActive\":true}");
    EXPECT_EQ(f.text("SELECT substr(password_hash,1,31) FROM users WHERE id='" + created->id + "'"),
              "$argon2id$v=19$m=19456,t=2,p=1$");
    // The audit row is attributed to the acting HR user, with the new id as entity and target, the
    // action text in description and details, metadata_json "{}" and metadata NULL.
    EXPECT_EQ(f.text("SELECT user_id||'|'||module||'|'||entity_type||'|'||entity_id||'|'||target_id||'|'||"
                     "description||'|'||details||'|'||metadata_json||'|'||entity||'|'||(metadata IS NULL) "
                     "FROM audit_logs WHERE entity_id='" + created->id + "'"),
              f.hr_id + "|administration|administration|" + created->id + "|" + created->id +
                  "|user.created|user.created|{}|administration|1");
  }
  auto listed = access::list_users(f.connection());
  ASSERT_TRUE(listed.ok());
  // Three fixture users plus the three created.
  EXPECT_EQ(listed->size(), 6U);
}

// With no signed-in user the refusal is the access message; a poisoned session gives "Session
// indisponible.".
TEST(CreateUser, WithoutSessionNothingIsCommitted) {
  AccountsFixture f;
  auto created = create(f, {"Karim", "karim", "long-enough-pw", f.role_id("RH")});
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "Accès non autorisé.");
  f.session().set_poisoned(true);
  created = create(f, {"Karim", "karim", "long-enough-pw", f.role_id("RH")});
  EXPECT_EQ(created.error(), "Session indisponible.");
  // The acting session's row is gone: the audit step fails and the account is not kept.
  f.session().set_poisoned(false);
  const std::string session = f.sign_in(f.admin_id);
  f.connection().exec("DELETE FROM sessions WHERE id='" + session + "'");
  created = create(f, {"Karim", "karim", "long-enough-pw", f.role_id("RH")});
  EXPECT_EQ(created.error(), "Unable to complete the requested operation.");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM users WHERE username='karim'"), 0);
  EXPECT_TRUE(f.audit_actions().empty());
}

// Any change that would leave no active Administrator-role user is refused with kKept. That covers
// deactivating, moving to another role, and delete_user, which toggles activation.
TEST(UserSafety, LastActiveAdministratorIsKept) {
  AccountsFixture f;
  f.sign_in(f.admin_id);
  const std::string admin_role = f.role_id("Administrator");
  const std::string rh = f.role_id("RH");
  const char* kKept = "Le dernier administrateur actif doit être conservé.";

  auto deactivated = update(f, {f.admin_id, "Admin", "admin", admin_role, false});
  EXPECT_EQ(deactivated.error(), kKept);
  auto moved = update(f, {f.admin_id, "Admin", "admin", rh, true});
  EXPECT_EQ(moved.error(), kKept);
  auto toggled = access::delete_user(f.connection(), f.session(), f.admin_id);
  EXPECT_EQ(toggled.error(), kKept);
  // An inactive administrator does not count.
  f.add_user("old.admin", "Administrator", false);
  EXPECT_EQ(access::delete_user(f.connection(), f.session(), f.admin_id).error(), kKept);
  // count returns the single selected value, here is_active, so 1 means admin is still active.
  EXPECT_EQ(f.count("SELECT is_active FROM users WHERE username='admin'"), 1);
  EXPECT_TRUE(f.audit_actions().empty());

  // A second active administrator lifts the rule.
  const std::string second = f.add_user("second.admin", "Administrator");
  // After admin moves to RH, second.admin is the only active administrator, so toggling it is
  // refused.
  EXPECT_TRUE(update(f, {f.admin_id, "Admin", "admin", rh, true}).ok());
  EXPECT_EQ(access::delete_user(f.connection(), f.session(), second).error(), kKept);
}

// delete_user flips is_active instead of removing the row (users stay at 3). Each flip removes
// every session of the account and writes user.activation_changed.
TEST(DeleteUser, TogglesActivationAndEndsSessions) {
  AccountsFixture f;
  f.sign_in(f.admin_id);
  f.sign_in(f.reader_id, false);
  f.sign_in(f.reader_id, false);
  ASSERT_EQ(f.count("SELECT COUNT(*) FROM sessions WHERE user_id='" + f.reader_id + "'"), 2);

  ASSERT_TRUE(access::delete_user(f.connection(), f.session(), f.reader_id).ok());
  EXPECT_EQ(f.count("SELECT is_active FROM users WHERE id='" + f.reader_id + "'"), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sessions WHERE user_id='" + f.reader_id + "'"), 0);

  f.sign_in(f.reader_id, false);  // a row left behind by an older build; reactivation ends it too
  ASSERT_TRUE(access::delete_user(f.connection(), f.session(), f.reader_id).ok());
  EXPECT_EQ(f.count("SELECT is_active FROM users WHERE id='" + f.reader_id + "'"), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sessions WHERE user_id='" + f.reader_id + "'"), 0);
  EXPECT_EQ(f.audit_actions(), (std::vector<std::string>{"user.activation_changed", "user.activation_changed"}));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM users"), 3);

  // An inactive account whose role was deactivated stays inactive.
  ASSERT_TRUE(access::delete_user(f.connection(), f.session(), f.reader_id).ok());
  f.connection().exec("UPDATE roles SET is_active=0 WHERE name='Lecture seule'");
  // Reactivation is refused while the account's role is inactive, and the account stays at 0.
  EXPECT_EQ(access::delete_user(f.connection(), f.session(), f.reader_id).error(), "RBAC_INACTIVE");
  EXPECT_EQ(f.count("SELECT is_active FROM users WHERE id='" + f.reader_id + "'"), 0);

  EXPECT_EQ(access::delete_user(f.connection(), f.session(), "no-such-user").error(),
            "Unable to complete the requested operation.");
  // Two toggles plus the deactivation before the role change make 3; the refused calls add none.
  EXPECT_EQ(f.audit_actions().size(), 3U);
}

// An update ends the target's sessions even when only name padding changed. A role change adds
// USER_ROLE_CHANGED after user.updated, under the security module, with the previous and new role
// ids.
TEST(UpdateUser, RoleChangeWritesTheSecurityEventAfterTheUpdate) {
  AccountsFixture f;
  f.sign_in(f.admin_id);
  const std::string reader_role = f.role_id("Lecture seule");
  const std::string rh = f.role_id("RH");
  f.sign_in(f.reader_id, false);

  ASSERT_TRUE(update(f, {f.reader_id, " Nadia ", " reader ", reader_role, true}).ok());
  EXPECT_EQ(f.audit_actions(), (std::vector<std::string>{"user.updated"}));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sessions WHERE user_id='" + f.reader_id + "'"), 0);
  EXPECT_EQ(f.text("SELECT full_name FROM users WHERE id='" + f.reader_id + "'"), "Nadia");

  ASSERT_TRUE(update(f, {f.reader_id, "Nadia", "reader", rh, true}).ok());
  EXPECT_EQ(f.audit_actions(), (std::vector<std::string>{"user.updated", "user.updated", "USER_ROLE_CHANGED"}));
  EXPECT_EQ(f.text("SELECT user_id||'|'||module||'|'||entity_type||'|'||entity_id||'|'||description||'|'||"
                   "metadata_json FROM audit_logs WHERE action='USER_ROLE_CHANGED'"),
            f.admin_id + "|security|user|" + f.reader_id + "|USER_ROLE_CHANGED|{\"previousRole\":\"" +
                reader_role + "\",\"role\":\"" + rh + "\"}");
}

// The inactive role is refused even while deactivating the account. An unknown id has its own
// message, and a user name held by another account gets the generic error.
TEST(UpdateUser, RefusalsLeaveTheAccountAsItWas) {
  AccountsFixture f;
  f.sign_in(f.admin_id);
  const std::string rh = f.role_id("RH");
  const std::string inactive = f.add_role("Ancien", {}, false, false);
  struct Case {
    const char* name;
    UpdateUserInput input;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"blank full name", {f.reader_id, " ", "reader", rh, true}, "Invalid user information."},
      {"user name over 128 code points", {f.reader_id, "R", std::string(129, 'r'), rh, true},
       "Invalid user information."},
      {"inactive role, also when deactivating", {f.reader_id, "R", "reader", inactive, false}, "RBAC_INACTIVE"},
      {"unknown account", {"no-such-user", "R", "reader2", rh, true}, "Utilisateur introuvable."},
      {"user name of another account", {f.reader_id, "R", "admin", rh, true},
       "Unable to complete the requested operation."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = update(f, c.input);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
  }
  EXPECT_EQ(f.text("SELECT username||'|'||full_name FROM users WHERE id='" + f.reader_id + "'"),
            "reader|Full reader");
  EXPECT_TRUE(f.audit_actions().empty());
}

// The last-administrator rule counts active administrators only, and admin stays active, so this
// inactive administrator may change role and activation freely.
TEST(UpdateUser, InactiveAdministratorMayBeEditedFreely) {
  AccountsFixture f;
  f.sign_in(f.admin_id);
  const std::string old_admin = f.add_user("old.admin", "Administrator", false);
  EXPECT_TRUE(update(f, {old_admin, "Old", "old.admin", f.role_id("RH"), false}).ok());
  EXPECT_TRUE(update(f, {old_admin, "Old", "old.admin", f.role_id("Administrator"), true}).ok());
  EXPECT_TRUE(update(f, {old_admin, "Old", "old.admin", f.role_id("Lecture seule"), true}).ok());
}

// Editing one's own account attributes user.updated to oneself and removes the acting session too.
TEST(UpdateUser, OwnAccountIsAttributedAndSignedOut) {
  AccountsFixture f;
  const std::string session = f.sign_in(f.admin_id);
  ASSERT_TRUE(update(f, {f.admin_id, "Admin Two", "admin", f.role_id("Administrator"), true}).ok());
  EXPECT_EQ(f.text("SELECT user_id FROM audit_logs WHERE action='user.updated'"), f.admin_id);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sessions WHERE id='" + session + "'"), 0);
}

// list_users leaves out an account whose role_id is NULL. get_roles leaves out the inactive Zeta
// and lists id, name and description. user_permission_codes gives Administrator every code, HR its
// codes in code order, and an unknown user an empty list rather than an error.
TEST(ReadingCommands, ListsRolesAndPermissions) {
  AccountsFixture f;
  f.add_role("Zeta", {}, false, false);
  f.connection().exec("UPDATE users SET role_id=NULL WHERE username='reader'");
  auto users = access::list_users(f.connection());
  ASSERT_TRUE(users.ok());
  ASSERT_EQ(users->size(), 2U);  // the account without a role is left out
  EXPECT_EQ((*users)[0].username, "admin");

  auto roles = access::get_roles(f.connection());
  ASSERT_TRUE(roles.ok());
  std::vector<std::string> names;
  for (const auto& role : *roles) names.push_back(role.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Administrator", "Lecture seule", "RH"}));
  EXPECT_EQ(access::to_json((*roles)[0]).dump(),
            "{\"id\":\"" + (*roles)[0].id + "\",\"name\":\"Administrator\",\"description\":\"Administrator role\"}");

  auto admin_codes = access::user_permission_codes(f.connection(), f.admin_id);
  ASSERT_TRUE(admin_codes.ok());
  EXPECT_EQ(*admin_codes, testing::all_permission_codes());
  auto hr_codes = access::user_permission_codes(f.connection(), f.hr_id);
  EXPECT_EQ(*hr_codes, (std::vector<std::string>{"employees.view", "roles.manage", "roles.view", "users.manage",
                                                 "users.password_reset", "users.view"}));
  EXPECT_TRUE(access::user_permission_codes(f.connection(), "nobody")->empty());
}

}  // namespace
}  // namespace tavrel
