/*
 * Exercises the role and permission layer against an AccountsFixture database: the catalogue that
 * get_permissions_catalog returns and build_permission_catalogue derives, mutate_role with its
 * create, update, duplicate, lifecycle and delete operations, and list_roles. Each test opens its
 * own fixture and signs a user in, so the session decides access. It then checks the results, the
 * stored rows and the audit_logs entries written alongside them. The refusal tests also assert
 * that nothing was stored or audited, so a refused mutation must leave the database as it found
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/permission_catalogue.hpp"
#include "access/role_management.hpp"
#include "support/accounts_fixture.hpp"

namespace tavrel {
namespace {

using access::Operation;
using access::RoleInput;
using testing::AccountsFixture;

// Linear search by code. Throwing, rather than falling off the end, makes a missing code fail the
// test with its name.
const access::PermissionCatalogItem& item(const std::vector<access::PermissionCatalogItem>& catalogue,
                                          const std::string& code) {
  for (const auto& entry : catalogue) {
    if (entry.code == code) return entry;
  }
  throw std::runtime_error("no item " + code);
}

// HR may read the catalogue; the reader may not (see RefusedWithoutRolesView).
TEST(PermissionCatalogue, DerivesGroupsSensitivityAndRequirements) {
  AccountsFixture f;
  f.sign_in(f.hr_id);
  auto catalogue = access::get_permissions_catalog(f.connection(), f.session());
  ASSERT_TRUE(catalogue.ok()) << catalogue.error();
  // The fixture's catalogue holds 48 codes. Adding or removing one changes this count and the
  // positional checks at the end of the test.
  ASSERT_EQ(catalogue->size(), 48U);
  // A .manage code requires the view, create, edit and archive codes of its own group, in that
  // order. salary.view is sensitive and requires employees.view. backup.manage is sensitive but
  // requires nothing.
  EXPECT_EQ(access::to_json(item(*catalogue, "employees.manage")).dump(),
            R"({"code":"employees.manage","group":"employees","sensitive":false,)"
            R"("requires":["employees.view","employees.create","employees.edit","employees.archive"]})");
  EXPECT_EQ(access::to_json(item(*catalogue, "salary.view")).dump(),
            R"({"code":"salary.view","group":"salary","sensitive":true,"requires":["employees.view"]})");
  EXPECT_EQ(access::to_json(item(*catalogue, "backup.manage")).dump(),
            R"({"code":"backup.manage","group":"backup","sensitive":true,"requires":[]})");

  struct Case {
    const char* code;
    std::vector<std::string> requires_codes;
    bool sensitive;
  };
  // Each case pins the requirement list and the sensitivity of one code. leave.create and
  // absence.justify depend on their group's .read code, while a .view or .read code requires
  // nothing.
  const std::vector<Case> cases{
      {"contracts.manage", {"contracts.view", "contracts.create", "contracts.edit", "contracts.archive"}, false},
      {"settings.manage", {}, true},
      {"leave.create", {"leave.read"}, false},
      {"absence.justify", {"absence.read"}, false},
      {"users.password_reset", {"users.view"}, true},
      {"employees.view", {}, false},
      {"leave.read", {}, false},
  };
  // Exactly 8 of the 48 codes are flagged sensitive, so adding a sensitive code means raising this
  // count.
  int sensitive = 0;
  for (const auto& entry : *catalogue) sensitive += entry.sensitive ? 1 : 0;
  EXPECT_EQ(sensitive, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(item(*catalogue, c.code).requires_codes, c.requires_codes);
    EXPECT_EQ(item(*catalogue, c.code).sensitive, c.sensitive);
  }
  // Plain byte order.
  EXPECT_EQ((*catalogue)[29].code, "leave.manage_entitlements");
  EXPECT_EQ((*catalogue)[30].code, "leave.manage_types");
}

// Runs without a database. The group is the text before the first dot, or the whole code when
// there is none ("misc"). A deeper code such as orders.view.extra requires its parent orders.view.
// staff.read requires nothing, and an empty list yields an empty catalogue.
TEST(PermissionCatalogue, RulesForCodesAddedLater) {
  const auto built = access::build_permission_catalogue({"misc", "orders.view.extra", "orders.view", "staff.read"});
  EXPECT_EQ(built[0].group, "misc");
  EXPECT_TRUE(built[0].requires_codes.empty());
  EXPECT_EQ(built[1].group, "orders");
  EXPECT_EQ(built[1].requires_codes, (std::vector<std::string>{"orders.view"}));
  EXPECT_TRUE(built[3].requires_codes.empty());
  EXPECT_TRUE(access::build_permission_catalogue({}).empty());
}

// With no signed-in user, and again with the reader, the answer is the access refusal. A poisoned
// session instead gives the generic operation failure, so a session fault is not reported as a
// missing permission.
TEST(PermissionCatalogue, RefusedWithoutRolesView) {
  AccountsFixture f;
  EXPECT_EQ(access::get_permissions_catalog(f.connection(), f.session()).error(), "Accès non autorisé.");
  f.sign_in(f.reader_id);
  EXPECT_EQ(access::get_permissions_catalog(f.connection(), f.session()).error(), "Accès non autorisé.");
  f.session().set_poisoned(true);
  EXPECT_EQ(access::get_permissions_catalog(f.connection(), f.session()).error(),
            "Impossible de terminer cette opération.");
}

// Parameters run id, name, permissions, revision, description, while RoleInput stores description
// before permissions; this order lets most cases stop after the revision. Pass {{...}} to set a
// permission list, {{}} for an empty list, and std::nullopt to leave permissions out.
RoleInput make(Operation operation, std::optional<std::string> id = std::nullopt,
               std::optional<std::string> name = std::nullopt,
               std::optional<std::vector<std::string>> permissions = std::nullopt,
               std::optional<std::int64_t> revision = std::nullopt,
               std::optional<std::string> description = std::nullopt) {
  return RoleInput{operation, std::move(id), std::move(name), std::move(description), std::move(permissions),
                   revision};
}

// Reads through load_role_list, which takes no session, so lookups work whoever is signed in. It
// throws when the id is absent, for example after a delete.
access::RoleSummary find_role(AccountsFixture& f, const std::string& id) {
  auto roles = access::load_role_list(f.connection());
  for (const auto& role : *roles) {
    if (role.id == id) return role;
  }
  throw std::runtime_error("no role " + id);
}

// Create trims the name and collapses inner runs of spaces ("  Paie   Lecture " becomes "Paie
// Lecture"), starts the revision at 1, and stores an absent description as "". It adds
// employees.view because salary.view requires it. The grant audit row comes before ROLE_CREATED
// and lists the completed set.
TEST(MutateRole, CreateNormalisesCompletesAndAudits) {
  AccountsFixture f;
  f.sign_in(f.admin_id);
  auto created = access::mutate_role(f.connection(), f.session(),
                                     make(Operation::create, std::nullopt, "  Paie   Lecture ", {{"salary.view"}}));
  ASSERT_TRUE(created.ok()) << created.error();
  const auto role = find_role(f, *created);
  EXPECT_EQ(role.name, "Paie Lecture");
  EXPECT_EQ(role.revision, 1);
  EXPECT_EQ(role.description, "");
  EXPECT_EQ(role.permissions, (std::vector<std::string>{"employees.view", "salary.view"}));
  EXPECT_EQ(f.audit_actions(), (std::vector<std::string>{"ROLE_PERMISSION_GRANTED", "ROLE_CREATED"}));
  EXPECT_EQ(f.text("SELECT user_id||'|'||module||'|'||entity_type||'|'||entity_id||'|'||metadata_json FROM "
                   "audit_logs ORDER BY rowid LIMIT 1"),
            f.admin_id + "|security|role|" + *created + R"(|{"permissions":["employees.view","salary.view"]})");
  // ROLE_CREATED carries sourceRole null; a duplicate puts the source role id there instead.
  EXPECT_EQ(f.text("SELECT metadata_json FROM audit_logs WHERE action='ROLE_CREATED'"), R"({"sourceRole":null})");
  EXPECT_EQ(access::to_json(role).dump(),
            R"({"id":")" + *created +
                R"(","name":"Paie Lecture","description":"","isSystem":false,"isActive":true,"protected":false,)"
                R"("userCount":0,"activeUserCount":0,"revision":1,"permissions":["employees.view","salary.view"]})");
}

// Most cases break two rules at once, and the expected code shows which check wins. Existence
// comes first, protection before revision, revision before description length, description before
// the name, and the name before permission codes. Fixture roles sit at revision 0, so 0 is current
// for them and a missing revision is a conflict.
TEST(MutateRole, RefusalsFollowTheOrderOfChecks) {
  AccountsFixture f;
  f.sign_in(f.admin_id);
  const std::string admin_role = f.role_id("Administrator");
  const std::string rh = f.role_id("RH");
  const std::string custom = f.add_role("Paie", {"employees.view"});
  const std::string held = f.add_role("Tenue", {});
  f.add_user("holder", "Tenue", false);
  // 501 characters is refused as too long.
  const std::string long_text(501, 'd');
  struct Case {
    const char* name;
    RoleInput input;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"unknown id before anything", make(Operation::update, "nope", "", {{"bad.code"}}), "RBAC_NOT_FOUND"},
      {"duplicate without id", make(Operation::duplicate, std::nullopt, "Copie"), "RBAC_NOT_FOUND"},
      {"protected before a stale revision", make(Operation::update, admin_role, "X", std::nullopt, 99),
       "RBAC_PROTECTED"},
      {"protected whatever the revision", make(Operation::delete_, admin_role, std::nullopt, std::nullopt, 0),
       "RBAC_PROTECTED"},
      {"stale revision before a long description",
       make(Operation::update, custom, "", std::nullopt, 7, long_text), "RBAC_CONFLICT"},
      {"missing revision", make(Operation::activate, custom), "RBAC_CONFLICT"},
      {"long description before the name", make(Operation::create, std::nullopt, "", std::nullopt, std::nullopt,
                                                long_text), "RBAC_DESCRIPTION"},
      {"empty name", make(Operation::create, std::nullopt, " \t "), "RBAC_NAME"},
      {"absent name", make(Operation::create), "RBAC_NAME"},
      {"81 characters", make(Operation::create, std::nullopt, std::string(81, 'n')), "RBAC_NAME"},
      {"control character", make(Operation::create, std::nullopt, std::string("Pa\x01ie")), "RBAC_NAME"},
      {"C1 control character", make(Operation::create, std::nullopt, std::string("Pa\xC2\x90ie")), "RBAC_NAME"},
      {"name before an unknown code", make(Operation::create, std::nullopt, "RH", {{"bad.code"}}), "RBAC_RESERVED"},
      {"duplicate key", make(Operation::create, std::nullopt, " pAIE "), "RBAC_DUPLICATE"},
      {"unknown code", make(Operation::create, std::nullopt, "Nouveau", {{"employees.view", "bad.code"}}),
       "RBAC_PERMISSION"},
      {"rename a system role", make(Operation::update, rh, "Ressources", std::nullopt, 0), "RBAC_PROTECTED"},
      {"deactivate a system role", make(Operation::deactivate, rh, std::nullopt, std::nullopt, 0),
       "RBAC_PROTECTED"},
      {"delete a role held by an inactive user", make(Operation::delete_, held, std::nullopt, std::nullopt, 0),
       "RBAC_IN_USE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = access::mutate_role(f.connection(), f.session(), c.input);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
  }
  // The three fixture roles plus Paie and Tenue make 5. No case created a role, and since no
  // revision rose above 0, none changed one.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM roles"), 5);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM roles WHERE revision<>0"), 0);
  // Refused mutations write no audit rows.
  EXPECT_TRUE(f.audit_actions().empty());
  // Deactivating the role that only an inactive user holds is allowed.
  EXPECT_TRUE(
      access::mutate_role(f.connection(), f.session(), make(Operation::deactivate, held, std::nullopt, std::nullopt, 0))
          .ok());
}

// Built-in role names are reserved whatever their case and spacing, tabs and non-ASCII spaces
// included. Manager and Comptable are refused as well.
TEST(MutateRole, ReservedNamesInAnyCaseAndSpacing) {
  AccountsFixture f;
  f.sign_in(f.admin_id);
  for (const char* name : {"ADMINISTRATEUR", "lecture   seule", "  rh  ", "Lecture\tSeule", "Manager", "comptable",
                           "administrator", "\xE2\x80\x83Rh\xC2\xA0"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(access::mutate_role(f.connection(), f.session(), make(Operation::create, std::nullopt, name)).error(),
              "RBAC_RESERVED");
  }
  // Case and spacing variants of an inactive custom role are duplicates too.
  f.add_role("Paie Lecture", {}, false, false);
  EXPECT_EQ(
      access::mutate_role(f.connection(), f.session(), make(Operation::create, std::nullopt, "PAIE  lecture")).error(),
      "RBAC_DUPLICATE");
  // Full lower-casing: a capital sharp s folds like the small one.
  f.add_role("Stra\xC3\x9F" "e", {});
  EXPECT_EQ(access::mutate_role(f.connection(), f.session(),
                                make(Operation::create, std::nullopt,
                                     "STRA\xE1\xBA\x9E"
                                     "E"))
                .error(),
            "RBAC_DUPLICATE");
  // 80 Arabic letters (160 bytes) fit.
  std::string arabic;
  // Each two-byte pair is one letter, giving 80 code points in 160 bytes. Since 81 ASCII
  // characters were refused earlier, the name limit counts code points, not bytes.
  for (int i = 0; i < 80; ++i) arabic += "\xD8\xB1";
  EXPECT_TRUE(access::mutate_role(f.connection(), f.session(), make(Operation::create, std::nullopt, arabic)).ok());
}

// One role walks its revisions. It is created at 1; each update, deactivation and activation adds
// one, giving 2, 3, 4 and 5; and the delete passes 5. Each step passes the revision the previous
// step left.
TEST(MutateRole, UpdateDuplicateAndLifecycle) {
  AccountsFixture f;
  f.sign_in(f.admin_id);
  auto id = access::mutate_role(f.connection(), f.session(),
                                make(Operation::create, std::nullopt, "Paie", {{"employees.view", "salary.view"}}));
  ASSERT_TRUE(id.ok());
  // A stale revision changes nothing.
  EXPECT_EQ(access::mutate_role(f.connection(), f.session(), make(Operation::update, *id, "Paie 2", {}, 0)).error(),
            "RBAC_CONFLICT");
  // Removing every code: one revoked row, no granted row; no description stores "".
  ASSERT_TRUE(access::mutate_role(f.connection(), f.session(), make(Operation::update, *id, "Paie", {{}}, 1)).ok());
  // {{}} replaced both codes with none: the revision rose from 1 to 2, the revoke row lists both
  // codes, and the granted count stays at the one row written by the create.
  auto role = find_role(f, *id);
  EXPECT_EQ(role.revision, 2);
  EXPECT_TRUE(role.permissions.empty());
  EXPECT_EQ(f.text("SELECT metadata_json FROM audit_logs WHERE action='ROLE_PERMISSION_REVOKED'"),
            R"({"permissions":["employees.view","salary.view"]})");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM audit_logs WHERE action='ROLE_PERMISSION_GRANTED'"), 1);

  // A kept code that lacks its companion gets it on an update without permissions.
  f.connection().exec("INSERT INTO role_permissions SELECT '" + *id + "',id FROM permissions WHERE code='leave.approve'");
  // The grant was inserted straight into role_permissions, bypassing completion. An update that
  // leaves permissions out still completes the kept set, so leave.approve gains leave.read, and
  // the new grant row lists only the added code. The padded description is stored trimmed.
  ASSERT_TRUE(access::mutate_role(f.connection(), f.session(),
                                  make(Operation::update, *id, std::nullopt, std::nullopt, 2, "  paie  "))
                  .ok());
  role = find_role(f, *id);
  EXPECT_EQ(role.permissions, (std::vector<std::string>{"leave.approve", "leave.read"}));
  EXPECT_EQ(role.description, "paie");
  EXPECT_EQ(f.text("SELECT metadata_json FROM audit_logs WHERE action='ROLE_PERMISSION_GRANTED' ORDER BY rowid DESC"),
            R"({"permissions":["leave.read"]})");

  // RH keeps its name, may change its description.
  const std::string rh = f.role_id("RH");
  // A system role passes when its name is unchanged and revision 0 matches; renaming RH is refused
  // in the refusal test.
  EXPECT_TRUE(access::mutate_role(f.connection(), f.session(),
                                  make(Operation::update, rh, "RH", std::nullopt, 0, "Ressources humaines"))
                  .ok());

  // Duplicating the Administrator role gives every code as explicit grants.
  auto copy =
      access::mutate_role(f.connection(), f.session(), make(Operation::duplicate, f.role_id("Administrator"), "Super"));
  ASSERT_TRUE(copy.ok());
  // The copy of the protected role holds every code as explicit grants, and ROLE_DUPLICATED names
  // the source role's id.
  EXPECT_EQ(find_role(f, *copy).permissions, testing::all_permission_codes());
  EXPECT_EQ(f.text("SELECT metadata_json FROM audit_logs WHERE action='ROLE_DUPLICATED'"),
            R"({"sourceRole":")" + f.role_id("Administrator") + R"("})");

  // Deactivate, activate, delete: each raises the revision; delete answers the deleted id.
  ASSERT_TRUE(
      access::mutate_role(f.connection(), f.session(), make(Operation::deactivate, *id, std::nullopt, std::nullopt, 3))
          .ok());
  ASSERT_TRUE(
      access::mutate_role(f.connection(), f.session(), make(Operation::activate, *id, std::nullopt, std::nullopt, 4))
          .ok());
  auto deleted =
      access::mutate_role(f.connection(), f.session(), make(Operation::delete_, *id, std::nullopt, std::nullopt, 5));
  ASSERT_TRUE(deleted.ok());
  // Delete answers the deleted id and removes the role's role_permissions rows together with the
  // role.
  EXPECT_EQ(*deleted, *id);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM roles WHERE id='" + *id + "'"), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM role_permissions WHERE role_id='" + *id + "'"), 0);
}

// System roles come first, then custom roles such as Assistant. The protected Administrator role
// reports every code and one user, and the reader is refused the list.
TEST(ListRoles, SystemRolesFirstAndTheProtectedRoleHoldsEverything) {
  AccountsFixture f;
  f.sign_in(f.hr_id);
  f.add_role("Assistant", {"users.view"});
  auto roles = access::list_roles(f.connection(), f.session());
  ASSERT_TRUE(roles.ok()) << roles.error();
  std::vector<std::string> names;
  for (const auto& role : *roles) names.push_back(role.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Administrator", "Lecture seule", "RH", "Assistant"}));
  EXPECT_TRUE((*roles)[0].is_protected);
  EXPECT_EQ((*roles)[0].permissions, testing::all_permission_codes());
  EXPECT_EQ((*roles)[0].user_count, 1);
  f.sign_in(f.reader_id);
  EXPECT_EQ(access::list_roles(f.connection(), f.session()).error(), "Accès non autorisé.");
}

}  // namespace
}  // namespace tavrel
