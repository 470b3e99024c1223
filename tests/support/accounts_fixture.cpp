/*
 * Builds a seeded accounts database for the account and role tests. A constructor picks where the
 * data lives: a private temporary data directory, a given directory, or a connection someone else
 * holds. It then runs seed(), which adds the setup-only permission codes, a company, three system
 * roles and one user per role. Every helper goes through connection(), which dereferences
 * connection_ptr_, so nothing may be called after close(). add_user finds its role by name, so the
 * role must exist first; sign_in can also make the new session the current one in session().
 */
#include "support/accounts_fixture.hpp"

#include <array>
#include <stdexcept>

#include "platform/random.hpp"
#include "access/password.hpp"

namespace tavrel::testing {

namespace {

// The codes that first-run setup adds to the ones the schema seeds.
constexpr std::array<const char*, 4> kSetupOnlyCodes{"employees.delete", "settings.manage", "users.manage",
                                                     "backup.manage"};

}  // namespace

// A function-local static, built on first call, so every caller shares one vector; the codes are
// written out here, so a new permission must be added by hand in its ascending place.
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

// Throws rather than returning an error so a failed hash aborts fixture setup at once; the result
// is a full hash string, only computed with the fixture's low cost.
std::string cheap_password_hash(const std::string& password) {
  constexpr access::Argon2Cost kCheap{8, 1};
  auto hash = access::hash_secret_with_cost(password, kCheap);
  if (!hash) throw std::runtime_error("cheap hash failed");
  return std::move(hash).value();
}

// Delegates with an empty path, which the main constructor takes as the request for a private
// temporary directory.
AccountsFixture::AccountsFixture() : AccountsFixture(std::filesystem::path()) {}

AccountsFixture::AccountsFixture(const std::filesystem::path& data_dir) {
  std::filesystem::path dir = data_dir;
  // root_ is declared before database_ and connection_, so the temporary directory is destroyed
  // after them and outlives the open database files.
  if (dir.empty()) {
    root_.emplace();
    dir = root_->path() / "data";
  }
  database_.emplace(test_support::open_database_or_throw(dir));
  auto connected = database::connect(*database_);
  if (!connected) throw std::runtime_error("connect failed: " + connected.error());
  connection_.emplace(std::move(connected).value());
  // Must be set before seed(), because seed() and every helper reach the database through
  // connection(), which dereferences this pointer.
  connection_ptr_ = &connection_->connection;
  seed();
}

// Owns nothing in this mode: root_, database_ and connection_ stay empty, so database() has
// nothing to return and close() only drops the pointer.
AccountsFixture::AccountsFixture(database::Connection& external) : connection_ptr_(&external) { seed(); }

void AccountsFixture::seed() {
  // INSERT OR IGNORE skips codes already present, so the fresh uuid is used only when a row is
  // actually new.
  for (const char* code : kSetupOnlyCodes) {
    auto statement = connection().prepare("INSERT OR IGNORE INTO permissions(id,code) VALUES(?1,?2)");
    statement.bind_all(platform::new_uuid_v4(), code);
    statement.run();
  }
  // add_user writes company id 'company-1' into every user, so this row has to exist before the
  // first user.
  connection().exec("INSERT INTO companies(id,name) VALUES('company-1','Atlas SARL')");
  // Administrator gets no role_permissions rows here; all three roles are inserted as system
  // roles, and before the users, because add_user resolves roles by name.
  add_role("Administrator", {}, true);
  add_role("RH", {"users.view", "users.manage", "users.password_reset", "roles.view", "roles.manage",
                  "employees.view"},
           true);
  add_role("Lecture seule", {"employees.view"}, true);
  admin_id = add_user("admin", "Administrator");
  hr_id = add_user("rh.user", "RH");
  reader_id = add_user("reader", "Lecture seule");
}

AccountsFixture::~AccountsFixture() { close(); }

// Clears the pointer first, then the connection before the database it belongs to; calling it
// again from the destructor only resets optionals that are already empty.
void AccountsFixture::close() {
  connection_ptr_ = nullptr;
  connection_.reset();
  database_.reset();
}

// Throws when no role has that name; with several matches it returns the first row SQLite yields.
std::string AccountsFixture::role_id(const std::string& name) {
  auto statement = connection().prepare("SELECT id FROM roles WHERE name=?1");
  statement.bind(1, name);
  if (!statement.step()) throw std::runtime_error("no role " + name);
  return statement.get_text(0);
}

// The description is derived from the name, for example "RH" becomes "RH role". Each grant is an
// INSERT … SELECT, so a code missing from permissions inserts nothing instead of failing.
std::string AccountsFixture::add_role(const std::string& name, const std::vector<std::string>& codes, bool system,
                                      bool active) {
  const std::string id = platform::new_uuid_v4();
  auto statement = connection().prepare("INSERT INTO roles(id,name,description,is_system,is_active) VALUES(?1,?2,?3,?4,?5)");
  statement.bind_all(id, name, name + " role", system, active);
  statement.run();
  for (const auto& code : codes) {
    auto grant = connection().prepare(
        "INSERT INTO role_permissions(role_id,permission_id) SELECT ?1,id FROM permissions WHERE code=?2");
    grant.bind_all(id, code);
    grant.run();
  }
  return id;
}

std::string AccountsFixture::add_user(const std::string& username, const std::string& role_name, bool active,
                                      const std::string& password) {
  const std::string id = platform::new_uuid_v4();
  auto statement = connection().prepare(
      "INSERT INTO users(id,company_id,role_id,full_name,username,password_hash,is_active) "
      "VALUES(?1,'company-1',?2,?3,?4,?5,?6)");
  // role_id throws before the insert if the role is missing; the full name is derived, so "admin"
  // is stored as "Full admin".
  statement.bind_all(id, role_id(role_name), "Full " + username, username, cheap_password_hash(password), active);
  statement.run();
  return id;
}

std::string AccountsFixture::user_id(const std::string& username) {
  auto statement = connection().prepare("SELECT id FROM users WHERE username=?1");
  statement.bind(1, username);
  if (!statement.step()) throw std::runtime_error("no user " + username);
  return statement.get_text(0);
}

// token_hash is just "token-" followed by the session id, and the expiry is eight hours after
// insertion by SQLite's clock; with `current` the id goes into session_.
std::string AccountsFixture::sign_in(const std::string& user_id, bool current) {
  const std::string id = platform::new_uuid_v4();
  auto statement = connection().prepare(
      "INSERT INTO sessions(id,user_id,token_hash,expires_at) VALUES(?1,?2,?3,datetime('now','+8 hours'))");
  statement.bind_all(id, user_id, "token-" + id);
  statement.run();
  if (current) session_.set(id);
  return id;
}

// Uncached because the SQL is a one-off; the first column of the first row is read as an integer,
// and a query that yields no row throws.
std::int64_t AccountsFixture::count(const std::string& sql) {
  auto statement = connection().prepare_uncached(sql);
  if (!statement.step()) throw std::runtime_error("no row: " + sql);
  return statement.get_int64(0);
}

// A query that yields no row gives nullopt; otherwise the first column is read through
// get_optional_text.
std::optional<std::string> AccountsFixture::text(const std::string& sql) {
  auto statement = connection().prepare_uncached(sql);
  if (!statement.step()) return std::nullopt;
  return statement.get_optional_text(0);
}

// Ordering by rowid returns the actions in the order the rows were inserted.
std::vector<std::string> AccountsFixture::audit_actions() {
  std::vector<std::string> actions;
  auto statement = connection().prepare_uncached("SELECT action FROM audit_logs ORDER BY rowid");
  while (statement.step()) actions.push_back(statement.get_text(0));
  return actions;
}

}  // namespace tavrel::testing
