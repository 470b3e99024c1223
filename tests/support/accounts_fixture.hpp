#pragma once

// A fresh data directory opened as the application opens it (the whole schema), completed like a
// set-up installation: the four codes setup adds, a company, a few roles and users with cheap
// password hashes. For the account and role services.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "database/database.hpp"
#include "database/sqlite.hpp"
#include "access/current_session.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::testing {

// Every permission code of a set-up installation, ascending.
const std::vector<std::string>& all_permission_codes();

// An Argon2id PHC string with the smallest parameters, so fixtures stay fast.
std::string cheap_password_hash(const std::string& password);

class AccountsFixture {
 public:
  AccountsFixture();
  // Seeds the data directory `data_dir` (opened as the application opens it) instead of a
  // private temporary one; call close() before another process opens it.
  explicit AccountsFixture(const std::filesystem::path& data_dir);
  // Seeds the database behind a connection someone else holds (a command harness's).
  explicit AccountsFixture(database::Connection& external);
  ~AccountsFixture();
  // Closes the connection and the database (releasing the instance lock).
  void close();
  AccountsFixture(const AccountsFixture&) = delete;
  AccountsFixture& operator=(const AccountsFixture&) = delete;

  database::Connection& connection() { return *connection_ptr_; }
  const database::Database& database() const { return *database_; }
  access::FixedCurrentSession& session() { return session_; }

  std::string role_id(const std::string& name);
  std::string add_role(const std::string& name, const std::vector<std::string>& codes, bool system = false,
                       bool active = true);
  std::string add_user(const std::string& username, const std::string& role_name, bool active = true,
                       const std::string& password = "fixture-password");
  std::string user_id(const std::string& username);
  // A live session row for the user; made current when `current` is true.
  std::string sign_in(const std::string& user_id, bool current = true);

  std::int64_t count(const std::string& sql);
  std::optional<std::string> text(const std::string& sql);
  // Actions of the audit rows in insertion order.
  std::vector<std::string> audit_actions();

  // Ids of the fixture's users and roles.
  std::string admin_id;     // "admin", role Administrator
  std::string hr_id;        // "rh.user", role RH (users and roles, password reset)
  std::string reader_id;    // "reader", role Lecture seule

 private:
  std::optional<test_support::TempDir> root_;
  std::optional<database::Database> database_;
  std::optional<database::DbConnection> connection_;
  database::Connection* connection_ptr_ = nullptr;
  void seed();
  access::FixedCurrentSession session_;
};

}  // namespace tavrel::testing
