// Commands of access control: first-run setup, sign-in and sessions, users, roles, password reset
// and forced change, and account recovery.

#include <array>
#include <cstdint>
#include <optional>
#include <sodium.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "invoke/states.hpp"
#include "invoke/command_table.hpp"
#include "access/session_access.hpp"
#include "database/database.hpp"
#include "access/auth_service.hpp"
#include "access/password.hpp"
#include "access/password_change.hpp"
#include "access/rbac.hpp"
#include "access/recovery.hpp"
#include "access/recovery_artifacts.hpp"
#include "access/recovery_clock.hpp"
#include "access/vendor_recovery.hpp"
#include "access/password_reset.hpp"
#include "access/permission_catalogue.hpp"
#include "access/role_management.hpp"
#include "access/setup_service.hpp"
#include "access/user_accounts.hpp"

// User-account commands: the users screen's list, the role choices, creation, editing and the
// active/inactive switch. (The signed-in user's own codes, get_user_permissions, are served with
// sign-in.)

namespace tavrel::commands {

namespace {

struct CreateUserInput {
  std::string fullName;
  std::string username;
  std::string password;
  std::string roleId;

  static constexpr std::string_view kRecordName = "CreateUserInput";
  static void describe(RecordFields<CreateUserInput>& f) {
    f("fullName", &CreateUserInput::fullName)("username", &CreateUserInput::username)(
        "password", &CreateUserInput::password)("roleId", &CreateUserInput::roleId);
  }
};

struct UpdateUserInput {
  std::string id;
  std::string fullName;
  std::string username;
  std::string roleId;
  bool isActive = false;

  static constexpr std::string_view kRecordName = "UpdateUserInput";
  static void describe(RecordFields<UpdateUserInput>& f) {
    f("id", &UpdateUserInput::id)("fullName", &UpdateUserInput::fullName)("username", &UpdateUserInput::username)(
        "roleId", &UpdateUserInput::roleId)("isActive", &UpdateUserInput::isActive);
  }
};

template <typename T>
Json json_list(const std::vector<T>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(services::to_json(item));
  return out;
}

Result<core::WrittenJson> list_users(db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  return services::write_user_list(**connection);
}

Result<Json> get_roles(db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  auto roles = services::get_roles(**connection);
  if (!roles) return fail(roles.error());
  return json_list(*roles);
}

Result<Json> create_user(app::Session& session, CreateUserInput input, db::Database& database) {
  services::CreateUserInput typed{std::move(input.fullName), std::move(input.username), std::move(input.password),
                                  std::move(input.roleId)};
  auto prepared = services::prepare_new_user(typed);
  sodium_memzero(typed.password.data(), typed.password.size());
  if (!prepared) return fail(prepared.error());
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  auto created = services::create_user(**connection, current, *prepared);
  if (!created) return fail(created.error());
  return services::to_json(*created);
}

Status update_user(app::Session& session, UpdateUserInput input, db::Database& database) {
  auto names = services::check_account_names(input.fullName, input.username);
  if (!names) return fail(names.error());
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  return services::update_user(**connection, current,
                               {input.id, input.fullName, input.username, input.roleId, input.isActive}, *names);
}

Status delete_user(app::Session& session, const std::string& id, db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  return services::delete_user(**connection, current, id);
}

}  // namespace

static void register_users_commands(CommandTable& table) {
  table.add_sync("list_users", params(database()), list_users);
  table.add_sync("get_roles", params(database()), get_roles);
  table.add_sync("create_user", params(session(), record<CreateUserInput>("input"), database()), create_user);
  table.add_sync("update_user", params(session(), record<UpdateUserInput>("input"), database()), update_user);
  table.add_sync("delete_user", params(session(), text("id"), database()), delete_user);
}

}  // namespace tavrel::commands

// First-run setup: whether the installation is set up, and the setup itself.

namespace tavrel::commands {

namespace {

// The wizard's input as it arrives (unknown keys are ignored).
struct SetupInputArgs {
  std::string language;
  std::string companyName;
  std::string city;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::string fullName;
  std::string username;
  std::string password;

  static constexpr std::string_view kRecordName = "SetupInput";
  static void describe(RecordFields<SetupInputArgs>& f) {
    f("language", &SetupInputArgs::language)("companyName", &SetupInputArgs::companyName)(
        "city", &SetupInputArgs::city)("phone", &SetupInputArgs::phone)("email", &SetupInputArgs::email)(
        "fullName", &SetupInputArgs::fullName)("username", &SetupInputArgs::username)(
        "password", &SetupInputArgs::password);
  }
};

Result<bool> check_app_initialized(db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  return services::is_app_initialized(connection->connection);
}

Result<Json> complete_initial_setup(SetupInputArgs args, db::Database& database) {
  services::SetupInput input{std::move(args.language), std::move(args.companyName), std::move(args.city),
                             std::move(args.phone),    std::move(args.email),       std::move(args.fullName),
                             std::move(args.username), std::move(args.password)};
  security::wipe(args.password);
  security::WipeOnExit wipe_password(input.password);
  auto prepared = services::prepare_setup(input);
  if (!prepared) return fail(std::move(prepared).error());
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  auto result = services::apply_setup(connection->connection, input, std::move(prepared).value());
  if (!result) return fail(std::move(result).error());
  return services::to_json(result.value());
}

}  // namespace

static void register_setup_commands(CommandTable& table) {
  table.add_sync("check_app_initialized", params(database()),
                 [](db::Database& d) { return check_app_initialized(d); });
  table.add_sync("complete_initial_setup", params(record<SetupInputArgs>("input"), database()),
                 [](SetupInputArgs input, db::Database& d) { return complete_initial_setup(std::move(input), d); });
}

}  // namespace tavrel::commands

// Sign-in, sign-out, session restore and the signed-in user's permission codes.

namespace tavrel::commands {

namespace {

// Reads the pending password change for the result, then makes the signed-in (or restored)
// session the current one. The session row is committed before this runs; when the pending change
// cannot be read ("AUTH_STORAGE"), the caller is never given the session, so its row is deleted:
// nothing is left that a later restore could take up without a password, and the previous
// current session stays as it was.
Result<Json> finish_session(app::Session& session, db::Connection& connection, security::SessionResult result) {
  auto must_change = security::is_password_change_required(connection, result.user.id);
  if (!must_change) {
    (void)security::discard_session(connection, result.session_id);
    return fail(std::move(must_change).error());
  }
  result.user.must_change_password = must_change.value();
  if (auto set = app::set_current_session(session, result.session_id); !set) return fail(set.error());
  return security::to_json(result);
}

Result<Json> login(app::Session& session, std::string username, std::string password, bool remember_me,
                   db::Database& database) {
  security::WipeOnExit wipe_password(password);
  if (auto checked = security::check_sign_in_input(username, password); !checked) return fail(checked.error());
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  auto signed_in = security::sign_in(connection->connection, username, password, remember_me);
  if (!signed_in) return fail(std::move(signed_in).error());
  return finish_session(session, connection->connection, std::move(signed_in).value());
}

Status logout(app::Session& session, std::string session_id, db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  // The current session ends whatever id the call names.
  if (auto cleared = app::set_current_session(session, std::nullopt); !cleared) return fail(cleared.error());
  return security::sign_out(connection->connection, session_id);
}

Result<Json> restore_session(app::Session& session, db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  auto restored = security::restore_remembered_session(connection->connection);
  if (!restored) return fail(std::move(restored).error());
  return finish_session(session, connection->connection, std::move(restored).value());
}

Result<std::vector<std::string>> get_user_permissions(std::string user_id, db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(std::move(connection).error());
  return security::user_permission_codes(connection->connection, user_id);
}

}  // namespace

static void register_auth_commands(CommandTable& table) {
  table.add_sync("login", params(session(), text("username"), text("password"), boolean("rememberMe"), database()),
                 [](app::Session& s, std::string username, std::string password, bool remember_me, db::Database& d) {
                   return login(s, std::move(username), std::move(password), remember_me, d);
                 });
  table.add_sync("logout", params(session(), text("sessionId"), database()),
                 [](app::Session& s, std::string id, db::Database& d) { return logout(s, std::move(id), d); });
  table.add_sync("restore_session", params(session(), database()),
                 [](app::Session& s, db::Database& d) { return restore_session(s, d); });
  table.add_sync("get_user_permissions", params(text("userId"), database()),
                 [](std::string user_id, db::Database& d) { return get_user_permissions(std::move(user_id), d); });
}

}  // namespace tavrel::commands

// Role commands: the permission catalogue, the role list and the six role changes.

namespace tavrel::commands {

template <>
struct EnumSpec<services::Operation> {
  static constexpr std::array<std::pair<std::string_view, services::Operation>, 6> kValues{{
      {"create", services::Operation::create},
      {"update", services::Operation::update},
      {"duplicate", services::Operation::duplicate},
      {"activate", services::Operation::activate},
      {"deactivate", services::Operation::deactivate},
      {"delete", services::Operation::delete_},
  }};
};

namespace {

struct RoleInput {
  services::Operation operation = services::Operation::create;
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> permissions;
  std::optional<std::int64_t> revision;

  static constexpr std::string_view kRecordName = "RoleInput";
  static constexpr bool kRefuseDuplicateKeys = true;
  static void describe(RecordFields<RoleInput>& f) {
    f("operation", &RoleInput::operation)("id", &RoleInput::id)("name", &RoleInput::name)(
        "description", &RoleInput::description)("permissions", &RoleInput::permissions)("revision",
                                                                                          &RoleInput::revision);
  }
};


Result<Json> list_roles(app::Session& session, db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  auto roles = services::list_roles(**connection, current);
  if (!roles) return fail(roles.error());
  return json_list(*roles);
}

Result<Json> get_permissions_catalog(app::Session& session, db::Database& database) {
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  auto catalogue = services::get_permissions_catalog(**connection, current);
  if (!catalogue) return fail(catalogue.error());
  return json_list(*catalogue);
}

Result<std::string> mutate_role(app::Session& session, db::Database& database, RoleInput input) {
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  return services::mutate_role(**connection, current,
                               {input.operation, std::move(input.id), std::move(input.name),
                                std::move(input.description), std::move(input.permissions), input.revision});
}

}  // namespace

static void register_roles_commands(CommandTable& table) {
  table.add_sync("list_roles", params(session(), database()), list_roles);
  table.add_sync("get_permissions_catalog", params(session(), database()), get_permissions_catalog);
  table.add_sync("mutate_role", params(session(), database(), record<RoleInput>("input")), mutate_role);
}

}  // namespace tavrel::commands

// Password and recovery commands: the administrator's password reset and the forced change that
// follows it.

namespace tavrel::commands {

namespace {

// The typed password is not kept in memory longer than the command.
struct WipedOnExit {
  std::string& secret;
  ~WipedOnExit() {
    sodium_memzero(secret.data(), secret.size());
    secret.clear();
  }
};

Status reset_user_password(app::Session& session, const std::string& id, std::string new_password,
                           db::Database& database) {
  WipedOnExit wipe{new_password};
  SessionAccess current(session);
  auto session_id = services::current_session_id(current);
  if (!session_id) return fail(session_id.error());
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  auto hash = services::hash_new_password(new_password);
  if (!hash) return fail(hash.error());
  return services::reset_user_password(**connection, *session_id, id, *hash);
}

Status change_required_password(db::Database& database, app::Session& session, std::string new_password) {
  WipedOnExit wipe{new_password};
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  auto session_id = services::current_session_id(current);
  if (!session_id) return fail(session_id.error());
  auto hash = services::hash_new_password(new_password);
  if (!hash) return fail(hash.error());
  return services::change_required_password(**connection, current, *session_id, new_password, *hash);
}

}  // namespace

static void register_recovery_commands(CommandTable& table) {
  table.add_sync("reset_user_password", params(session(), text("id"), text("newPassword"), database()),
                 reset_user_password);
  table.add_sync("change_required_password", params(database(), session(), text("newPassword")),
                 change_required_password);
}

}  // namespace tavrel::commands

// Entries of the account-recovery commands: recovery with the owner key, the issue of a new owner
// key, and support recovery through a signed authorisation. Every one but provision_recovery_key is
// public (it runs signed out); errors are plain JSON strings.

namespace tavrel::commands {

namespace {

using security::VendorRecoveryContext;

Result<VendorRecoveryContext> open_context(const db::Database& database, const app::InstallationIdentity& identity) {
  return security::open_vendor_recovery_context(database, identity.identifier(), security::current_unix_time());
}

Result<std::string> prepare_admin_recovery(db::Database& database, std::string_view key,
                                           std::string_view new_password) {
  return security::prepare_admin_recovery(database, key, new_password, security::current_unix_time);
}

Status recover_admin_key(db::Database& database, std::string_view key, std::string_view new_password,
                         std::string_view replacement_key) {
  return security::recover_admin_key(database, key, new_password, replacement_key, security::current_unix_time);
}

Result<std::string> provision_recovery_key(db::Database& database, app::Session& session) {
  auto current = app::read_current_session(session);
  std::optional<std::string> session_id;
  if (current) session_id = std::move(current).value();
  return security::provision_recovery_key(database, session_id);
}

// {requestId, file, code}
Result<Json> create_recovery_request(db::Database& database, app::InstallationIdentity& identity,
                                     std::string_view username) {
  auto context = open_context(database, identity);
  if (!context) return fail(context.error());
  std::string canonical;
  {
    auto connection = db::connect(database);
    if (!connection) return fail(connection.error());
    auto created = security::create_vendor_recovery_request(*connection.value(), *context, username);
    if (!created) return fail(created.error());
    canonical = std::move(created).value();
  }
  auto rendered = security::render_recovery_request(canonical);
  if (!rendered) return fail(rendered.error());
  Json result = Json::object();
  result["requestId"] = rendered->request_id;
  result["file"] = rendered->canonical_json;
  result["code"] = rendered->request_text;
  return result;
}

Status save_recovery_request(db::Database& database, std::string_view request, std::string_view path) {
  return security::save_recovery_request(database, request, path);
}

Result<std::string> inspect_support_recovery(db::Database& database, app::InstallationIdentity& identity,
                                             std::string_view artifact) {
  auto context = open_context(database, identity);
  if (!context) return fail(context.error());
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  return security::inspect_vendor_authorization(*connection.value(), *context, artifact);
}

// {artifact, username}
Result<Json> inspect_support_recovery_file(db::Database& database, app::InstallationIdentity& identity,
                                           std::string_view path) {
  auto context = open_context(database, identity);
  if (!context) return fail(context.error());
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  auto artifact = security::read_recovery_artifact(path);
  if (!artifact) return fail(artifact.error());
  auto username = security::inspect_vendor_authorization(*connection.value(), *context, *artifact);
  if (!username) return fail(username.error());
  Json preview = Json::object();
  preview["artifact"] = std::move(artifact).value();
  preview["username"] = std::move(username).value();
  return preview;
}

Result<std::string> prepare_support_recovery(db::Database& database, app::InstallationIdentity& identity,
                                             std::string_view artifact, std::string_view new_password) {
  auto context = open_context(database, identity);
  if (!context) return fail(context.error());
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  return security::stage_vendor_recovery(*connection.value(), *context, artifact, new_password);
}

Status use_support_recovery(db::Database& database, app::InstallationIdentity& identity, std::string_view artifact,
                            std::string_view new_password, std::string_view replacement_key) {
  auto context = open_context(database, identity);
  if (!context) return fail(context.error());
  auto connection = db::connect(database);
  if (!connection) return fail(connection.error());
  return security::complete_vendor_recovery(*connection.value(), *context, artifact, new_password,
                                            replacement_key);
}

}  // namespace

static void register_account_recovery_commands(CommandTable& table) {
  table.add_sync("prepare_admin_recovery", params(database(), text("key"), text("newPassword")),
                 prepare_admin_recovery);
  table.add_sync("recover_admin_key",
                 params(database(), text("key"), text("newPassword"),
                        text("replacementKey")),
                 recover_admin_key);
  table.add_sync("provision_recovery_key", params(database(), session()), provision_recovery_key);
  table.add_sync("create_recovery_request", params(database(), installation(), text("username")),
                 create_recovery_request);
  table.add_sync("save_recovery_request", params(database(), text("request"), text("path")),
                 save_recovery_request);
  table.add_sync("inspect_support_recovery", params(database(), installation(), text("artifact")),
                 inspect_support_recovery);
  table.add_sync("inspect_support_recovery_file", params(database(), installation(), text("path")),
                 inspect_support_recovery_file);
  table.add_sync("prepare_support_recovery",
                 params(database(), installation(), text("artifact"), text("newPassword")),
                 prepare_support_recovery);
  table.add_sync("use_support_recovery",
                 params(database(), installation(), text("artifact"), text("newPassword"),
                        text("replacementKey")),
                 use_support_recovery);
}

}  // namespace tavrel::commands

// The installation identifier the recovery screens display (public).

namespace tavrel::commands {

namespace {

// {"machineId": id}, or "RECOVERY_INVALID" when the identifier could not be read or created at
// start-up.
Result<Json> get_installation_id(app::InstallationIdentity& identity) {
  auto id = identity.identifier();
  if (!id) return fail(std::move(id).error());
  Json answer = Json::object();
  answer["machineId"] = std::move(id).value();
  return answer;
}

}  // namespace

static void register_installation_commands(CommandTable& table) {
  table.add_sync("get_installation_id", params(installation()), get_installation_id);
}

}  // namespace tavrel::commands

namespace tavrel::commands {

void register_access_commands(CommandTable& table) {
  register_installation_commands(table);
  register_account_recovery_commands(table);
  register_users_commands(table);
  register_roles_commands(table);
  register_recovery_commands(table);
  register_auth_commands(table);
  register_setup_commands(table);
}

}  // namespace tavrel::commands
