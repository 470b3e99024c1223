// The report commands from outside, through the headless driver: the catalogue of an
// administrator and of a user without report rights, a preview, and the refusals as the front end
// receives them.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "database/database.hpp"
#include "support/ipc_driver.hpp"
#include "support/report_fixture.hpp"
#include "support/seed.hpp"
#include "support/temp_dir.hpp"

namespace tavrel {
namespace {

using test_support::IpcDriver;

// Each test gets a fresh root holding an administrator, a second user whose role is granted only
// "employees.view", and the report fixture data seeded under the administrator.
class ReportDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database::Database database = test_support::open_database_or_throw(root_.path() / "data" / "com.tavrel.orvanta");
    auto connection = database::connect(database);
    ASSERT_TRUE(connection.ok());
    auto& c = connection.value().connection;
    admin_ = test_support::seed_signed_in_user(c, "Administrator", "admin");
    outsider_ = test_support::seed_signed_in_user(c, "Consultation", "consultation");
    test_support::seed_grant(c, outsider_.role_id, "employees.view");
    test_support::seed_report_fixture(c, admin_.user_id);
  }

  // Starts a headless driver on the same root, passing the session through the environment, so
  // every command it sends runs under that session.
  std::unique_ptr<IpcDriver> driver(const std::string& session) const {
    return std::make_unique<IpcDriver>(root_.path(), std::map<std::string, std::string>{{"TAVREL_TEST_SESSION_ID", session}},
                                       test_support::testing_driver_path());
  }
  // Drops the request id so whole answers can be compared as literal Json values.
  static Json outcome(IpcDriver& driver, const std::string& command, const Json& args) {
    Json answer = driver.call(command, args);
    answer.erase("id");
    return answer;
  }

  test_support::TempDir root_;
  test_support::SignedInUser admin_, outsider_;
};

// 14 report definitions are expected, and no "sql" key may appear anywhere in the serialised
// catalogue sent to the front end.
TEST_F(ReportDriverTest, CatalogueAndPreviewOverTheDriver) {
  auto d = driver(admin_.session_id);
  const Json catalog = outcome(*d, "get_report_catalog", Json{{"userId", admin_.user_id}});
  ASSERT_TRUE(catalog.contains("ok")) << catalog.dump();
  EXPECT_EQ(catalog["ok"]["reports"].size(), 14u);
  EXPECT_EQ(catalog["ok"]["employees"][0]["label"], "EMP-00001 · Alaoui Sara");
  EXPECT_EQ(catalog["ok"]["canExport"], true);
  EXPECT_EQ(catalog.dump().find("\"sql\""), std::string::npos);

  Json request = test_support::report_request("contracts", Json{{"status", "terminated"}});
  const Json preview = outcome(*d, "preview_report", Json{{"userId", admin_.user_id}, {"request", request}});
  ASSERT_TRUE(preview.contains("ok")) << preview.dump();
  EXPECT_EQ(test_support::row_texts(preview["ok"]),
            std::vector<std::string>{"ctr-2: EMP-00002|Bennani Hélène|—|CTR-2025-002|CDD|2025-06-01|2025-11-30|"
                                     "terminated|—"});

  // An unknown value for a known filter gives a coded VALIDATION error. An unknown filter field is
  // refused earlier, while the arguments are read, as a plain string, so only the start of that
  // message is checked.
  request["filters"] = Json{{"status", "ended"}};
  EXPECT_EQ(outcome(*d, "preview_report", Json{{"userId", admin_.user_id}, {"request", request}}),
            Json::parse(R"({"err":{"code":"VALIDATION"}})"));
  request["filters"] = Json{{"colour", "red"}};
  const Json refused = outcome(*d, "preview_report", Json{{"userId", admin_.user_id}, {"request", request}});
  ASSERT_TRUE(refused["err"].is_string()) << refused.dump();
  EXPECT_EQ(refused["err"].get<std::string>().rfind("invalid args `request` for command `preview_report`: unknown "
                                                    "field `colour`, expected one of `contractType`, ",
                                                    0),
            0u);
  // A search text of 129 characters is rejected.
  EXPECT_EQ(outcome(*d, "search_report_employees",
                    Json{{"userId", admin_.user_id}, {"code", "employees"}, {"search", std::string(129, 'a')}}),
            Json::parse(R"({"err":{"code":"VALIDATION"}})"));
  // The driven process must exit with status 0 after all commands.
  EXPECT_EQ(d->finish(), 0);
}

TEST_F(ReportDriverTest, UsersWithoutReportRightsAreRefused) {
  auto d = driver(outsider_.session_id);
  const Json forbidden = Json::parse(R"({"err":{"code":"FORBIDDEN"}})");
  EXPECT_EQ(outcome(*d, "get_report_catalog", Json{{"userId", outsider_.user_id}}), forbidden);
  // An existing report code and an unknown one give the same FORBIDDEN, so a user without rights
  // cannot tell which codes exist.
  for (const char* code : {"employees", "nope"}) {
    EXPECT_EQ(outcome(*d, "preview_report",
                      Json{{"userId", outsider_.user_id}, {"request", test_support::report_request(code)}}),
              forbidden)
        << code;
  }
  // Another user's id is refused by the session gate.
  EXPECT_EQ(outcome(*d, "get_report_catalog", Json{{"userId", admin_.user_id}}), forbidden);
  EXPECT_EQ(d->finish(), 0);
}

}  // namespace
}  // namespace tavrel
