/*
 * Lists roles with their user counts and permission codes, and carries out each role change inside
 * one immediate transaction. mutate_role follows a fixed path: session check, transaction,
 * authorisation, finding the target in the loaded role list, choosing the id and checking the
 * revision, the row change for the operation, the permission replacement when one is asked for,
 * then the revision bump with the change's audit row, and the commit. Names are compared by a key
 * of collapsed white space and full lower case, against reserved keys and every other role.
 * Permission sets are completed from the catalogue's requirements before they are stored.
 */
#include "access/role_management.hpp"
#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "access/command_guard.hpp"
#include "database/audit_rows.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "platform/random.hpp"
#include "access/permission_catalogue.hpp"
#include "database/transaction_steps.hpp"

namespace tavrel::access {

namespace {

// Each entry is matched against role_name_key of a proposed name, so "Lecture   Seule" or
// "ADMINISTRATOR" is reserved too.
constexpr std::array<std::string_view, 6> kReservedKeys{"rh",           "manager",       "comptable",
                                                        "administrator", "lecture seule", "administrateur"};

using CodeSet = std::set<std::string>;

// True for the three operations that change_role_row sends to change_role_state.
bool is_system_role_change(Operation operation) {
  return operation == Operation::activate || operation == Operation::deactivate || operation == Operation::delete_;
}

Json code_list(const std::vector<std::string>& codes) { return Json(codes); }

// The set made complete: every code brings the codes its catalogue item requires, until a whole
// pass adds nothing.
void complete_codes(CodeSet& codes, const std::vector<PermissionCatalogItem>& catalogue) {
  // Whole passes repeat until one adds no code, so chains of requirements are followed whatever
  // the catalogue order. The loop ends because the set only grows. The insert is written before
  // "||" so it still runs once added is already true.
  bool added = true;
  while (added) {
    added = false;
    for (const auto& item : catalogue) {
      if (codes.count(item.code) == 0) continue;
      for (const auto& required : item.requires_codes) added = codes.insert(required).second || added;
    }
  }
}

std::vector<std::string> difference(const CodeSet& left, const CodeSet& right) {
  std::vector<std::string> out;
  // std::set keeps both inputs sorted, as set_difference requires, so the output is sorted too.
  std::set_difference(left.begin(), left.end(), right.begin(), right.end(), std::back_inserter(out));
  return out;
}

}  // namespace

Json to_json(const RoleSummary& role) {
  Json out = Json::object();
  out["id"] = role.id;
  out["name"] = role.name;
  out["description"] = role.description;
  out["isSystem"] = role.is_system;
  out["isActive"] = role.is_active;
  out["protected"] = role.is_protected;
  out["userCount"] = role.user_count;
  out["activeUserCount"] = role.active_user_count;
  out["revision"] = role.revision;
  out["permissions"] = role.permissions;
  return out;
}

std::optional<Operation> parse_operation(std::string_view text) {
  if (text == "create") return Operation::create;
  if (text == "update") return Operation::update;
  if (text == "duplicate") return Operation::duplicate;
  if (text == "activate") return Operation::activate;
  if (text == "deactivate") return Operation::deactivate;
  if (text == "delete") return Operation::delete_;
  return std::nullopt;
}

std::string role_name_key(std::string_view name) { return core::full_lowercase(core::collapse_white_space(name)); }

Result<std::vector<RoleSummary>> load_role_list(database::Connection& connection) {
  auto catalogue = load_permission_catalogue(connection);
  if (!catalogue) return fail(catalogue.error());
  std::vector<std::string> every_code;
  every_code.reserve(catalogue->size());
  for (const auto& item : *catalogue) every_code.push_back(item.code);

  try {
    std::vector<RoleSummary> roles;
    auto statement = connection.prepare(
        "SELECT r.id,r.name,COALESCE(r.description,''),r.is_system,r.is_active,r.revision,"
        "(SELECT COUNT(*) FROM users u WHERE u.role_id=r.id),"
        "(SELECT COUNT(*) FROM users u WHERE u.role_id=r.id AND u.is_active=1) "
        "FROM roles r ORDER BY r.is_system DESC,r.name");
    while (statement.step()) {
      RoleSummary role;
      role.id = statement.get_text(0);
      role.name = statement.get_text(1);
      role.description = statement.get_text(2);
      role.is_system = statement.get_int64(3) != 0;
      role.is_active = statement.get_int64(4) != 0;
      role.revision = statement.get_int64(5);
      role.user_count = statement.get_int64(6);
      role.active_user_count = statement.get_int64(7);
      // Protection goes by the exact stored name, letter case included, and not by is_system.
      role.is_protected = role.name == "Administrator";
      roles.push_back(std::move(role));
    }
    // The protected role reports every catalogue code in catalogue order, whatever its
    // role_permissions rows hold; every other role reads its codes through its own query, sorted
    // by code.
    for (auto& role : roles) {
      if (role.is_protected) {
        role.permissions = every_code;
        continue;
      }
      auto codes = connection.prepare(
          "SELECT p.code FROM permissions p JOIN role_permissions rp ON rp.permission_id=p.id WHERE rp.role_id=?1 "
          "ORDER BY p.code");
      codes.bind(1, role.id);
      while (codes.step()) role.permissions.push_back(codes.get_text(0));
    }
    return roles;
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

Result<std::string> validate_role_name(database::Connection& connection, std::string_view name,
                                       const std::optional<std::string>& excluded_id) {
  // White space is collapsed before the checks, so a name made only of spaces becomes empty and is
  // refused; the 80 limit counts code points of the collapsed text.
  std::string normalised = core::collapse_white_space(name);
  if (normalised.empty() || core::code_point_count(normalised) > kMaxRoleNameCodePoints ||
      core::has_control_character(normalised)) {
    return fail(std::string("RBAC_NAME"));
  }
  const std::string key = role_name_key(normalised);
  if (std::find(kReservedKeys.begin(), kReservedKeys.end(), key) != kReservedKeys.end()) {
    return fail(std::string("RBAC_RESERVED"));
  }
  // Duplicates are found by key, so "Sales  Team" clashes with a stored "sales team"; excluded_id
  // lets a role keep or recase its own name.
  auto roles = load_role_list(connection);
  if (!roles) return fail(roles.error());
  for (const auto& role : *roles) {
    if (excluded_id && role.id == *excluded_id) continue;
    if (role_name_key(role.name) == key) return fail(std::string("RBAC_DUPLICATE"));
  }
  // The collapsed text is what gets stored, keeping the caller's letter case.
  return normalised;
}

Status write_role_audit(database::Connection& connection, const std::string& actor, std::string_view action,
                        const std::string& role_id, const Json& metadata) {
  // Category "security" and entity type "role"; the action is passed in two positions, and the
  // metadata is passed as its JSON text.
  return database::audit_row(connection, actor, action, "security", "role", role_id, action, metadata.dump());
}

Result<std::vector<RoleSummary>> list_roles(database::Connection& connection, CurrentSession& session) {
  // Read-only and run without a transaction; the list is loaded only after the session is
  // authorised.
  auto session_id = require_session_id(session);
  if (!session_id) return fail(session_id.error());
  auto actor = authorize_session_command(connection, *session_id, "list_roles");
  if (!actor) return fail(actor.error());
  return load_role_list(connection);
}

namespace {

// What a change did to the role's own row, for the steps after it.
struct RoleRowChange {
  std::string action;                                 // the audit action of the change
  std::optional<std::vector<std::string>> requested;  // the codes to hold, for the operations with a code step
  CodeSet old_codes;                                  // the codes the role held before
};

bool makes_new_role(Operation operation) { return operation == Operation::create || operation == Operation::duplicate; }

// The role the change names (a duplicate's source), found in the role list; none when no id is given.
Result<std::optional<RoleSummary>> find_target_role(database::Connection& connection, const RoleInput& input) {
  // The whole list is loaded, so the target carries its revision, counts and codes. A create that
  // names an existing role uses that role as the source of codes when the input gives none.
  std::optional<RoleSummary> target;
  if (input.id) {
    auto roles = load_role_list(connection);
    if (!roles) return fail(roles.error());
    for (auto& role : *roles) {
      if (role.id == *input.id) target = std::move(role);
    }
  }
  // Every operation except create needs a target, so a duplicate with no id is also
  // RBAC_NOT_FOUND.
  if (!target && input.operation != Operation::create) return fail(std::string("RBAC_NOT_FOUND"));
  return target;
}

// A new id for a new role; else the target's, once it is known to be changeable at the revision
// the caller read.
Result<std::string> choose_role_id(const RoleInput& input, const std::optional<RoleSummary>& target) {
  // For every other operation, find_target_role has already returned a target, so the dereferences
  // below have a value.
  if (makes_new_role(input.operation)) return platform::new_uuid_v4();
  // The protected role refuses every change, before its revision is compared.
  if (target->is_protected) return fail(std::string("RBAC_PROTECTED"));
  // An absent revision counts as a conflict. For example, a caller that read revision 3 after
  // another change moved it to 4 is refused.
  if (!input.revision || *input.revision != target->revision) return fail(std::string("RBAC_CONFLICT"));
  return target->id;
}

// Creates or duplicates: inserts the row; the codes asked for, else the source's, else none.
Result<RoleRowChange> insert_role_row(database::Connection& connection, const RoleInput& input,
                                      const std::optional<RoleSummary>& target, const std::string& role_id,
                                      const std::string& description) {
  // A missing name becomes empty text and is refused as RBAC_NAME; no id is excluded, so a clash
  // with any existing role counts.
  auto name = validate_role_name(connection, input.name.value_or(""), std::nullopt);
  if (!name) return fail(name.error());
  try {
    auto statement = connection.prepare("INSERT INTO roles(id,name,description) VALUES(?1,?2,?3)");
    statement.bind_all(role_id, *name, description);
    statement.run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  RoleRowChange change;
  change.action = input.operation == Operation::duplicate ? "ROLE_DUPLICATED" : "ROLE_CREATED";
  // requested is always set here, so a new role always goes through the code step with no old
  // codes, and every code it ends with is audited as granted.
  if (input.permissions) {
    change.requested = *input.permissions;
  } else if (target) {
    change.requested = target->permissions;
  } else {
    change.requested = std::vector<std::string>{};
  }
  return change;
}

// Renames and describes the role (a system role keeps its name); its codes are those asked for,
// else the ones it holds.
Result<RoleRowChange> update_role_row(database::Connection& connection, const RoleInput& input,
                                      const RoleSummary& target, const std::string& description) {
  std::string name = input.name.value_or(target.name);
  // A system role's name must equal the stored name byte for byte and skips validation; any other
  // role is validated against every role but itself.
  if (target.is_system) {
    if (name != target.name) return fail(std::string("RBAC_PROTECTED"));
  } else {
    auto validated = validate_role_name(connection, name, target.id);
    if (!validated) return fail(validated.error());
    name = std::move(*validated);
  }
  try {
    // The description is always overwritten with what mutate_role passes.
    auto statement = connection.prepare("UPDATE roles SET name=?1,description=?2 WHERE id=?3");
    statement.bind_all(name, description, target.id);
    statement.run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  RoleRowChange change;
  change.action = "ROLE_UPDATED";
  change.requested = input.permissions ? *input.permissions : target.permissions;
  // The old codes come from the list as loaded, so the audit rows report the real difference.
  change.old_codes.insert(target.permissions.begin(), target.permissions.end());
  return change;
}

// Deletes, activates or deactivates a role that is not a system role; a role still held by users
// (by active users, for a deactivation) is refused.
Result<RoleRowChange> change_role_state(database::Connection& connection, Operation operation,
                                        const RoleSummary& target) {
  if (target.is_system) return fail(std::string("RBAC_PROTECTED"));
  RoleRowChange change;
  try {
    // Deleting needs no users at all, deactivating needs no active users, and activating has no
    // user check; requested stays empty, so state changes never rewrite codes.
    if (operation == Operation::delete_) {
      if (target.user_count > 0) return fail(std::string("RBAC_IN_USE"));
      auto statement = connection.prepare("DELETE FROM roles WHERE id=?1");
      statement.bind(1, target.id);
      statement.run();
      change.action = "ROLE_DELETED";
    } else {
      if (operation == Operation::deactivate && target.active_user_count > 0) {
        return fail(std::string("RBAC_IN_USE"));
      }
      auto statement = connection.prepare("UPDATE roles SET is_active=?1 WHERE id=?2");
      statement.bind_all(operation == Operation::activate, target.id);
      statement.run();
      change.action = operation == Operation::activate ? "ROLE_ACTIVATED" : "ROLE_DEACTIVATED";
    }
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  return change;
}

// The change of the role's own row, by operation.
Result<RoleRowChange> change_role_row(database::Connection& connection, const RoleInput& input,
                                      const std::optional<RoleSummary>& target, const std::string& role_id,
                                      const std::string& description) {
  // A create or duplicate passes the target, which may be empty; the other branches rely on
  // find_target_role having found one.
  if (makes_new_role(input.operation)) return insert_role_row(connection, input, target, role_id, description);
  if (input.operation == Operation::update) return update_role_row(connection, input, *target, description);
  if (is_system_role_change(input.operation)) return change_role_state(connection, input.operation, *target);
  return RoleRowChange{};
}

// Gives the role exactly the requested codes (each from the catalogue, with the codes they need),
// and writes one audit row for the codes granted and one for those revoked.
Status replace_role_permissions(database::Connection& connection, const std::string& actor, const std::string& role_id,
                                const std::vector<std::string>& requested, const CodeSet& old_codes) {
  auto catalogue = load_permission_catalogue(connection);
  if (!catalogue) return fail(catalogue.error());
  // The set drops repeated codes, and each requested code must be in the catalogue before the
  // required codes are added.
  CodeSet codes(requested.begin(), requested.end());
  for (const auto& code : codes) {
    if (!is_catalogue_permission(code, *catalogue)) return fail(std::string("RBAC_PERMISSION"));
  }
  complete_codes(codes, *catalogue);
  try {
    // Clearing and then inserting leaves exactly the completed set, however the old rows differed.
    auto clear = connection.prepare("DELETE FROM role_permissions WHERE role_id=?1");
    clear.bind(1, role_id);
    clear.run();
    for (const auto& code : codes) {
      auto grant = connection.prepare(
          "INSERT INTO role_permissions(role_id,permission_id) SELECT ?1,id FROM permissions WHERE code=?2");
      grant.bind_all(role_id, code);
      grant.run();
    }
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  // The differences use the completed set, so codes added as requirements are audited too. For
  // example, old {A} and requested {A, B}, with B requiring C, give granted [B, C] and nothing
  // revoked.
  const auto granted = difference(codes, old_codes);
  const auto revoked = difference(old_codes, codes);
  // At most one granted row and one revoked row are written, each only when its list is non-empty.
  if (!granted.empty()) {
    auto written =
        write_role_audit(connection, actor, "ROLE_PERMISSION_GRANTED", role_id, {{"permissions", code_list(granted)}});
    if (!written) return fail(written.error());
  }
  if (!revoked.empty()) {
    auto written =
        write_role_audit(connection, actor, "ROLE_PERMISSION_REVOKED", role_id, {{"permissions", code_list(revoked)}});
    if (!written) return fail(written.error());
  }
  return {};
}

// Moves the role to its next revision and writes the change's own audit row.
Status record_role_change(database::Connection& connection, const std::string& actor, const RoleInput& input,
                          const std::string& role_id, const std::string& action) {
  try {
    // Raising the revision makes any caller still holding the old value fail with RBAC_CONFLICT.
    // After a delete, this update matches no row and only the audit row is written.
    auto statement = connection.prepare("UPDATE roles SET revision=revision+1,updated_at=CURRENT_TIMESTAMP WHERE id=?1");
    statement.bind(1, role_id);
    statement.run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  Json source = Json::object();
  // sourceRole is the input id for any operation that gave one, and null otherwise.
  source["sourceRole"] = input.id ? Json(*input.id) : Json(nullptr);
  return write_role_audit(connection, actor, action, role_id, source);
}

}  // namespace

Result<std::string> mutate_role(database::Connection& connection, CurrentSession& session, const RoleInput& input) {
  // The session is checked before the transaction starts; every later step runs inside the
  // transaction.
  auto session_id = require_session_id(session);
  if (!session_id) return fail(session_id.error());

  std::optional<database::Transaction> transaction;
  // BEGIN IMMEDIATE takes the write lock at once, so no other writer can change the role between
  // reading its revision and writing it.
  if (!database::begin_transaction(transaction, connection, "BEGIN IMMEDIATE"))
    return fail(std::string(kOperationFailed));

  auto actor = authorize_session_command(connection, *session_id, "mutate_role");
  if (!actor) return fail(actor.error());

  auto target = find_target_role(connection, input);
  if (!target) return fail(target.error());
  auto role_id = choose_role_id(input, *target);
  if (!role_id) return fail(role_id.error());

  // The description is trimmed but not collapsed. An absent description becomes empty text, so an
  // update that omits it clears the stored one.
  const std::string description(core::trim_white_space(input.description.value_or("")));
  if (core::code_point_count(description) > kMaxRoleDescriptionCodePoints) return fail(std::string("RBAC_DESCRIPTION"));

  auto change = change_role_row(connection, input, *target, *role_id, description);
  if (!change) return fail(change.error());
  // Absent only for state changes, which skip the code step.
  if (change->requested) {
    if (auto replaced = replace_role_permissions(connection, *actor, *role_id, *change->requested, change->old_codes);
        !replaced) {
      return fail(replaced.error());
    }
  }
  if (auto recorded = record_role_change(connection, *actor, input, *role_id, change->action); !recorded) {
    return fail(recorded.error());
  }
  // Any return before this point leaves the transaction uncommitted.
  if (!database::commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  return std::move(*role_id);
}

}  // namespace tavrel::access
