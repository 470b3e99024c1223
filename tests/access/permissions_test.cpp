// Permission resolution and checks, the pending password change, the settings reader and the
// installation identifier file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/installation_id.hpp"
#include "access/password_change.hpp"
#include "access/rbac.hpp"
#include "organisation/settings_service.hpp"
#include "support/seed.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel {
namespace {

using namespace test_support;

// Each user's permissions come from their role's grants, except that users holding the exactly
// named "Administrator" role get every code. Every other case is decided case by case in the table
// below.
TEST(PermissionsTest, ResolutionFollowsUserRoleAndAdministratorRules) {
  FreshDatabase fresh;
  auto connection = fresh.connect();
  // `sql` is the connection's inner handle, which the seed helpers and most access functions take.
  // `check_command_permission` at the end takes `fresh.database` instead.
  auto& sql = connection.connection;
  const auto staff = seed_role(sql, "Staff");
  seed_grant(sql, staff, "users.view");
  seed_grant(sql, staff, "employees.view");
  seed_grant(sql, staff, "attendance.view");
  const auto admin_role = seed_role(sql, "Administrator");
  // This role's name differs from "Administrator" only in letter case. The "role name case" entry
  // expects its user to be refused, so the administrator rule compares the name exactly.
  const auto lower_admin = seed_role(sql, "administrator");
  // The trailing `false` seeds this role inactive. It still holds the `users.view` grant, so the
  // refusal for its user comes from the role state, not from a missing grant.
  const auto closed = seed_role(sql, "Closed", false);
  seed_grant(sql, closed, "users.view");

  const auto user = seed_user(sql, staff, "staff");
  const auto admin = seed_user(sql, admin_role, "admin");
  const auto fake_admin = seed_user(sql, lower_admin, "fake");
  const auto closed_user = seed_user(sql, closed, "closed");
  // An empty role id gives a user with no role at all.
  const auto no_role = seed_user(sql, "", "norole");
  // This user's role is the real administrator role, but the user is seeded inactive. The table
  // expects that to override the administrator rule.
  const auto inactive_admin = seed_user(sql, admin_role, "gone", false);

  auto codes = access::user_permission_codes(sql, user);
  ASSERT_TRUE(codes);
  // Grants were seeded as users, employees, attendance, yet the result is in ascending code order.
  // The comparison depends on that order.
  EXPECT_EQ(codes.value(), (std::vector<std::string>{"attendance.view", "employees.view", "users.view"}));

  // The administrator's list is measured against a direct count of the permissions table, so it
  // must hold every row and no duplicates.
  const auto all = scalar_int(sql, "SELECT COUNT(*) FROM permissions");
  EXPECT_EQ(static_cast<std::int64_t>(access::user_permission_codes(sql, admin).value().size()), all);
  // No grant row exists for this new code. The administrator still passes, so administrator checks
  // do not go through grant rows.
  sql.exec("INSERT INTO permissions (id, code) VALUES ('p-new', 'zz.new')");
  EXPECT_TRUE(access::require_permission(sql, admin, "zz.new"));

  struct Case {
    const char* name;
    std::string user;
    const char* code;
    bool allowed;
  };
  // Codes are matched byte for byte: a different letter case or a leading space is refused, not
  // normalised.
  const Case cases[] = {
      {"granted", user, "users.view", true},
      {"not granted", user, "users.manage", false},
      {"letter case", user, "Users.view", false},
      {"surrounding space", user, " users.view", false},
      {"role name case", fake_admin, "users.view", false},
      {"inactive role", closed_user, "users.view", false},
      {"no role", no_role, "users.view", false},
      {"inactive administrator", inactive_admin, "users.view", false},
      {"unknown user", "nobody", "users.view", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = access::require_permission(sql, c.user, c.code);
    EXPECT_EQ(checked.ok(), c.allowed);
    if (!c.allowed) {
      // Every refusal in the table carries the same message, whatever rule caused it.
      EXPECT_EQ(checked.error(), "Accès non autorisé.");
    }
  }
  // This variant reports refusal as `ServiceError::Forbidden` rather than as the message text.
  EXPECT_EQ(access::require_active_permission(sql, user, "users.manage").error(), ServiceError::Forbidden);
  EXPECT_TRUE(access::require_active_permission(sql, user, "users.view"));
  EXPECT_TRUE(access::require_active_role(sql, staff));
  // An inactive role and a role id that does not exist fail with the same code.
  EXPECT_EQ(access::require_active_role(sql, closed).error(), "RBAC_INACTIVE");
  EXPECT_EQ(access::require_active_role(sql, "missing").error(), "RBAC_INACTIVE");

  EXPECT_TRUE(access::check_command_permission(fresh.database, user, "users.view"));
  EXPECT_EQ(access::check_command_permission(fresh.database, user, "attendance.import").error(), "Accès non autorisé.");
}

TEST(PermissionsTest, PendingPasswordChangeFlag) {
  FreshDatabase fresh;
  auto connection = fresh.connect();
  auto& sql = connection.connection;
  const auto role = seed_role(sql, "Staff");
  const auto user = seed_user(sql, role, "staff");
  // With no pending-change row, the answer is false rather than an error.
  EXPECT_FALSE(access::is_password_change_required(sql, user).value());
  // A row whose flag is false counts the same as having no row.
  seed_password_change(sql, user, false);
  EXPECT_FALSE(access::is_password_change_required(sql, user).value());
  seed_password_change(sql, user, true);
  EXPECT_TRUE(access::is_password_change_required(sql, user).value());
  // An unknown user id also yields false, not an error.
  EXPECT_FALSE(access::is_password_change_required(sql, "unknown").value());
  // Only a storage failure, here a dropped table, turns into an error. It is reported as
  // `AUTH_STORAGE` instead of false.
  sql.exec("DROP TABLE password_changes");
  EXPECT_EQ(access::is_password_change_required(sql, user).error(), "AUTH_STORAGE");
}

TEST(SettingsServiceTest, ReadsOneKeyExactly) {
  FreshDatabase fresh;
  auto connection = fresh.connect();
  auto& sql = connection.connection;
  // These values are expected to be present in a freshly created database.
  EXPECT_EQ(organisation::read_application_setting(sql, "dashboard_deadline_days").value(),
            std::optional<std::string>("30"));
  EXPECT_EQ(organisation::read_application_setting(sql, "timezone").value(),
            std::optional<std::string>("Africa/Casablanca"));
  // Key lookup is case sensitive: "Timezone" does not find "timezone".
  EXPECT_EQ(organisation::read_application_setting(sql, "Timezone").value(), std::nullopt);
  // An absent key gives an empty optional, not an error.
  EXPECT_EQ(organisation::read_application_setting(sql, "app_initialized").value(), std::nullopt);
  // A value stored as a BLOB is a read error, not an absent setting.
  sql.exec("INSERT INTO application_settings (key, value) VALUES ('blob_key', X'00')");
  EXPECT_EQ(organisation::read_application_setting(sql, "blob_key").error(), "Unable to read application setting.");
}

TEST(InstallationIdTest, CreatedOncePrivatelyAndNeverThroughALink) {
  TempDir root;
  const auto folder = root / "config" / "com.tavrel.orvanta";
  // Neither folder exists yet, so this call must create the whole path before writing the file.
  auto first = platform::load_or_create_installation_id(folder);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(platform::is_uuid_text(first.value()));
  // The second call reads the stored identifier back instead of generating a new one.
  EXPECT_EQ(platform::load_or_create_installation_id(folder).value(), first.value());
  struct stat info {};
  ASSERT_EQ(::stat((folder / "installation-id").c_str(), &info), 0);
  // The new file gets owner read and write only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A link in place of the file is refused, as is content that is not one identifier.
  TempDir other;
  const auto linked = other / "cfg";
  std::filesystem::create_directories(linked);
  ::chmod(linked.c_str(), 0700);
  // The link points at a valid identifier file inside a private folder, so only the link itself
  // causes the refusal.
  std::filesystem::create_symlink(folder / "installation-id", linked / "installation-id");
  EXPECT_FALSE(platform::load_or_create_installation_id(linked));

  const auto garbled = other / "garbled";
  std::filesystem::create_directories(garbled);
  ::chmod(garbled.c_str(), 0700);
  {
    std::ofstream out(garbled / "installation-id");
    out << "not-an-identifier\n";
  }
  ::chmod((garbled / "installation-id").c_str(), 0600);
  // The folder and the file are both private here, so only the file's content causes this refusal.
  EXPECT_FALSE(platform::load_or_create_installation_id(garbled));

  // A folder others can enter is made private first, as the data protection does with it.
  const auto open_folder = other / "open";
  std::filesystem::create_directories(open_folder);
  ::chmod(open_folder.c_str(), 0755);
  auto in_open_folder = platform::load_or_create_installation_id(open_folder);
  ASSERT_TRUE(in_open_folder) << in_open_folder.error();
  ASSERT_EQ(::stat(open_folder.c_str(), &info), 0);
  // The call succeeds and leaves the folder at mode 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A folder that is a link is never followed.
  const auto linked_folder = other / "linked-folder";
  std::filesystem::create_directory_symlink(folder, linked_folder);
  // The link's target holds a valid, private identifier file, so only the link causes the refusal.
  EXPECT_FALSE(platform::load_or_create_installation_id(linked_folder));

  // A readable identifier file is refused, not repaired.
  ::chmod((folder / "installation-id").c_str(), 0644);
  // The folder and the identifier are unchanged from the first calls; only the file's mode makes
  // this call fail.
  EXPECT_FALSE(platform::load_or_create_installation_id(folder));
}

}  // namespace
}  // namespace tavrel
