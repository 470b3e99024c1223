#pragma once

// Roles: the list with user counts and codes, and the six changes of `mutate_role` (create,
// update, duplicate, activate, deactivate, delete), each in one immediate transaction with its
// audit rows and guarded by the role's revision counter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"
#include "access/current_session.hpp"

namespace tavrel::access {

inline constexpr std::size_t kMaxRoleNameCodePoints = 80;
inline constexpr std::size_t kMaxRoleDescriptionCodePoints = 500;

struct RoleSummary {
  std::string id;
  std::string name;
  std::string description;
  bool is_system = false;
  bool is_active = true;
  bool is_protected = false;
  std::int64_t user_count = 0;
  std::int64_t active_user_count = 0;
  std::int64_t revision = 0;
  std::vector<std::string> permissions;
};
Json to_json(const RoleSummary& role);

enum class Operation { create, update, duplicate, activate, deactivate, delete_ };
// The wire names "create", "update", "duplicate", "activate", "deactivate", "delete".
std::optional<Operation> parse_operation(std::string_view text);

struct RoleInput {
  Operation operation = Operation::create;
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> permissions;
  std::optional<std::int64_t> revision;
};

// The comparison key of a role name: White_Space runs collapsed, trimmed, fully lower-cased.
std::string role_name_key(std::string_view name);

Result<std::vector<RoleSummary>> load_role_list(database::Connection& connection);
// The normalised name, or "RBAC_NAME", "RBAC_RESERVED", "RBAC_DUPLICATE".
Result<std::string> validate_role_name(database::Connection& connection, std::string_view name,
                                       const std::optional<std::string>& excluded_id);
Status write_role_audit(database::Connection& connection, const std::string& actor, std::string_view action,
                        const std::string& role_id, const Json& metadata);

// The command bodies, on the command's connection.
Result<std::vector<RoleSummary>> list_roles(database::Connection& connection, CurrentSession& session);
// The id of the role acted on.
Result<std::string> mutate_role(database::Connection& connection, CurrentSession& session, const RoleInput& input);

}  // namespace tavrel::access
