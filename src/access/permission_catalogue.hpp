#pragma once

// The permission catalogue: every code of the permissions table with its group, whether it is
// sensitive and the codes it requires. Never stored; derived afresh from the table.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"
#include "access/current_session.hpp"

namespace tavrel::access {

struct PermissionCatalogItem {
  std::string code;
  std::string group;
  bool sensitive = false;
  std::vector<std::string> requires_codes;
};
Json to_json(const PermissionCatalogItem& item);

// The view or read code of the code's group that the code asks for, if any.
std::optional<std::string> required_view_permission(std::string_view code);
// True for exactly the eight sensitive codes.
bool is_sensitive_permission(std::string_view code);
// One item per code, in the order given (the catalogue order: ascending bytes).
std::vector<PermissionCatalogItem> build_permission_catalogue(const std::vector<std::string>& codes);
// "Unable to complete the requested operation." when the codes cannot be read.
Result<std::vector<PermissionCatalogItem>> load_permission_catalogue(database::Connection& connection);
bool is_catalogue_permission(std::string_view code, const std::vector<PermissionCatalogItem>& catalogue);

// A copy of the current session id: "Impossible de terminer cette opération." when the lock is
// broken, "Accès non autorisé." when nobody is signed in.
Result<std::string> require_session_id(CurrentSession& session);

// The `get_permissions_catalog` body, on the command's connection.
Result<std::vector<PermissionCatalogItem>> get_permissions_catalog(database::Connection& connection,
                                                                   CurrentSession& session);

}  // namespace tavrel::access
