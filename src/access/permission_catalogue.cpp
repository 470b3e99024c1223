/*
 * Builds the permission catalogue from the codes in the permissions table. Each code gets its
 * group, a sensitivity flag from a fixed list of eight codes, and the codes it depends on.
 * Dependencies come from rules, not storage: an action other than view or read needs its group's
 * view or read code when that code exists; salary.view needs employees.view; and the two manage
 * codes need their group's create, edit and archive codes when present. get_permissions_catalog
 * passes the guard before loading.
 */
#include "access/permission_catalogue.hpp"
#include "core/errors.hpp"
#include "access/command_guard.hpp"

#include <algorithm>
#include <array>

namespace tavrel::access {

namespace {

constexpr std::array<std::string_view, 8> kSensitiveCodes{
    "salary.view",     "roles.manage",     "users.manage",       "backup.manage",
    "settings.manage", "employees.import", "departments.import", "users.password_reset"};

std::string group_of(std::string_view code) {
  const auto dot = code.find('.');
  // Example: "employees.create" gives "employees"; a code without a dot is its own group.
  return std::string(dot == std::string_view::npos ? code : code.substr(0, dot));
}

bool contains(const std::vector<std::string>& codes, std::string_view code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

Json to_json(const PermissionCatalogItem& item) {
  Json out = Json::object();
  out["code"] = item.code;
  out["group"] = item.group;
  out["sensitive"] = item.sensitive;
  out["requires"] = item.requires_codes;
  return out;
}

std::optional<std::string> required_view_permission(std::string_view code) {
  const auto dot = code.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view action = code.substr(dot + 1);
  // Examples: "leave.approve" gives "leave.read", and "employees.edit" gives "employees.view".
  if (action == "view" || action == "read") return std::nullopt;
  const std::string_view group = code.substr(0, dot);
  const bool reads = group == "leave" || group == "absence";
  return std::string(group) + (reads ? ".read" : ".view");
}

bool is_sensitive_permission(std::string_view code) {
  return std::find(kSensitiveCodes.begin(), kSensitiveCodes.end(), code) != kSensitiveCodes.end();
}

std::vector<PermissionCatalogItem> build_permission_catalogue(const std::vector<std::string>& codes) {
  std::vector<PermissionCatalogItem> items;
  items.reserve(codes.size());
  for (const auto& code : codes) {
    PermissionCatalogItem item{code, group_of(code), is_sensitive_permission(code), {}};
    // Added only when that view or read code is itself in the list.
    if (auto view = required_view_permission(code); view && contains(codes, *view)) {
      item.requires_codes.push_back(*view);
    }
    // Unlike the other rules, this is added whether or not employees.view is in the list.
    if (code == "salary.view") item.requires_codes.emplace_back("employees.view");
    if (code == "employees.manage" || code == "contracts.manage") {
      // Example: "contracts.manage" requires "contracts.create", "contracts.edit" and
      // "contracts.archive", each only if present, after any view code already added.
      for (const char* action : {".create", ".edit", ".archive"}) {
        std::string companion = item.group + action;
        if (contains(codes, companion)) item.requires_codes.push_back(std::move(companion));
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

Result<std::vector<PermissionCatalogItem>> load_permission_catalogue(database::Connection& connection) {
  std::vector<std::string> codes;
  try {
    // An empty table yields an empty catalogue, not an error.
    auto statement = connection.prepare("SELECT code FROM permissions ORDER BY code");
    while (statement.step()) codes.push_back(statement.get_text(0));
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  return build_permission_catalogue(codes);
}

bool is_catalogue_permission(std::string_view code, const std::vector<PermissionCatalogItem>& catalogue) {
  return std::any_of(catalogue.begin(), catalogue.end(), [&](const auto& item) { return item.code == code; });
}

Result<std::string> require_session_id(CurrentSession& session) {
  const SessionRead current = session.read();
  // A broken lock is reported as an operation failure, kept apart from the signed-out denial.
  if (current.poisoned) return fail(std::string(kOperationFailed));
  if (!current.id) return fail(std::string(kAccessDenied));
  return *current.id;
}

Result<std::vector<PermissionCatalogItem>> get_permissions_catalog(database::Connection& connection,
                                                                   CurrentSession& session) {
  auto session_id = require_session_id(session);
  if (!session_id) return fail(session_id.error());
  // The actor id is not used; only the guard's verdict matters.
  auto actor = authorize_session_command(connection, *session_id, "get_permissions_catalog");
  if (!actor) return fail(actor.error());
  return load_permission_catalogue(connection);
}

}  // namespace tavrel::access
