// The users, roles and password commands as the window calls them: name and JSON arguments through
// handle_invoke (gates, decoding, body), on a fresh data directory seeded like a set-up installation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/account_commands.hpp"
#include "support/accounts_fixture.hpp"
#include "support/command_harness.hpp"
#include "support/sql.hpp"

namespace tavrel {
namespace {

using testing::AccountsFixture;

class UsersCommands : public testing::AccountCommandsTest {
 protected:
  UsersCommands() : connection_(harness_.connect()), seed_(connection_.connection) { remember_accounts(seed_); }

  // The answer as the wire carries it: {"ok": value} or {"err": value}.
  Json call(const std::string& command, const Json& args) override {
    return harness_.wire_answer(command, args);
  }
  std::vector<std::string> rows(const std::string& sql) override {
    return test_support::rows(connection_.connection, sql);
  }
  // A live session of the user, made the current one (as a sign-in would).
  void login(const std::string& username) { harness_.set_session(seed_.sign_in(seed_.user_id(username), false)); }

  test_support::CommandHarness harness_;
  database::DbConnection connection_;
  AccountsFixture seed_;
};

using test_support::kForbidden;

// create_user refusals: several inputs hold more than one fault, and the expected text is that of
// the check that runs first.
TEST_F(UsersCommands, CreateUserTextsAndOrder) {
  login("admin");
  const Json good = "long-enough-pw";
  struct Case {
    const char* name;
    Json input;
    Json expected;
  };
  // Two cases show the order of checks. In "short user name, bad password too", " ka " trims to
  // "ka" and "short" also breaks the password rule, yet the answer is "Invalid user information.",
  // so user fields are checked before the password. In "nine-byte password", 9 is below the 10 the
  // message asks for. An unknown role gets the same RBAC_INACTIVE code as an inactive one.
  const std::vector<Case> cases{
      {"blank full name",
       {{"fullName", "   "}, {"username", "karim"}, {"password", good}, {"roleId", rh_role_}},
       "Invalid user information."},
      {"short user name, bad password too",
       {{"fullName", "Karim"}, {"username", " ka "}, {"password", "short"}, {"roleId", rh_role_}},
       "Invalid user information."},
      {"user name over 128 code points",
       {{"fullName", "Karim"}, {"username", std::string(129, 'k')}, {"password", good}, {"roleId", rh_role_}},
       "Invalid user information."},
      {"nine-byte password",
       {{"fullName", "Karim"}, {"username", "karim"}, {"password", "123456789"}, {"roleId", rh_role_}},
       "Password must contain at least 10 characters."},
      {"inactive role",
       {{"fullName", "Karim"}, {"username", "karim"}, {"password", good}, {"roleId", inactive_role_}},
       "RBAC_INACTIVE"},
      {"unknown role",
       {{"fullName", "Karim"}, {"username", "karim"}, {"password", good}, {"roleId", "no-such-role"}},
       "RBAC_INACTIVE"},
      {"taken user name",
       {{"fullName", "Karim"}, {"username", "reader"}, {"password", good}, {"roleId", rh_role_}},
       "Unable to complete the requested operation."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(err("create_user", {{"input", c.input}}), c.expected);
  }
  // None of the refused calls wrote a row: the user count is still the seeded three.
  EXPECT_EQ(one("SELECT COUNT(*) FROM users"), "3");

  // The leading and trailing spaces of the full name and of the user name are trimmed, as the
  // exact dump below shows.
  Json created = ok("create_user", {{"input",
                                     {{"fullName", " Karim Alaoui "},
                                      {"username", " karim "},
                                      {"password", good},
                                      {"roleId", rh_role_}}}});
  ASSERT_TRUE(created.is_object());
  const std::string id = created["id"];
  // Comparing the whole dump fixes the key order, the role's display name and isActive true for a
  // new account.
  EXPECT_EQ(created.dump(), "{\"id\":\"" + id +
                                "\",\"fullName\":\"Karim Alaoui\",\"username\":\"karim\",\"roleId\":\"" + rh_role_ +
                                "\",\"role\":\"RH\",\"isActive\":true}");
  // The audit row links the acting administrator to the id of the created account.
  EXPECT_EQ(one("SELECT user_id||'|'||action||'|'||module||'|'||entity_id FROM audit_logs WHERE action='user.created'"),
            admin_id_ + "|user.created|administration|" + id);
  // The same name in other letter case is another account.
  EXPECT_TRUE(ok("create_user", {{"input",
                                  {{"fullName", "K"}, {"username", "KARIM"}, {"password", good}, {"roleId", rh_role_}}}})
                  .is_object());
  // The three seeded accounts plus "karim" and "KARIM" make five.
  EXPECT_EQ(ok("list_users", Json::object()).size(), 5U);
}

// The last active administrator can be neither deactivated, moved to another role nor deleted. On
// another user, delete_user flips the activation each time and never removes the row.
TEST_F(UsersCommands, LastAdministratorIsKeptAndDeleteUserOnlyToggles) {
  login("reader");  // leaves a session row of the reader behind
  login("admin");
  // All three refusals below answer with this same text.
  const Json kKept = "Le dernier administrateur actif doit être conservé.";
  EXPECT_EQ(err("update_user", {{"input",
                                 {{"id", admin_id_},
                                  {"fullName", "Admin"},
                                  {"username", "admin"},
                                  {"roleId", admin_role_},
                                  {"isActive", false}}}}),
            kKept);
  // Keeping the account active but changing its role away from the administrator role is refused
  // too.
  EXPECT_EQ(err("update_user", {{"input",
                                 {{"id", admin_id_},
                                  {"fullName", "Admin"},
                                  {"username", "admin"},
                                  {"roleId", rh_role_},
                                  {"isActive", true}}}}),
            kKept);
  EXPECT_EQ(err("delete_user", {{"id", admin_id_}}), kKept);
  // The refusals changed neither the role nor the activation of the administrator.
  EXPECT_EQ(one("SELECT role_id||'|'||is_active FROM users WHERE id='" + admin_id_ + "'"), admin_role_ + "|1");

  // Precondition for what follows: the reader's earlier sign-in left exactly one session row.
  ASSERT_EQ(one("SELECT COUNT(*) FROM sessions WHERE user_id='" + reader_id_ + "'"), "1");
  // On an active account, delete_user deactivates it and drops its sessions, and the answer is
  // null.
  EXPECT_EQ(ok("delete_user", {{"id", reader_id_}}), Json(nullptr));
  EXPECT_EQ(one("SELECT is_active FROM users WHERE id='" + reader_id_ + "'"), "0");
  EXPECT_EQ(one("SELECT COUNT(*) FROM sessions WHERE user_id='" + reader_id_ + "'"), "0");
  // A second delete_user on the same, now inactive, account makes it active again.
  EXPECT_EQ(ok("delete_user", {{"id", reader_id_}}), Json(nullptr));
  EXPECT_EQ(one("SELECT is_active FROM users WHERE id='" + reader_id_ + "'"), "1");
  // Each toggle wrote one audit row, and the three refusals above wrote none.
  EXPECT_EQ(rows("SELECT action FROM audit_logs WHERE module='administration' ORDER BY rowid"),
            (std::vector<std::string>{"user.activation_changed", "user.activation_changed"}));
  // Still three users: no delete_user call removed a row.
  EXPECT_EQ(one("SELECT COUNT(*) FROM users"), "3");
  // An unknown id gets the generic failure text, not the last-administrator text.
  EXPECT_EQ(err("delete_user", {{"id", "no-such-user"}}), "Unable to complete the requested operation.");
}

// A role change writes two audit rows in this order: user.updated under administration, then
// USER_ROLE_CHANGED under security, carrying the previous and the new role ids.
TEST_F(UsersCommands, RoleChangeIsRecordedAfterTheUpdate) {
  login("admin");
  EXPECT_EQ(ok("update_user", {{"input",
                                {{"id", reader_id_},
                                 {"fullName", "Nadia"},
                                 {"username", "reader"},
                                 {"roleId", rh_role_},
                                 {"isActive", true}}}}),
            Json(nullptr));
  // COALESCE turns a null metadata into an empty string so the row still concatenates; here
  // user.updated carries "{}".
  EXPECT_EQ(rows("SELECT action||'|'||module||'|'||COALESCE(metadata_json,'') FROM audit_logs WHERE "
                 "entity_id='" + reader_id_ + "' ORDER BY rowid"),
            (std::vector<std::string>{"user.updated|administration|{}",
                                      "USER_ROLE_CHANGED|security|{\"previousRole\":\"" + reader_role_ +
                                          "\",\"role\":\"" + rh_role_ + "\"}"}));
}

TEST_F(UsersCommands, PermissionCatalogue) {
  // rh.user may read the catalogue; the reader is refused at the end.
  login("rh.user");
  Json catalogue = ok("get_permissions_catalog", Json::object());
  ASSERT_TRUE(catalogue.is_array());
  EXPECT_EQ(catalogue.size(), 48U);
  // Dumps the first entry with the code, or "<missing>", so an absent code fails with readable
  // output.
  auto find = [&](const std::string& code) {
    for (const auto& item : catalogue) {
      if (item["code"] == code) return item.dump();
    }
    return std::string("<missing>");
  };
  // Each entry carries its group, its sensitive flag and the codes it requires, in this order.
  EXPECT_EQ(find("employees.manage"),
            R"({"code":"employees.manage","group":"employees","sensitive":false,)"
            R"("requires":["employees.view","employees.create","employees.edit","employees.archive"]})");
  EXPECT_EQ(find("salary.view"),
            R"({"code":"salary.view","group":"salary","sensitive":true,"requires":["employees.view"]})");
  EXPECT_EQ(find("backup.manage"), R"({"code":"backup.manage","group":"backup","sensitive":true,"requires":[]})");
  login("reader");
  EXPECT_EQ(err("get_permissions_catalog", Json::object()), kForbidden);
}

TEST_F(UsersCommands, MutateRole) {
  login("admin");
  // The name has extra outer and inner spaces, and only salary.view is asked for.
  Json id = ok("mutate_role",
               {{"input", {{"operation", "create"}, {"name", "  Paie   Lecture "}, {"permissions", {"salary.view"}}}}});
  ASSERT_TRUE(id.is_string());
  Json roles = ok("list_roles", Json::object());
  Json created;
  for (const auto& role : roles) {
    if (role["id"] == id) created = role;
  }
  // Outer spaces are trimmed and the inner run of spaces is collapsed to one.
  EXPECT_EQ(created["name"], "Paie Lecture");
  EXPECT_EQ(created["revision"], 1);
  // employees.view is added without being asked for, because salary.view requires it.
  EXPECT_EQ(created["permissions"], Json({"employees.view", "salary.view"}));
  // The permission grant is logged before ROLE_CREATED.
  EXPECT_EQ(rows("SELECT action FROM audit_logs WHERE entity_id='" + id.get<std::string>() + "' ORDER BY rowid"),
            (std::vector<std::string>{"ROLE_PERMISSION_GRANTED", "ROLE_CREATED"}));
  // The administrator role is listed first and marked protected.
  EXPECT_EQ(roles[0]["name"], "Administrator");
  EXPECT_EQ(roles[0]["protected"], true);

  // Refusals, in the order the checks are made.
  struct Case {
    const char* name;
    Json input;
    Json expected;
  };
  // Each input holds faults for two checks, and the expected code tells which runs first. In
  // "stale revision before long description", revision 0 is behind the created role's revision 1,
  // so RBAC_CONFLICT wins over the 501-character description. "paie lecture" clashes with "Paie
  // Lecture" despite the case. A decoding failure answers with the decoder's text, listing the
  // accepted operations.
  const std::vector<Case> cases{
      {"unknown id", {{"operation", "update"}, {"id", "nope"}, {"revision", 0}}, "RBAC_NOT_FOUND"},
      {"protected before stale revision", {{"operation", "update"}, {"id", admin_role_}, {"revision", 99}},
       "RBAC_PROTECTED"},
      {"stale revision before long description",
       {{"operation", "update"}, {"id", id}, {"revision", 0}, {"description", std::string(501, 'd')}},
       "RBAC_CONFLICT"},
      {"long description before bad name",
       {{"operation", "create"}, {"name", ""}, {"description", std::string(501, 'd')}}, "RBAC_DESCRIPTION"},
      {"bad name before unknown code", {{"operation", "create"}, {"name", " "}, {"permissions", {"nope.x"}}},
       "RBAC_NAME"},
      {"reserved", {{"operation", "create"}, {"name", "LECTURE   seule"}}, "RBAC_RESERVED"},
      {"duplicate", {{"operation", "create"}, {"name", "paie lecture"}}, "RBAC_DUPLICATE"},
      {"unknown code", {{"operation", "create"}, {"name", "Autre"}, {"permissions", {"nope.x"}}}, "RBAC_PERMISSION"},
      {"system role", {{"operation", "deactivate"}, {"id", reader_role_}, {"revision", 0}}, "RBAC_PROTECTED"},
      {"undecodable operation", {{"operation", "rename"}},
       "invalid args `input` for command `mutate_role`: unknown variant `rename`, expected one of `create`, "
       "`update`, `duplicate`, `activate`, `deactivate`, `delete`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(err("mutate_role", {{"input", c.input}}), c.expected);
  }
  // More reserved names, in other letter case and with outer spaces.
  for (const char* name : {"ADMINISTRATEUR", "  rh ", "Manager", "comptable", "administrator"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(err("mutate_role", {{"input", {{"operation", "create"}, {"name", name}}}}), "RBAC_RESERVED");
  }
  // Neither the refusals nor the reserved names added a role; the one created above is this test's
  // only addition.
  EXPECT_EQ(one("SELECT COUNT(*) FROM roles"), "5");
}

// A key given twice in the role input is refused before anything is written; a key repeated in
// another object (the arguments, a list element) or in another record keeps the last copy.
TEST_F(UsersCommands, RoleInputRefusesRepeatedKeys) {
  login("admin");
  // Sends the argument text as written, so repeated keys reach the command's decoder unchanged.
  auto wire = [this](const std::string& args) { return Json::parse(harness_.wire("mutate_role", args)); };
  struct Case {
    const char* name;
    std::string args;
    Json expected;  // the error; null when the call succeeds
  };
  // In "first repeated field in key order", revision repeats earlier in the text than name does,
  // yet the error names `name`. A repeated list value, a repeated unknown member and a repeated
  // key outside input all succeed.
  const std::vector<Case> cases{
      {"operation twice", R"({"input":{"operation":"create","name":"Paie","operation":"delete"}})",
       "invalid args `input` for command `mutate_role`: duplicate field `operation`"},
      {"name twice", R"({"input":{"operation":"create","name":"Paie","name":"Autre"}})",
       "invalid args `input` for command `mutate_role`: duplicate field `name`"},
      {"first repeated field in key order",
       R"({"input":{"revision":1,"operation":"create","revision":2,"name":"A","name":"B"}})",
       "invalid args `input` for command `mutate_role`: duplicate field `name`"},
      {"repeated value in the permission list is no repeated key",
       R"({"input":{"operation":"create","name":"Paie","permissions":["salary.view","salary.view"]}})", Json()},
      {"repeated key of an unknown member is skipped",
       R"({"input":{"operation":"create","name":"Compta","extra":1,"extra":2}})", Json()},
      {"repeated key outside the input", R"({"input":{"operation":"create","name":"Audit"},"x":1,"x":2})", Json()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json answer = wire(c.args);
    if (c.expected.is_null()) {
      // A successful mutate_role create answers with the new role's id as a string.
      EXPECT_TRUE(answer.contains("ok") && answer["ok"].is_string()) << answer.dump();
    } else {
      EXPECT_EQ(answer, Json({{"err", c.expected}}));
    }
  }
  // No refused input wrote a role under any of its names.
  EXPECT_EQ(one("SELECT COUNT(*) FROM roles WHERE name IN ('Autre', 'A', 'B')"), "0");
  // The three inputs that succeeded each created their role.
  EXPECT_EQ(one("SELECT COUNT(*) FROM roles WHERE name IN ('Paie', 'Compta', 'Audit')"), "3");

  // Another record keeps the last copy of a repeated key.
  invoke::InvokeAnswer user = harness_.invoke(
      "create_user", R"({"input":{"fullName":"First","username":"karim","password":"long-enough-pw","roleId":")" +
                         rh_role_ + R"(","fullName":"Last"}})");
  // create_user repeats fullName in its input and the later copy is kept.
  ASSERT_TRUE(user.ok) << user.value.dump();
  EXPECT_EQ(user.value["fullName"], "Last");
}

// An administrator reset forces the user to choose a new password before anything else works, and
// that change signs the user out everywhere.
TEST_F(UsersCommands, ResetForcesAPasswordChange) {
  login("rh.user");
  // A user cannot reset their own password this way.
  EXPECT_EQ(err("reset_user_password", {{"id", hr_id_}, {"newPassword", "temporary-pw"}}), "AUTH_SELF_RESET");
  // Nine characters fail the password policy.
  EXPECT_EQ(err("reset_user_password", {{"id", reader_id_}, {"newPassword", "123456789"}}), "PASSWORD_POLICY");
  // rh.user's reset of the administrator's password is refused.
  EXPECT_EQ(err("reset_user_password", {{"id", admin_id_}, {"newPassword", "temporary-pw"}}), "RECOVERY_INVALID");
  EXPECT_EQ(ok("reset_user_password", {{"id", reader_id_}, {"newPassword", "temporary-pw"}}), Json(nullptr));
  // The reset marks a password change as required.
  EXPECT_EQ(one("SELECT required FROM password_changes WHERE user_id='" + reader_id_ + "'"), "1");

  // While the change is pending, the reader's other commands are refused.
  login("reader");
  EXPECT_EQ(err("get_user_permissions", {{"userId", reader_id_}}), kForbidden);
  EXPECT_EQ(err("get_company", Json::object()), kForbidden);
  // Reusing the temporary password is refused.
  EXPECT_EQ(err("change_required_password", {{"newPassword", "temporary-pw"}}), "PASSWORD_REUSE");
  EXPECT_EQ(ok("change_required_password", {{"newPassword", "my-own-password"}}), Json(nullptr));
  // Signed out everywhere: the next command is refused until a new sign-in.
  EXPECT_EQ(err("get_user_permissions", {{"userId", reader_id_}}), kForbidden);
  // Every session of the reader is gone, and the required mark is cleared.
  EXPECT_EQ(one("SELECT COUNT(*) FROM sessions WHERE user_id='" + reader_id_ + "'"), "0");
  EXPECT_EQ(one("SELECT required FROM password_changes WHERE user_id='" + reader_id_ + "'"), "0");
  // After a fresh sign-in the reader's permissions can be read again.
  login("reader");
  EXPECT_EQ(ok("get_user_permissions", {{"userId", reader_id_}}), Json({"employees.view"}));
  // With no change pending, change_required_password is refused.
  EXPECT_EQ(err("change_required_password", {{"newPassword", "another-password"}}), "RECOVERY_INVALID");
  // One row for the reset and one for the change.
  EXPECT_EQ(rows("SELECT action FROM audit_logs WHERE module='authentication' ORDER BY rowid"),
            (std::vector<std::string>{"USER_PASSWORD_RESET_BY_ADMIN", "PASSWORD_CHANGED_AFTER_RESET"}));
}

}  // namespace
}  // namespace tavrel
