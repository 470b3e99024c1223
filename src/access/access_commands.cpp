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

namespace tavrel::access {

namespace {

// Record read from the "input" argument of create_user; describe binds each JSON key to its field,
// and kRecordName is the name the invoke layer gets for this record.
struct CreateUserArgs {
  std::string fullName;
  std::string username;
  std::string password;
  std::string roleId;

  static constexpr std::string_view kRecordName = "CreateUserInput";
  static void describe(invoke::RecordFields<CreateUserArgs>& f) {
    f("fullName", &CreateUserArgs::fullName)("username", &CreateUserArgs::username)(
        "password", &CreateUserArgs::password)("roleId", &CreateUserArgs::roleId);
  }
};

// Record for update_user; unlike CreateUserArgs it carries the account id and the active flag but
// no password, so a password is never changed through this command.
struct UpdateUserArgs {
  std::string id;
  std::string fullName;
  std::string username;
  std::string roleId;
  bool isActive = false;

  static constexpr std::string_view kRecordName = "UpdateUserInput";
  static void describe(invoke::RecordFields<UpdateUserArgs>& f) {
    f("id", &UpdateUserArgs::id)("fullName", &UpdateUserArgs::fullName)("username", &UpdateUserArgs::username)(
        "roleId", &UpdateUserArgs::roleId)("isActive", &UpdateUserArgs::isActive);
  }
};

// Converts each item with its own to_json overload and keeps the vector's order; an empty vector
// gives an empty JSON array.
template <typename T>
Json json_list(const std::vector<T>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(to_json(item));
  return out;
}

// Hands back JSON already written by write_user_list instead of building a Json value here. Like
// get_roles_command, it takes no session, so no SessionAccess is built.
Result<core::WrittenJson> list_users_command(database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  return write_user_list(**connection);
}

// A failed connection or a failed role read is passed on unchanged; otherwise the roles become a
// JSON array through json_list.
Result<Json> get_roles_command(database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  auto roles = access::get_roles(**connection);
  if (!roles) return fail(roles.error());
  return json_list(*roles);
}

// Order matters: prepare_new_user runs before any database work, and typed.password is zeroed
// right after it, whether preparation succeeded or failed, so the typed password is not still held
// while the connection opens.
Result<Json> create_user_command(invoke::Session& session, CreateUserArgs input, database::Database& database) {
  access::CreateUserInput typed{std::move(input.fullName), std::move(input.username), std::move(input.password),
                                std::move(input.roleId)};
  auto prepared = prepare_new_user(typed);
  sodium_memzero(typed.password.data(), typed.password.size());
  if (!prepared) return fail(prepared.error());
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  auto created = access::create_user(**connection, current, *prepared);
  if (!created) return fail(created.error());
  return to_json(*created);
}

// check_account_names runs before connecting, so badly formed names are refused without opening
// the database; its result goes to update_user alongside the raw fields.
Status update_user_command(invoke::Session& session, UpdateUserArgs input, database::Database& database) {
  auto names = check_account_names(input.fullName, input.username);
  if (!names) return fail(names.error());
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  return access::update_user(**connection, current,
                             {input.id, input.fullName, input.username, input.roleId, input.isActive}, *names);
}

// The id is passed on as given; the caller's rights reach access::delete_user only through the
// SessionAccess built from the invoke session.
Status delete_user_command(invoke::Session& session, const std::string& id, database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  return access::delete_user(**connection, current, id);
}

}  // namespace

// Each add_sync pairs a command name with its argument list, in the same order as the handler's
// parameters; record and text read named JSON arguments, while session and database are supplied
// by the invoke layer.
static void register_users_commands(invoke::CommandTable& table) {
  table.add_sync("list_users", invoke::params(invoke::database()), list_users_command);
  table.add_sync("get_roles", invoke::params(invoke::database()), get_roles_command);
  table.add_sync("create_user",
                 invoke::params(invoke::session(), invoke::record<CreateUserArgs>("input"), invoke::database()),
                 create_user_command);
  table.add_sync("update_user",
                 invoke::params(invoke::session(), invoke::record<UpdateUserArgs>("input"), invoke::database()),
                 update_user_command);
  table.add_sync("delete_user", invoke::params(invoke::session(), invoke::text("id"), invoke::database()),
                 delete_user_command);
}

}  // namespace tavrel::access

// First-run setup: whether the installation is set up, and the setup itself.

namespace tavrel::access {

namespace {

// The wizard's input as it arrives (unknown keys are ignored).
struct SetupInputArgs {
  std::string language;
  std::string companyName;
  std::string city;
  // phone and email are the only optional fields of the wizard's input; the other six are plain
  // strings.
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::string fullName;
  std::string username;
  std::string password;

  static constexpr std::string_view kRecordName = "SetupInput";
  static void describe(invoke::RecordFields<SetupInputArgs>& f) {
    f("language", &SetupInputArgs::language)("companyName", &SetupInputArgs::companyName)(
        "city", &SetupInputArgs::city)("phone", &SetupInputArgs::phone)("email", &SetupInputArgs::email)(
        "fullName", &SetupInputArgs::fullName)("username", &SetupInputArgs::username)(
        "password", &SetupInputArgs::password);
  }
};

// Fails only when connecting fails; otherwise returns what is_app_initialized reports for the
// opened connection.
Result<bool> check_app_initialized(database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  return is_app_initialized(connection->connection);
}

Result<Json> complete_initial_setup(SetupInputArgs args, database::Database& database) {
  SetupInput input{std::move(args.language), std::move(args.companyName), std::move(args.city),
                   std::move(args.phone),    std::move(args.email),       std::move(args.fullName),
                   std::move(args.username), std::move(args.password)};
  // The moved-from args.password is wiped as well, and WipeOnExit then clears input.password on
  // every return path, including each failure below.
  access::wipe(args.password);
  WipeOnExit wipe_password(input.password);
  // prepare_setup runs before connecting, so refused wizard input never opens the database; its
  // prepared value is handed to apply_setup together with the input.
  auto prepared = prepare_setup(input);
  if (!prepared) return fail(std::move(prepared).error());
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  auto result = apply_setup(connection->connection, input, std::move(prepared).value());
  if (!result) return fail(std::move(result).error());
  return to_json(result.value());
}

}  // namespace

// Neither setup command takes a session argument; the lambdas only forward their arguments, moving
// the input record into complete_initial_setup.
static void register_setup_commands(invoke::CommandTable& table) {
  table.add_sync("check_app_initialized", invoke::params(invoke::database()),
                 [](database::Database& d) { return check_app_initialized(d); });
  table.add_sync(
      "complete_initial_setup", invoke::params(invoke::record<SetupInputArgs>("input"), invoke::database()),
      [](SetupInputArgs input, database::Database& d) { return complete_initial_setup(std::move(input), d); });
}

}  // namespace tavrel::access

// Sign-in, sign-out, session restore and the signed-in user's permission codes.

namespace tavrel::access {

namespace {

// Reads the pending password change for the result, then makes the signed-in (or restored)
// session the current one. The session row is committed before this runs; when the pending change
// cannot be read ("AUTH_STORAGE"), the caller is never given the session, so its row is deleted:
// nothing is left that a later restore could take up without a password, and the previous
// current session stays as it was.
Result<Json> finish_session(invoke::Session& session, database::Connection& connection, SessionResult result) {
  // The pending-change flag is read before the session becomes current, so a failure here leaves
  // the invoke session exactly as it was.
  auto must_change = is_password_change_required(connection, result.user.id);
  if (!must_change) {
    (void)discard_session(connection, result.session_id);
    return fail(std::move(must_change).error());
  }
  // The flag is set on the returned user, so the sign-in or restore answer itself tells the client
  // whether a forced password change must follow.
  result.user.must_change_password = must_change.value();
  if (auto set = invoke::set_current_session(session, result.session_id); !set) return fail(set.error());
  return to_json(result);
}

// WipeOnExit clears the password on every exit; check_sign_in_input runs before connecting, so
// refused input never opens the database.
Result<Json> login(invoke::Session& session, std::string username, std::string password, bool remember_me,
                   database::Database& database) {
  WipeOnExit wipe_password(password);
  if (auto checked = check_sign_in_input(username, password); !checked) return fail(checked.error());
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  auto signed_in = sign_in(connection->connection, username, password, remember_me);
  if (!signed_in) return fail(std::move(signed_in).error());
  return finish_session(session, connection->connection, std::move(signed_in).value());
}

// The connection is opened first, so when the database cannot be reached the current session is
// left untouched; once cleared, it stays cleared even if sign_out then fails.
Status logout(invoke::Session& session, std::string session_id, database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  // The current session ends whatever id the call names.
  if (auto cleared = invoke::set_current_session(session, std::nullopt); !cleared) return fail(cleared.error());
  return sign_out(connection->connection, session_id);
}

// Takes no username or password: restore_remembered_session works from the connection alone, and
// its result then goes through the same finish_session as a fresh sign-in.
Result<Json> restore_session(invoke::Session& session, database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  auto restored = restore_remembered_session(connection->connection);
  if (!restored) return fail(std::move(restored).error());
  return finish_session(session, connection->connection, std::move(restored).value());
}

// The user id comes from the caller's arguments, not from the invoke session, and the codes are
// read straight from the database.
Result<std::vector<std::string>> get_user_permissions(std::string user_id, database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  return user_permission_codes(connection->connection, user_id);
}

}  // namespace

// The lambdas move the text arguments into helpers that take them by value, so login's WipeOnExit
// clears the helper's own copy of the password.
static void register_auth_commands(invoke::CommandTable& table) {
  table.add_sync(
      "login",
      invoke::params(invoke::session(), invoke::text("username"), invoke::text("password"),
                     invoke::boolean("rememberMe"), invoke::database()),
      [](invoke::Session& s, std::string username, std::string password, bool remember_me, database::Database& d) {
        return login(s, std::move(username), std::move(password), remember_me, d);
      });
  table.add_sync("logout", invoke::params(invoke::session(), invoke::text("sessionId"), invoke::database()),
                 [](invoke::Session& s, std::string id, database::Database& d) { return logout(s, std::move(id), d); });
  table.add_sync("restore_session", invoke::params(invoke::session(), invoke::database()),
                 [](invoke::Session& s, database::Database& d) { return restore_session(s, d); });
  table.add_sync(
      "get_user_permissions", invoke::params(invoke::text("userId"), invoke::database()),
      [](std::string user_id, database::Database& d) { return get_user_permissions(std::move(user_id), d); });
}

}  // namespace tavrel::access

// Role commands: the permission catalogue, the role list and the six role changes.

namespace tavrel::invoke {

// Maps the six strings accepted for the "operation" key to access::Operation; "delete" maps to
// delete_ because delete is a C++ keyword.
template <>
struct EnumSpec<access::Operation> {
  static constexpr std::array<std::pair<std::string_view, access::Operation>, 6> kValues{{
      {"create", access::Operation::create},
      {"update", access::Operation::update},
      {"duplicate", access::Operation::duplicate},
      {"activate", access::Operation::activate},
      {"deactivate", access::Operation::deactivate},
      {"delete", access::Operation::delete_},
  }};
};

}  // namespace tavrel::invoke

namespace tavrel::access {

namespace {

// One record serves all six role changes: every field but operation is optional, and none is
// checked here before mutate_role receives them.
struct RoleArgs {
  Operation operation = Operation::create;
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> permissions;
  std::optional<std::int64_t> revision;

  static constexpr std::string_view kRecordName = "RoleInput";
  // Of the records in this file, only RoleArgs sets kRefuseDuplicateKeys.
  static constexpr bool kRefuseDuplicateKeys = true;
  static void describe(invoke::RecordFields<RoleArgs>& f) {
    f("operation", &RoleArgs::operation)("id", &RoleArgs::id)("name", &RoleArgs::name)(
        "description", &RoleArgs::description)("permissions", &RoleArgs::permissions)("revision", &RoleArgs::revision);
  }
};

// Unlike get_roles_command, this one takes the session and passes SessionAccess to list_roles, so
// the answer can depend on the signed-in user.
Result<Json> list_roles_command(invoke::Session& session, database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  auto roles = access::list_roles(**connection, current);
  if (!roles) return fail(roles.error());
  return json_list(*roles);
}

// Same shape as list_roles_command: connect, wrap the session, read, then turn each catalogue
// entry into JSON through json_list.
Result<Json> get_permissions_catalog_command(invoke::Session& session, database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  auto catalogue = access::get_permissions_catalog(**connection, current);
  if (!catalogue) return fail(catalogue.error());
  return json_list(*catalogue);
}

// The optional fields are moved into mutate_role's input in declaration order, while operation and
// revision are copied; the string result is returned as mutate_role gives it.
Result<std::string> mutate_role_command(invoke::Session& session, database::Database& database, RoleArgs input) {
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  return access::mutate_role(**connection, current,
                             {input.operation, std::move(input.id), std::move(input.name), std::move(input.description),
                              std::move(input.permissions), input.revision});
}

}  // namespace

// mutate_role lists the database before the record, matching the parameter order of
// mutate_role_command.
static void register_roles_commands(invoke::CommandTable& table) {
  table.add_sync("list_roles", invoke::params(invoke::session(), invoke::database()), list_roles_command);
  table.add_sync("get_permissions_catalog", invoke::params(invoke::session(), invoke::database()),
                 get_permissions_catalog_command);
  table.add_sync("mutate_role",
                 invoke::params(invoke::session(), invoke::database(), invoke::record<RoleArgs>("input")),
                 mutate_role_command);
}

}  // namespace tavrel::access

// Password and recovery commands: the administrator's password reset and the forced change that
// follows it.

namespace tavrel::access {

namespace {

// The typed password is not kept in memory longer than the command.
struct WipedOnExit {
  // Holds a reference, so the wrapped string must outlive the guard; each command declares it
  // first, so it is destroyed last, after every other local.
  std::string& secret;
  ~WipedOnExit() {
    // Zeroes the bytes in place before clear(), since clear() only sets the length to zero and
    // leaves the buffer's contents.
    sodium_memzero(secret.data(), secret.size());
    secret.clear();
  }
};

// A current session id is required before connecting; the new password is hashed here and only the
// hash reaches reset_user_password, together with the caller's session id and the target id.
Status reset_user_password_command(invoke::Session& session, const std::string& id, std::string new_password,
                                   database::Database& database) {
  WipedOnExit wipe{new_password};
  SessionAccess current(session);
  auto session_id = current_session_id(current);
  if (!session_id) return fail(session_id.error());
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  auto hash = hash_new_password(new_password);
  if (!hash) return fail(hash.error());
  return access::reset_user_password(**connection, *session_id, id, *hash);
}

// Unlike the reset, this one connects before reading the session id, and passes both the plain new
// password and its hash to change_required_password.
Status change_required_password_command(database::Database& database, invoke::Session& session,
                                        std::string new_password) {
  WipedOnExit wipe{new_password};
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  SessionAccess current(session);
  auto session_id = current_session_id(current);
  if (!session_id) return fail(session_id.error());
  auto hash = hash_new_password(new_password);
  if (!hash) return fail(hash.error());
  return access::change_required_password(**connection, current, *session_id, new_password, *hash);
}

}  // namespace

static void register_recovery_commands(invoke::CommandTable& table) {
  table.add_sync("reset_user_password",
                 invoke::params(invoke::session(), invoke::text("id"), invoke::text("newPassword"), invoke::database()),
                 reset_user_password_command);
  table.add_sync("change_required_password",
                 invoke::params(invoke::database(), invoke::session(), invoke::text("newPassword")),
                 change_required_password_command);
}

}  // namespace tavrel::access

// Entries of the account-recovery commands: recovery with the owner key, the issue of a new owner
// key, and support recovery through a signed authorisation. Every one but provision_recovery_key_command is
// public (it runs signed out); errors are plain JSON strings.

namespace tavrel::access {

namespace {

// Each recovery command that uses the installation identity opens its context here, with the
// current Unix time read once per call.
Result<VendorRecoveryContext> open_context(const database::Database& database,
                                           const invoke::InstallationIdentity& identity) {
  return open_vendor_recovery_context(database, identity.identifier(), current_unix_time());
}

// current_unix_time is passed as a function, not called, so prepare_admin_recovery reads the clock
// itself when it needs to; recover_admin_key below does the same.
Result<std::string> prepare_admin_recovery_command(database::Database& database, std::string_view key,
                                                   std::string_view new_password) {
  return access::prepare_admin_recovery(database, key, new_password, current_unix_time);
}

Status recover_admin_key_command(database::Database& database, std::string_view key, std::string_view new_password,
                                 std::string_view replacement_key) {
  return access::recover_admin_key(database, key, new_password, replacement_key, current_unix_time);
}

// A missing current session is not an error here: session_id stays empty and
// provision_recovery_key receives it as is.
Result<std::string> provision_recovery_key_command(database::Database& database, invoke::Session& session) {
  auto current = invoke::read_current_session(session);
  std::optional<std::string> session_id;
  if (current) session_id = std::move(current).value();
  return access::provision_recovery_key(database, session_id);
}

// {requestId, file, code}
Result<Json> create_recovery_request(database::Database& database, invoke::InstallationIdentity& identity,
                                     std::string_view username) {
  // The context is opened before connecting; the braces end the connection object's lifetime once
  // the request is created, before it is rendered.
  auto context = open_context(database, identity);
  if (!context) return fail(context.error());
  std::string canonical;
  {
    auto connection = database::connect(database);
    if (!connection) return fail(connection.error());
    auto created = create_vendor_recovery_request(*connection.value(), *context, username);
    if (!created) return fail(created.error());
    canonical = std::move(created).value();
  }
  // The canonical text is read back through render_recovery_request, which gives the request id,
  // the file text and the short code returned together below.
  auto rendered = render_recovery_request(canonical);
  if (!rendered) return fail(rendered.error());
  Json result = Json::object();
  result["requestId"] = rendered->request_id;
  result["file"] = rendered->canonical_json;
  result["code"] = rendered->request_text;
  return result;
}

// Passes the request text and the target path straight through; no context or connection is opened
// here.
Status save_recovery_request_command(database::Database& database, std::string_view request, std::string_view path) {
  return access::save_recovery_request(database, request, path);
}

Result<std::string> inspect_support_recovery(database::Database& database, invoke::InstallationIdentity& identity,
                                             std::string_view artifact) {
  // The string returned is the username named by the authorisation, as
  // inspect_support_recovery_file shows when it builds its preview.
  auto context = open_context(database, identity);
  if (!context) return fail(context.error());
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  return inspect_vendor_authorization(*connection.value(), *context, artifact);
}

// {artifact, username}
Result<Json> inspect_support_recovery_file(database::Database& database, invoke::InstallationIdentity& identity,
                                           std::string_view path) {
  auto context = open_context(database, identity);
  if (!context) return fail(context.error());
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  // The file is read only after the context and connection open; the preview returns the artifact
  // text so the same text can be passed as the artifact argument of the commands below.
  auto artifact = read_recovery_artifact(path);
  if (!artifact) return fail(artifact.error());
  auto username = inspect_vendor_authorization(*connection.value(), *context, *artifact);
  if (!username) return fail(username.error());
  Json preview = Json::object();
  preview["artifact"] = std::move(artifact).value();
  preview["username"] = std::move(username).value();
  return preview;
}

Result<std::string> prepare_support_recovery(database::Database& database, invoke::InstallationIdentity& identity,
                                             std::string_view artifact, std::string_view new_password) {
  // Stages the recovery with the artifact and new password; use_support_recovery then completes it
  // with the same artifact and a replacement key, each call opening its own context.
  auto context = open_context(database, identity);
  if (!context) return fail(context.error());
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  return stage_vendor_recovery(*connection.value(), *context, artifact, new_password);
}

Status use_support_recovery(database::Database& database, invoke::InstallationIdentity& identity,
                            std::string_view artifact, std::string_view new_password,
                            std::string_view replacement_key) {
  auto context = open_context(database, identity);
  if (!context) return fail(context.error());
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  return complete_vendor_recovery(*connection.value(), *context, artifact, new_password, replacement_key);
}

}  // namespace

// Only provision_recovery_key takes the session; the support commands also take the installation
// identity, and the others take only the database and text arguments.
static void register_account_recovery_commands(invoke::CommandTable& table) {
  table.add_sync("prepare_admin_recovery",
                 invoke::params(invoke::database(), invoke::text("key"), invoke::text("newPassword")),
                 prepare_admin_recovery_command);
  table.add_sync("recover_admin_key",
                 invoke::params(invoke::database(), invoke::text("key"), invoke::text("newPassword"),
                                invoke::text("replacementKey")),
                 recover_admin_key_command);
  table.add_sync("provision_recovery_key", invoke::params(invoke::database(), invoke::session()),
                 provision_recovery_key_command);
  table.add_sync("create_recovery_request",
                 invoke::params(invoke::database(), invoke::installation(), invoke::text("username")),
                 create_recovery_request);
  table.add_sync("save_recovery_request",
                 invoke::params(invoke::database(), invoke::text("request"), invoke::text("path")),
                 save_recovery_request_command);
  table.add_sync("inspect_support_recovery",
                 invoke::params(invoke::database(), invoke::installation(), invoke::text("artifact")),
                 inspect_support_recovery);
  table.add_sync("inspect_support_recovery_file",
                 invoke::params(invoke::database(), invoke::installation(), invoke::text("path")),
                 inspect_support_recovery_file);
  table.add_sync(
      "prepare_support_recovery",
      invoke::params(invoke::database(), invoke::installation(), invoke::text("artifact"), invoke::text("newPassword")),
      prepare_support_recovery);
  table.add_sync("use_support_recovery",
                 invoke::params(invoke::database(), invoke::installation(), invoke::text("artifact"),
                                invoke::text("newPassword"), invoke::text("replacementKey")),
                 use_support_recovery);
}

}  // namespace tavrel::access

// The installation identifier the recovery screens display (public).

namespace tavrel::access {

namespace {

// {"machineId": id}, or "RECOVERY_INVALID" when the identifier could not be read or created at
// start-up.
Result<Json> get_installation_id(invoke::InstallationIdentity& identity) {
  auto id = identity.identifier();
  // The identifier's error is passed on as it stands; on success the id is wrapped in a one-key
  // object.
  if (!id) return fail(std::move(id).error());
  Json answer = Json::object();
  answer["machineId"] = std::move(id).value();
  return answer;
}

}  // namespace

static void register_installation_commands(invoke::CommandTable& table) {
  table.add_sync("get_installation_id", invoke::params(invoke::installation()), get_installation_id);
}

}  // namespace tavrel::access

namespace tavrel::access {

// Calls each static register_* function of this file once; the groups add 26 distinct command
// names, so no command is registered twice.
void register_access_commands(invoke::CommandTable& table) {
  register_installation_commands(table);
  register_account_recovery_commands(table);
  register_users_commands(table);
  register_roles_commands(table);
  register_recovery_commands(table);
  register_auth_commands(table);
  register_setup_commands(table);
}

}  // namespace tavrel::access
