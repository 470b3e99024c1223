#pragma once

// A temporary database with the whole schema (every migration applied), and cheap fixture users,
// for the sign-in and setup tests.

#include <filesystem>
#include <string>

#include "database/sqlite.hpp"

namespace tavrel::test_support {

class AuthDatabase {
 public:
  AuthDatabase();
  ~AuthDatabase();
  AuthDatabase(const AuthDatabase&) = delete;
  AuthDatabase& operator=(const AuthDatabase&) = delete;

  // A new connection to the database file, as a command would open it.
  database::Connection connect() const;
  database::Connection& main() { return main_; }
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& config_home() const { return config_home_; }

  // Creates a role (if missing) and a user with a cheap hash of `password`; returns the user id.
  std::string add_user(const std::string& username, const std::string& password, const std::string& role = "RH",
                       bool active = true);

 private:
  std::filesystem::path root_;
  std::filesystem::path config_home_;
  std::string saved_config_home_;
  bool had_config_home_ = false;
  database::Connection main_;
};

}  // namespace tavrel::test_support
