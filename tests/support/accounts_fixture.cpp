#include "support/accounts_fixture.hpp"

#include <argon2.h>

#include <array>
#include <stdexcept>

#include "platform/random.hpp"

namespace tavrel::testing {

namespace {

constexpr const char* kSchema = R"SQL(
CREATE TABLE companies(id TEXT PRIMARY KEY, name TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE roles(id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, description TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  is_system INTEGER NOT NULL DEFAULT 0 CHECK(is_system IN(0,1)),
  is_active INTEGER NOT NULL DEFAULT 1 CHECK(is_active IN(0,1)), revision INTEGER NOT NULL DEFAULT 0);
CREATE TABLE permissions(id TEXT PRIMARY KEY, code TEXT NOT NULL UNIQUE, description TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE role_permissions(role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  permission_id TEXT NOT NULL REFERENCES permissions(id) ON DELETE CASCADE, PRIMARY KEY(role_id, permission_id));
CREATE TABLE users(id TEXT PRIMARY KEY, company_id TEXT REFERENCES companies(id) ON DELETE SET NULL,
  role_id TEXT REFERENCES roles(id) ON DELETE SET NULL, full_name TEXT NOT NULL, username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL, is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE audit_logs(id TEXT PRIMARY KEY, user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
  action TEXT NOT NULL, entity TEXT NOT NULL, entity_id TEXT, metadata TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, module TEXT, entity_type TEXT, description TEXT,
  metadata_json TEXT, target_type TEXT, target_id TEXT, details TEXT);
CREATE TABLE sessions(id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE, persistent INTEGER NOT NULL DEFAULT 0, expires_at TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, last_seen_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  protected_credential BLOB);
CREATE TABLE password_changes(user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  required INTEGER NOT NULL DEFAULT 1 CHECK(required IN(0,1)));
INSERT INTO companies(id,name) VALUES('company-1','Atlas SARL');
)SQL";

}  // namespace

const std::vector<std::string>& all_permission_codes() {
  static const std::vector<std::string> codes{
      "absence.create",      "absence.justify",     "absence.read",       "attendance.import",
      "attendance.manage",   "attendance.record",   "attendance.view",    "backup.manage",
      "contracts.archive",   "contracts.create",    "contracts.edit",     "contracts.manage",
      "contracts.view",      "departments.archive", "departments.create", "departments.edit",
      "departments.import",  "departments.view",    "documents.manage",   "documents.view",
      "employees.archive",   "employees.create",    "employees.delete",   "employees.edit",
      "employees.import",    "employees.manage",    "employees.view",     "leave.approve",
      "leave.create",        "leave.manage_entitlements", "leave.manage_types", "leave.read",
      "overtime.approve",    "overtime.manage",     "overtime.view",      "positions.archive",
      "positions.create",    "positions.edit",      "positions.view",     "reports.export",
      "reports.view",        "roles.manage",        "roles.view",         "salary.view",
      "settings.manage",     "users.manage",        "users.password_reset", "users.view"};
  return codes;
}

std::string cheap_password_hash(const std::string& password) {
  constexpr std::uint32_t kTimeCost = 1;
  constexpr std::uint32_t kMemoryKiB = 8;
  constexpr std::size_t kSaltBytes = 16;
  constexpr std::size_t kHashBytes = 32;
  const auto salt = platform::random_bytes(kSaltBytes);
  std::array<char, 128> encoded{};
  if (argon2id_hash_encoded(kTimeCost, kMemoryKiB, 1, password.data(), password.size(), salt.data(), salt.size(),
                            kHashBytes, encoded.data(), encoded.size()) != ARGON2_OK) {
    throw std::runtime_error("cheap hash failed");
  }
  return std::string(encoded.data());
}

AccountsFixture::AccountsFixture() {
  dir_ = std::filesystem::temp_directory_path() / ("tavrel-accounts-" + platform::new_uuid_v4());
  std::filesystem::create_directories(dir_);
  connection_ = db::Connection::open((dir_ / "test.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  connection_.exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
  connection_.exec(kSchema);
  for (const auto& code : all_permission_codes()) {
    auto statement = connection_.prepare("INSERT INTO permissions(id,code) VALUES(?1,?2)");
    statement.bind_all("perm-" + code, code);
    statement.run();
  }
  add_role("Administrator", {}, true);
  add_role("RH", {"users.view", "users.manage", "users.password_reset", "roles.view", "roles.manage",
                  "employees.view"},
           true);
  add_role("Lecture seule", {"employees.view"}, true);
  admin_id = add_user("admin", "Administrator");
  hr_id = add_user("rh.user", "RH");
  reader_id = add_user("reader", "Lecture seule");
}

AccountsFixture::~AccountsFixture() {
  connection_.close();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string AccountsFixture::role_id(const std::string& name) {
  auto statement = connection_.prepare("SELECT id FROM roles WHERE name=?1");
  statement.bind(1, name);
  if (!statement.step()) throw std::runtime_error("no role " + name);
  return statement.get_text(0);
}

std::string AccountsFixture::add_role(const std::string& name, const std::vector<std::string>& codes, bool system,
                                      bool active) {
  const std::string id = platform::new_uuid_v4();
  auto statement = connection_.prepare("INSERT INTO roles(id,name,description,is_system,is_active) VALUES(?1,?2,?3,?4,?5)");
  statement.bind_all(id, name, name + " role", system, active);
  statement.run();
  for (const auto& code : codes) {
    auto grant = connection_.prepare(
        "INSERT INTO role_permissions(role_id,permission_id) SELECT ?1,id FROM permissions WHERE code=?2");
    grant.bind_all(id, code);
    grant.run();
  }
  return id;
}

std::string AccountsFixture::add_user(const std::string& username, const std::string& role_name, bool active,
                                      const std::string& password) {
  const std::string id = platform::new_uuid_v4();
  auto statement = connection_.prepare(
      "INSERT INTO users(id,company_id,role_id,full_name,username,password_hash,is_active) "
      "VALUES(?1,'company-1',?2,?3,?4,?5,?6)");
  statement.bind_all(id, role_id(role_name), "Full " + username, username, cheap_password_hash(password), active);
  statement.run();
  return id;
}

std::string AccountsFixture::user_id(const std::string& username) {
  auto statement = connection_.prepare("SELECT id FROM users WHERE username=?1");
  statement.bind(1, username);
  if (!statement.step()) throw std::runtime_error("no user " + username);
  return statement.get_text(0);
}

std::string AccountsFixture::sign_in(const std::string& user_id, bool current) {
  const std::string id = platform::new_uuid_v4();
  auto statement = connection_.prepare(
      "INSERT INTO sessions(id,user_id,token_hash,expires_at) VALUES(?1,?2,?3,datetime('now','+8 hours'))");
  statement.bind_all(id, user_id, "token-" + id);
  statement.run();
  if (current) session_.set(id);
  return id;
}

std::int64_t AccountsFixture::count(const std::string& sql) {
  auto statement = connection_.prepare_uncached(sql);
  if (!statement.step()) throw std::runtime_error("no row: " + sql);
  return statement.get_int64(0);
}

std::optional<std::string> AccountsFixture::text(const std::string& sql) {
  auto statement = connection_.prepare_uncached(sql);
  if (!statement.step()) return std::nullopt;
  return statement.get_optional_text(0);
}

std::vector<std::string> AccountsFixture::audit_actions() {
  std::vector<std::string> actions;
  auto statement = connection_.prepare_uncached("SELECT action FROM audit_logs ORDER BY rowid");
  while (statement.step()) actions.push_back(statement.get_text(0));
  return actions;
}

}  // namespace tavrel::testing
