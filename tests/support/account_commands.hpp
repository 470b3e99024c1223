#pragma once

// A base for tests of the account commands on an installation seeded by AccountsFixture, whichever
// way they call the commands (in-process or through the driver): the ids the tests name, and the
// answers read in wire form ({"ok": value} or {"err": value}).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/accounts_fixture.hpp"

namespace tavrel::testing {

class AccountCommandsTest : public ::testing::Test {
 protected:
  // The answer of the command in wire form.
  virtual Json call(const std::string& command, const Json& args) = 0;
  // Every row of the database the commands work on, columns joined by "|" (NULL written as "NULL").
  virtual std::vector<std::string> rows(const std::string& sql) = 0;

  // The value of a success, or a failed expectation naming the command.
  Json ok(const std::string& command, const Json& args);
  // The value of an error, or a failed expectation naming the command.
  Json err(const std::string& command, const Json& args);
  // The first row, or "<none>".
  std::string one(const std::string& sql);

  // Takes the ids of the seeded users and roles, and adds the inactive role "Ancien".
  void remember_accounts(AccountsFixture& seed);

  std::string admin_id_, hr_id_, reader_id_, admin_role_, rh_role_, reader_role_, inactive_role_;
};

}  // namespace tavrel::testing
