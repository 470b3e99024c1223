/*
 * Gives sign-in and setup tests a private SQLite file, with every migration applied, under a fresh
 * temporary directory. It also provides a config directory that XDG_CONFIG_HOME points at for as
 * long as the fixture lives. The constructor sets the variable before opening main_. The
 * destructor closes main_, restores or unsets the variable, and then deletes the whole tree.
 */
#include "support/auth_fixture.hpp"

#include <sqlite3.h>
#include <stdlib.h>

#include <stdexcept>

#include "database/migrations.hpp"
#include "platform/random.hpp"
#include "access/password.hpp"

namespace tavrel::test_support {

namespace {

// NOMUTEX means SQLite does no locking of its own on each connection, so each connection must be
// used by one thread at a time; URI allows file: names.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

}  // namespace

AuthDatabase::AuthDatabase() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-auth-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, which is why the writable buffer of the string
  // is passed.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  config_home_ = root_ / "config";
  // The previous value is kept, or its absence noted, so the destructor can put the environment
  // back exactly.
  if (const char* previous = ::getenv("XDG_CONFIG_HOME"); previous != nullptr) {
    had_config_home_ = true;
    saved_config_home_ = previous;
  }
  ::setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
  main_ = connect();
  if (auto migrated = database::run_migrations(main_, database::kAllMigrations); !migrated) {
    throw std::runtime_error("migrations failed: " + migrated.error().message);
  }
}

AuthDatabase::~AuthDatabase() {
  main_.close();
  if (had_config_home_) {
    ::setenv("XDG_CONFIG_HOME", saved_config_home_.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  // The error_code overload keeps a failed cleanup from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

database::Connection AuthDatabase::connect() const {
  auto connection = database::Connection::open((root_ / "test.db").string(), kOpenFlags);
  // foreign_keys is per connection, so each connection from connect() sets it again; WAL lets such
  // connections read while main_ is open.
  connection.exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
  return connection;
}

std::string AuthDatabase::add_user(const std::string& username, const std::string& password, const std::string& role,
                                   bool active) {
  // The role insert is ignored on conflict; the user is then inserted through SELECT … WHERE name,
  // so if no role with that name exists, no user row is written but the id is still returned.
  main_.prepare("INSERT OR IGNORE INTO roles(id,name) VALUES(?1,?2)").bind_all(platform::new_uuid_v4(), role).run();
  const std::string id = platform::new_uuid_v4();
  auto hash = access::hash_secret_with_cost(password, access::Argon2Cost{8, 1});
  if (!hash) throw std::runtime_error("hash failed");
  main_
      .prepare(
          "INSERT INTO users(id,role_id,full_name,username,password_hash,is_active) "
          "SELECT ?1, id, ?2, ?3, ?4, ?5 FROM roles WHERE name=?6")
      .bind_all(id, "Full " + username, username, *hash, active, role)
      .run();
  return id;
}

}  // namespace tavrel::test_support
