#include "support/account_commands.hpp"

namespace tavrel::testing {

Json AccountCommandsTest::ok(const std::string& command, const Json& args) {
  Json answer = call(command, args);
  EXPECT_TRUE(answer.contains("ok")) << command << " " << answer.dump();
  // A missing member yields a null Json, so later checks keep running after the failure is
  // reported.
  return answer.value("ok", Json());
}

Json AccountCommandsTest::err(const std::string& command, const Json& args) {
  Json answer = call(command, args);
  EXPECT_TRUE(answer.contains("err")) << command << " " << answer.dump();
  return answer.value("err", Json());
}

std::string AccountCommandsTest::one(const std::string& sql) {
  auto all = rows(sql);
  return all.empty() ? "<none>" : all.front();
}

void AccountCommandsTest::remember_accounts(AccountsFixture& seed) {
  admin_id_ = seed.admin_id;
  hr_id_ = seed.hr_id;
  reader_id_ = seed.reader_id;
  admin_role_ = seed.role_id("Administrator");
  rh_role_ = seed.role_id("RH");
  reader_role_ = seed.role_id("Lecture seule");
  // This role is added here, not looked up in the seed, so each test sees it only after
  // remember_accounts has run.
  inactive_role_ = seed.add_role("Ancien", {}, false, false);
}

}  // namespace tavrel::testing
