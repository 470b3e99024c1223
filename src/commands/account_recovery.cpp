// Entries of the account-recovery commands: recovery with the owner key, the issue of a new owner
// key, and support recovery through a signed authorisation. Every one but provision_recovery_key is
// public (it runs signed out); errors are plain JSON strings.

#include <optional>
#include <string>
#include <string_view>

#include "app/json.hpp"
#include "app/states.hpp"
#include "commands/command_areas.hpp"
#include "commands/command_table.hpp"
#include "security/recovery.hpp"
#include "security/recovery_artifacts.hpp"
#include "security/recovery_clock.hpp"
#include "security/vendor_recovery.hpp"

namespace tavrel::commands {

namespace {

using security::VendorRecoveryContext;

// Builds the support-recovery context for this installation at the current Unix time. Each
// support-recovery command opens a new context on every call, so each call is checked against the
// moment it runs.
Result<VendorRecoveryContext> open_context(const db::Database& database, const app::InstallationIdentity& identity) {
  return security::open_vendor_recovery_context(database, identity.identifier(), security::current_unix_time());
}

Result<std::string> prepare_admin_recovery(db::Database& database, std::string_view key,
                                           std::string_view new_password) {
  // The clock function itself is passed, not a time value, so the security layer reads the time at
  // the moment it needs it.
  return security::prepare_admin_recovery(database, key, new_password, security::current_unix_time);
}

Status recover_admin_key(db::Database& database, std::string_view key, std::string_view new_password,
                         std::string_view replacement_key) {
  return security::recover_admin_key(database, key, new_password, replacement_key, security::current_unix_time);
}

Result<std::string> provision_recovery_key(db::Database& database, app::Session& session) {
  // A failed read counts as no session: session_id stays empty and provisioning receives
  // std::nullopt, without the read error being returned.
  auto current = app::read_current_session(session);
  std::optional<std::string> session_id;
  if (current) session_id = std::move(current).value();
  return security::provision_recovery_key(database, session_id);
}

// {requestId, file, code}
Result<Json> create_recovery_request(db::Database& database, app::InstallationIdentity& identity,
                                     std::string_view username) {
  // The context is opened before any connection. An error from either step is returned unchanged.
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
  // The canonical request is turned into the three values the caller receives: its id, the JSON
  // file content and the text code.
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
  // Here the connection stays alive until return, because the vendor call uses both the connection
  // and the context.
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
  // The file is read only after the context and the connection are ready. The preview returns the
  // file's content with the username it resolves to, so the caller can pass that same artifact
  // text to the later commands.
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
  // Returns the staging result as text. Completion is a separate call, use_support_recovery, which
  // also takes the replacement key.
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

// Each params list matches its handler's parameters position by position, and its quoted keys are
// the argument names callers must send.
void register_account_recovery_commands(CommandTable& table) {
  table.add_sync("prepare_admin_recovery", params(database(), text("key"), text("newPassword")),
                 prepare_admin_recovery);
  table.add_sync("recover_admin_key",
                 params(database(), text("key"), text("newPassword"),
                        text("replacementKey")),
                 recover_admin_key);
  // This is the only command here that takes the session, so the new key can be tied to the
  // current session when there is one.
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
