#include "services/interim_access.hpp"

#include <argon2.h>
#include <sodium.h>

#include <array>
#include <utility>

#include "database/audit_log.hpp"

namespace tavrel::interim {

namespace {

constexpr std::size_t kMinPasswordBytes = 10;
constexpr std::size_t kMaxPasswordBytes = 1024;
constexpr unsigned long long kHashOpsLimit = 2;
constexpr std::size_t kHashMemLimitBytes = 19456U * 1024U;

struct TableEntry {
  std::string_view command;
  std::string_view permission;  // empty: any live session
};

constexpr std::array<TableEntry, 14> kFixedTable{{
    {"get_roles", "users.view"},
    {"list_users", "users.view"},
    {"list_roles", "roles.view"},
    {"get_permissions_catalog", "roles.view"},
    {"mutate_role", "roles.manage"},
    {"create_user", "users.manage"},
    {"update_user", "users.manage"},
    {"delete_user", "users.manage"},
    {"provision_recovery_key", "users.manage"},
    {"reset_user_password", "users.password_reset"},
    {"update_company", "settings.manage"},
    {"get_company", ""},
    {"get_user_permissions", ""},
    {"change_required_password", ""},
}};

}  // namespace

Status write_audit_log(db::Connection& connection, const std::optional<std::string>& user_id,
                       std::string_view action, std::string_view module, std::string_view entity_type,
                       const std::optional<std::string>& entity_id, std::string_view description,
                       std::string_view metadata_json) {
  const auto view = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
    if (!text) return std::nullopt;
    return std::string_view(*text);
  };
  return db::write_audit_log(connection, view(user_id), action, module, entity_type, view(entity_id), description,
                             metadata_json);
}

Result<std::string> hash_password(std::string_view password) {
  if (password.size() < kMinPasswordBytes || password.size() > kMaxPasswordBytes) {
    return fail(std::string("Password must contain at least 10 characters."));
  }
  if (sodium_init() < 0) return fail(std::string("Unable to secure password."));
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), kHashOpsLimit, kHashMemLimitBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return fail(std::string("Unable to secure password."));
  }
  return std::string(out.data());
}

bool verify_password(std::string_view password, std::string_view phc) {
  argon2_type type;
  if (phc.starts_with("$argon2id$")) {
    type = Argon2_id;
  } else if (phc.starts_with("$argon2i$")) {
    type = Argon2_i;
  } else if (phc.starts_with("$argon2d$")) {
    type = Argon2_d;
  } else {
    return false;
  }
  const std::string encoded(phc);
  return argon2_verify(encoded.c_str(), password.data(), password.size(), type) == ARGON2_OK;
}

Result<std::vector<std::string>> user_permission_codes(db::Connection& connection, std::string_view user_id) {
  try {
    auto statement = connection.prepare(
        "SELECT p.code FROM permissions p WHERE EXISTS(\n"
        "      SELECT 1 FROM users u JOIN roles r ON r.id=u.role_id\n"
        "      WHERE u.id=?1 AND u.is_active=1 AND r.is_active=1 AND\n"
        "      (r.name='Administrator' OR EXISTS(SELECT 1 FROM role_permissions rp WHERE rp.role_id=r.id AND "
        "rp.permission_id=p.id))) ORDER BY p.code");
    statement.bind(1, user_id);
    std::vector<std::string> codes;
    while (statement.step()) codes.push_back(statement.get_text(0));
    return codes;
  } catch (const std::exception&) {
    return fail(std::string(kUnableToComplete));
  }
}

Status require_active_role(db::Connection& connection, std::string_view role_id) {
  try {
    auto statement = connection.prepare("SELECT EXISTS(SELECT 1 FROM roles WHERE id=?1 AND is_active=1)");
    statement.bind(1, role_id);
    if (statement.step() && statement.get_int(0) == 1) return {};
    return fail(std::string("RBAC_INACTIVE"));
  } catch (const std::exception&) {
    return fail(std::string(kUnableToComplete));
  }
}

Result<bool> is_password_change_required(db::Connection& connection, std::string_view user_id) {
  try {
    auto statement =
        connection.prepare("SELECT EXISTS(SELECT 1 FROM password_changes WHERE user_id=?1 AND required=1)");
    statement.bind(1, user_id);
    if (!statement.step()) return fail(std::string("AUTH_STORAGE"));
    return statement.get_int(0) == 1;
  } catch (const std::exception&) {
    return fail(std::string("AUTH_STORAGE"));
  }
}

Result<std::string> authorize_session_command(db::Connection& connection,
                                              const std::optional<std::string>& session_id,
                                              std::string_view command) {
  if (!session_id) return fail(std::string(kAccessDenied));
  std::string user_id;
  try {
    auto statement = connection.prepare(
        "SELECT u.id FROM sessions s JOIN users u ON u.id=s.user_id WHERE s.id=?1 AND u.is_active=1 AND "
        "(s.expires_at IS NULL OR datetime(s.expires_at)>datetime('now'))");
    statement.bind(1, *session_id);
    if (!statement.step()) return fail(std::string(kAccessDenied));
    user_id = statement.get_text(0);
  } catch (const std::exception&) {
    return fail(std::string(kAccessDenied));
  }
  auto pending = is_password_change_required(connection, user_id);
  if (!pending) return fail(pending.error());
  if (*pending && command != "change_required_password") return fail(std::string("PASSWORD_CHANGE_REQUIRED"));
  bool found = false;
  for (const auto& entry : kFixedTable) {
    if (entry.command != command) continue;
    found = true;
    if (!entry.permission.empty()) {
      auto codes = user_permission_codes(connection, user_id);
      if (!codes) return fail(codes.error());
      bool held = false;
      for (const auto& code : *codes) held = held || code == entry.permission;
      if (!held) return fail(std::string(kAccessDenied));
    }
  }
  if (!found) return fail(std::string(kAccessDenied));
  try {
    auto statement = connection.prepare("SELECT user_id FROM sessions WHERE id=?1");
    statement.bind(1, *session_id);
    if (!statement.step()) return fail(std::string("AUTH_STORAGE"));
    return statement.get_text(0);
  } catch (const std::exception&) {
    return fail(std::string("AUTH_STORAGE"));
  }
}

Status require_active_administrator(db::Connection& connection, std::string_view user_id) {
  try {
    auto statement = connection.prepare(
        "SELECT EXISTS(SELECT 1 FROM users u JOIN roles r ON r.id=u.role_id WHERE u.id=?1 AND u.is_active=1 AND "
        "r.name='Administrator')");
    statement.bind(1, user_id);
    if (statement.step() && statement.get_int(0) == 1) return {};
    return fail(std::string("RECOVERY_INVALID"));
  } catch (const std::exception&) {
    return fail(std::string("AUTH_STORAGE"));
  }
}

Status write_security_event(db::Connection& connection, const std::optional<std::string>& actor,
                            std::string_view action, const std::optional<std::string>& entity) {
  auto written = write_audit_log(connection, actor, action, "authentication", "user", entity, action, "{}");
  if (!written) return fail(std::string("AUTH_STORAGE"));
  return {};
}

}  // namespace tavrel::interim
