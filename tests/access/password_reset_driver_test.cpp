// The password reset and the forced change as a person meets them: through the headless driver
// tavrel-ipc, with real sign-ins, on a data directory seeded like a set-up installation.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/account_commands.hpp"
#include "support/accounts_fixture.hpp"
#include "support/command_harness.hpp"
#include "support/ipc_driver.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel {
namespace {

using testing::AccountsFixture;

// call and rows override the hooks of AccountCommandsTest. Commands go to a separate driver
// process, and checks read that driver's database from this process.
class PasswordResetThroughDriver : public testing::AccountCommandsTest {
 protected:
  // The seed is declared in its own block, so it is destroyed before the driver is created on the
  // same root. remember_accounts keeps the seeded ids, such as hr_id_ and reader_id_.
  void SetUp() override {
    data_dir_ = root_.path() / "data" / "com.tavrel.orvanta";
    {
      AccountsFixture seed(data_dir_);
      remember_accounts(seed);
    }
    driver_ = std::make_unique<test_support::IpcDriver>(root_.path());
  }

  // Each test also requires the driver to finish with status 0. If it does not, the driver's
  // stderr is shown.
  void TearDown() override { EXPECT_EQ(driver_->finish(), 0) << driver_->stderr_text(); }

  Json call(const std::string& command, const Json& args) override { return driver_->call(command, args); }
  // Reads the database the driver works on, from this process.
  std::vector<std::string> rows(const std::string& sql) override {
    // The database is opened read-only for each query, so checks never write to the driver's data.
    auto connection = database::Connection::open((data_dir_ / "tavrel-orvanta.db").string(), SQLITE_OPEN_READONLY);
    return test_support::rows(connection, sql);
  }
  Json login(const std::string& username, const std::string& password = "fixture-password") {
    return ok("login", {{"username", username}, {"password", password}, {"rememberMe", false}});
  }

  test_support::TempDir root_;
  std::filesystem::path data_dir_;
  std::unique_ptr<test_support::IpcDriver> driver_;
};

using test_support::kForbidden;

TEST_F(PasswordResetThroughDriver, ResetForcesAPasswordChange) {
  EXPECT_EQ(login("rh.user")["user"]["mustChangePassword"], false);
  // Resetting your own account is refused, even with a password that meets the policy. A nine-byte
  // password is refused by the policy.
  EXPECT_EQ(err("reset_user_password", {{"id", hr_id_}, {"newPassword", "temporary-pw"}}), "AUTH_SELF_RESET");
  EXPECT_EQ(err("reset_user_password", {{"id", reader_id_}, {"newPassword", "123456789"}}), "PASSWORD_POLICY");
  EXPECT_EQ(ok("reset_user_password", {{"id", reader_id_}, {"newPassword", "temporary-pw"}}), Json(nullptr));
  // The one who reset stays signed in.
  EXPECT_TRUE(ok("list_users", Json::object()).is_array());

  Json session = login("reader", "temporary-pw");
  EXPECT_EQ(session["user"]["mustChangePassword"], true);
  // While the change is pending, every command except change_required_password is refused as
  // forbidden.
  EXPECT_EQ(err("get_user_permissions", {{"userId", reader_id_}}), kForbidden);
  EXPECT_EQ(err("get_company", Json::object()), kForbidden);
  EXPECT_EQ(err("change_required_password", {{"newPassword", "temporary-pw"}}), "PASSWORD_REUSE");
  EXPECT_EQ(ok("change_required_password", {{"newPassword", "my-own-password"}}), Json(nullptr));
  // Signed out everywhere: the next command is refused until a new sign-in.
  EXPECT_EQ(err("get_user_permissions", {{"userId", reader_id_}}), kForbidden);
  // The temporary password stops working once the user has chosen their own.
  EXPECT_EQ(err("login", {{"username", "reader"}, {"password", "temporary-pw"}, {"rememberMe", false}}),
            "Invalid username or password.");
  session = login("reader", "my-own-password");
  EXPECT_EQ(session["user"]["mustChangePassword"], false);
  EXPECT_EQ(ok("get_user_permissions", {{"userId", reader_id_}}), Json({"employees.view"}));
  // Only two authentication audit rows exist, in this order: the reset and then the change.
  EXPECT_EQ(rows("SELECT action FROM audit_logs WHERE module='authentication' ORDER BY rowid"),
            (std::vector<std::string>{"USER_PASSWORD_RESET_BY_ADMIN", "PASSWORD_CHANGED_AFTER_RESET"}));
}

}  // namespace
}  // namespace tavrel
