#include "support/auth_fixture.hpp"

#include <sqlite3.h>
#include <stdlib.h>

#include <stdexcept>

#include "platform/random.hpp"
#include "security/password.hpp"

namespace tavrel::test_support {

namespace {

// The account tables as the schema has them.
constexpr const char* kAccountSchema = R"SQL(
CREATE TABLE companies (id TEXT PRIMARY KEY, name TEXT NOT NULL, legal_name TEXT, ice TEXT, if_number TEXT, rc TEXT,
  cnss_number TEXT, address TEXT, city TEXT, phone TEXT, email TEXT, logo_path TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE roles (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, description TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  is_system INTEGER NOT NULL DEFAULT 0 CHECK(is_system IN(0,1)), is_active INTEGER NOT NULL DEFAULT 1 CHECK(is_active IN(0,1)),
  revision INTEGER NOT NULL DEFAULT 0);
CREATE TABLE permissions (id TEXT PRIMARY KEY, code TEXT NOT NULL UNIQUE, description TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE role_permissions (role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  permission_id TEXT NOT NULL REFERENCES permissions(id) ON DELETE CASCADE, PRIMARY KEY(role_id, permission_id));
CREATE TABLE users (id TEXT PRIMARY KEY, company_id TEXT REFERENCES companies(id) ON DELETE SET NULL,
  role_id TEXT REFERENCES roles(id) ON DELETE SET NULL, full_name TEXT NOT NULL, username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL, is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE application_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, value_type TEXT NOT NULL DEFAULT 'string',
  category TEXT NOT NULL DEFAULT 'application', is_system INTEGER NOT NULL DEFAULT 0);
CREATE TABLE audit_logs (id TEXT PRIMARY KEY, user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  action TEXT NOT NULL, entity TEXT NOT NULL, entity_id TEXT, metadata TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, module TEXT, entity_type TEXT, description TEXT,
  metadata_json TEXT, target_type TEXT, target_id TEXT, details TEXT);
CREATE TABLE sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE, persistent INTEGER NOT NULL DEFAULT 0, expires_at TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, last_seen_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  protected_credential BLOB);
CREATE TABLE password_changes (user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  required INTEGER NOT NULL DEFAULT 1 CHECK(required IN(0,1)));
CREATE TABLE recovery_owner (singleton INTEGER PRIMARY KEY CHECK(singleton=1),
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, verifier TEXT NOT NULL,
  failures INTEGER NOT NULL DEFAULT 0, retry_after INTEGER NOT NULL DEFAULT 0, pending_verifier TEXT);
)SQL";

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

}  // namespace

AuthDatabase::AuthDatabase() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-auth-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  config_home_ = root_ / "config";
  if (const char* previous = ::getenv("XDG_CONFIG_HOME"); previous != nullptr) {
    had_config_home_ = true;
    saved_config_home_ = previous;
  }
  ::setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
  main_ = connect();
  main_.exec(kAccountSchema);
}

AuthDatabase::~AuthDatabase() {
  main_.close();
  if (had_config_home_) {
    ::setenv("XDG_CONFIG_HOME", saved_config_home_.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

db::Connection AuthDatabase::connect() const {
  auto connection = db::Connection::open((root_ / "test.db").string(), kOpenFlags);
  connection.exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
  return connection;
}

std::string AuthDatabase::add_user(const std::string& username, const std::string& password, const std::string& role,
                                   bool active) {
  main_.prepare("INSERT OR IGNORE INTO roles(id,name) VALUES(?1,?2)").bind_all(platform::new_uuid_v4(), role).run();
  const std::string id = platform::new_uuid_v4();
  auto hash = security::hash_secret_with_cost(password, security::Argon2Cost{8, 1});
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
