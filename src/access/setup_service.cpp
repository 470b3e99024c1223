/*
 * Runs first-time installation in two steps. prepare_setup validates the wizard's input and does
 * the slow work (password hash, recovery key and verifier) without touching the database.
 * apply_setup then writes everything in one transaction on the caller's connection. It answers
 * already_configured when the settings flag is set; otherwise it clears what an interrupted run
 * may have left. It then recreates the company, the built-in roles and their grants, the
 * administrator, the recovery owner row, the two settings and a setup.completed audit row.
 * is_app_initialized reads the same flag without writing.
 */
#include "access/setup_service.hpp"

#include <array>
#include <cstdio>
#include <initializer_list>

#include "core/unicode_text.hpp"
#include "database/migrations.hpp"
#include "platform/random.hpp"
#include "access/password.hpp"
#include "access/recovery_key.hpp"

namespace tavrel::access {

namespace {

using core::code_point_count;
using core::trim_white_space;

// A role row that setup inserts; both texts are bound as written into roles.name and
// roles.description.
struct BuiltInRole {
  const char* name;
  const char* description;
};

// Created in this order; an existing role of the same name is kept as it is.
constexpr std::array<BuiltInRole, 5> kBuiltInRoles = {{
    {"Administrator", "Accès complet à l'application."},
    {"RH", "Gestion des employés et des ressources humaines."},
    {"Comptable", "Consultation des dossiers du personnel et des contrats."},
    {"Manager", "Accès limité à la gestion d'équipe."},
    {"Lecture seule", "Accès en lecture seule."},
}};

// Codes setup makes sure exist and grants to Administrator, in order.
constexpr std::array<const char*, 24> kSetupGrantList = {
    "overtime.view",      "overtime.manage",    "overtime.approve",          "reports.view",   "reports.export",
    "contracts.view",     "employees.view",     "employees.create",          "employees.edit", "employees.delete",
    "attendance.view",    "attendance.manage",  "attendance.record",         "settings.manage", "users.manage",
    "backup.manage",      "leave.read",         "leave.create",              "leave.approve",  "leave.manage_types",
    "leave.manage_entitlements", "absence.read", "absence.create",           "absence.justify",
};

// These are the last eight codes of kSetupGrantList, granted again by name to both Administrator
// and RH after the repair batch.
constexpr std::array<const char*, 8> kLeaveAndAbsenceCodes = {
    "leave.read",          "leave.create",          "leave.approve",  "leave.manage_types",
    "leave.manage_entitlements", "absence.read",    "absence.create", "absence.justify",
};

Failure<std::string> setup_error(const char* text) { return fail(std::string(text)); }

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// An absent phone or email counts as blank, so the contact rule needs at least one of them with
// visible text.
bool is_blank_or_absent(const std::optional<std::string>& text) { return !text || is_blank(*text); }

// Grants each code to each role, both selected by name; a missing role or code grants nothing.
void grant_by_name(database::Connection& connection, std::initializer_list<const char*> roles,
                   std::initializer_list<const char*> codes) {
  // Every role is paired with every code: two roles and three codes run six inserts, and OR IGNORE
  // leaves pairs that are already granted as they are.
  for (const char* role : roles) {
    for (const char* code : codes) {
      connection
          .prepare(
              "INSERT OR IGNORE INTO role_permissions(role_id,permission_id) SELECT r.id,p.id FROM roles r, "
              "permissions p WHERE r.name=?1 AND p.code=?2")
          .bind(1, role)
          .bind(2, code)
          .run();
    }
  }
}

template <std::size_t N>
void grant_by_name(database::Connection& connection, std::initializer_list<const char*> roles,
                   const std::array<const char*, N>& codes) {
  // Expands an array into one single-code call per entry, so the role loop runs inside each code.
  for (const char* code : codes) grant_by_name(connection, roles, {code});
}

}  // namespace

Json to_json(const SetupResult& result) {
  Json out = Json::object();
  out["status"] = result.status;
  out["recoveryKey"] = result.recovery_key ? Json(*result.recovery_key) : Json(nullptr);
  return out;
}

// The plaintext recovery key is wiped whenever a PreparedSetup is destroyed, including on
// prepare_setup's early returns. The key that apply_setup moves into SetupResult has already left
// this object.
PreparedSetup::~PreparedSetup() { wipe(recovery_key); }

Status validate_setup_input(const SetupInput& input) {
  if (is_blank(input.company_name)) return setup_error(kSetupCompany);
  if (is_blank(input.city)) return setup_error(kSetupCity);
  // Fails only when neither contact has visible text; one of them is enough.
  if (is_blank_or_absent(input.phone) && is_blank_or_absent(input.email)) return setup_error(kSetupContact);
  if (is_blank(input.full_name)) return setup_error(kSetupAdmin);
  // Counted after trimming, in code points rather than bytes: " bob " counts 3 and passes, "jo"
  // counts 2 and fails, and "é" repeated 128 times passes although it is 256 bytes.
  const std::size_t username_length = code_point_count(trim_white_space(input.username));
  if (username_length < kMinSetupUsernameCodePoints || username_length > kMaxSetupUsernameCodePoints) {
    return setup_error(kSetupUsername);
  }
  // Only the exact codes "fr" and "ar" are accepted; "FR" fails.
  if (input.language != "fr" && input.language != "ar") return setup_error(kSetupLanguage);
  if (!check_password_policy(input.password)) return setup_error(kPasswordPolicy);
  return {};
}

Result<PreparedSetup> prepare_setup(const SetupInput& input) {
  // Validation runs first, so no hash is computed for input that would be refused.
  if (auto valid = validate_setup_input(input); !valid) return fail(valid.error());
  PreparedSetup prepared;
  auto hash = hash_password(input.password);
  // Any hashing failure is reported as the policy code, not as the hasher's own error.
  if (!hash) return setup_error(kPasswordPolicy);
  prepared.password_hash = std::move(hash.value());
  auto key = generate_recovery_key();
  if (!key) return fail(key.error());
  prepared.recovery_key = std::move(key->key);
  prepared.recovery_verifier = std::move(key->verifier);
  return prepared;
}

Result<bool> is_app_initialized(database::Connection& connection) {
  try {
    auto query = connection.prepare("SELECT value = 'true' FROM application_settings WHERE key='app_initialized'");
    if (!query.step()) return false;
    // A missing row and a NULL value both read as not initialized; the SQL comparison yields 1
    // only for the text 'true'.
    return !query.is_null(0) && query.get_int64(0) != 0;
  } catch (const database::SqliteError&) {
    return setup_error("Unable to complete the requested operation.");
  }
}

Result<SetupResult> apply_setup(database::Connection& connection, const SetupInput& input, PreparedSetup prepared) {
  try {
    database::Transaction transaction(connection, "BEGIN DEFERRED");
    {
      auto configured = connection.prepare(
          "SELECT EXISTS(SELECT 1 FROM application_settings WHERE key='app_initialized' AND value='true')");
      if (!configured.step()) return setup_error(kAuthStorage);
      // The explicit rollback ends the transaction before any write. A second run therefore gets a
      // normal result, not an error.
      if (configured.get_int64(0) != 0) {
        transaction.rollback();
        return SetupResult{"already_configured", std::nullopt};
      }
    }

    // What an unfinished earlier setup may have left.
    connection.prepare("DELETE FROM audit_logs WHERE action='setup.completed'").run();
    connection.prepare("DELETE FROM application_settings WHERE key IN ('app_initialized','default_language')").run();
    // Only users holding the Administrator role are removed; accounts with other roles stay.
    connection.prepare("DELETE FROM users WHERE role_id IN (SELECT id FROM roles WHERE name='Administrator')").run();
    connection.prepare("DELETE FROM companies").run();

    // The new company id is reused for the administrator row and as the audit row's entity id.
    const std::string company_id = platform::new_uuid_v4();
    try {
      connection.prepare("INSERT INTO companies(id,name,city,phone,email) VALUES(?1,?2,?3,?4,?5)")
          .bind_all(company_id, trim_white_space(input.company_name), trim_white_space(input.city),
                    input.phone, input.email)
          .run();
    } catch (const database::SqliteError&) {
      std::fputs("[Setup] Company creation failed\n", stderr);
      // The message goes to stderr and the exception is rethrown, so the outer handler still turns
      // it into AUTH_STORAGE.
      throw;
    }

    for (const auto& role : kBuiltInRoles) {
      // OR IGNORE keeps a role that already exists, so its id may not be the uuid generated here.
      // That is why the Administrator id is read back by name below.
      connection.prepare("INSERT OR IGNORE INTO roles(id,name,description) VALUES(?1,?2,?3)")
          .bind_all(platform::new_uuid_v4(), role.name, role.description)
          .run();
    }
    std::string administrator_role_id;
    {
      auto query = connection.prepare("SELECT id FROM roles WHERE name = 'Administrator'");
      if (!query.step()) return setup_error(kAuthStorage);
      administrator_role_id = query.get_text(0);
    }

    for (const char* code : kSetupGrantList) {
      // An existing permission code keeps its id; the grant below selects the id by code, so
      // either id works.
      connection.prepare("INSERT OR IGNORE INTO permissions(id,code) VALUES(?1,?2)")
          .bind_all(platform::new_uuid_v4(), code)
          .run();
      connection
          .prepare(
              "INSERT OR IGNORE INTO role_permissions(role_id,permission_id) SELECT ?1, id FROM permissions WHERE "
              "code = ?2")
          .bind_all(administrator_role_id, code)
          .run();
    }
    // The grant-repair batch, as its migration runs it.
    connection.exec(database::legacy_grant_repair_sql());
    // RH gets every permission whose code begins with "overtime.", including any the repair batch
    // added.
    connection
        .prepare(
            "INSERT OR IGNORE INTO role_permissions(role_id,permission_id) SELECT r.id,p.id FROM roles r, "
            "permissions p WHERE r.name='RH' AND p.code LIKE 'overtime.%'")
        .run();
    grant_by_name(connection, {"Administrator", "RH"}, kLeaveAndAbsenceCodes);
    grant_by_name(connection, {"Administrator", "RH", "Comptable", "Manager", "Lecture seule"}, {"contracts.view"});
    grant_by_name(connection, {"Administrator", "RH", "Comptable", "Manager", "Lecture seule"}, {"reports.view"});
    grant_by_name(connection, {"Administrator", "RH", "Comptable"}, {"reports.export"});
    connection
        .prepare(
            "UPDATE roles SET is_system=1 WHERE name IN ('Administrator','RH','Comptable','Manager','Lecture seule')")
        .run();
    // Finally, Administrator receives every permission in the table, so codes added by the repair
    // batch are granted too; OR IGNORE skips the pairs granted above.
    connection
        .prepare("INSERT OR IGNORE INTO role_permissions(role_id,permission_id) SELECT ?1, id FROM permissions")
        .bind(1, administrator_role_id)
        .run();

    const std::string user_id = platform::new_uuid_v4();
    try {
      connection
          .prepare(
              "INSERT INTO users(id,company_id,role_id,full_name,username,password_hash) "
              "VALUES(?1,?2,?3,?4,?5,?6)")
          .bind_all(user_id, company_id, administrator_role_id, trim_white_space(input.full_name),
                    trim_white_space(input.username), prepared.password_hash)
          .run();
    } catch (const database::SqliteError&) {
      std::fputs("[Setup] Administrator creation failed\n", stderr);
      throw;
    }
    // singleton is 1, so this row holds the one recovery owner: the new administrator with the
    // prepared verifier, not the plaintext key.
    connection.prepare("INSERT INTO recovery_owner(singleton,user_id,verifier) VALUES(1,?1,?2)")
        .bind_all(user_id, prepared.recovery_verifier)
        .run();
    connection.prepare("INSERT INTO application_settings(key,value) VALUES('app_initialized','true')").run();
    connection.prepare("INSERT INTO application_settings(key,value) VALUES('default_language',?1)")
        .bind(1, input.language)
        .run();
    connection
        .prepare(
            "INSERT INTO audit_logs(id,user_id,action,entity,entity_id,metadata) "
            "VALUES(?1,?2,'setup.completed','application',?3,'{}')")
        .bind_all(platform::new_uuid_v4(), user_id, company_id)
        .run();
    transaction.commit();
    // The plaintext key leaves only after commit; every failing path returns without it.
    return SetupResult{"success", std::move(prepared.recovery_key)};
  } catch (const database::SqliteError&) {
    // Any SQLite error from any statement, including the ones rethrown above, ends here as
    // AUTH_STORAGE.
    return setup_error(kAuthStorage);
  }
}

}  // namespace tavrel::access
