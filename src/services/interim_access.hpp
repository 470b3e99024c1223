#pragma once

// Operations the account and role services call but do not own: the audit writer of the
// database module, password hashing, permission resolution, the command guard and the
// pending-change test of the sign-in module, and the administrator test and security-event
// writer of owner-key recovery. Until each owner's module is in the tree these stand-ins
// implement the same contract; afterwards they forward to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::interim {

inline constexpr const char* kAccessDenied = "Accès non autorisé.";
inline constexpr const char* kUnableToComplete = "Unable to complete the requested operation.";
inline constexpr const char* kUnableToRecordAudit = "Unable to record audit event.";

// One audit row in the writer's column set; fails with "Unable to record audit event.".
Status write_audit_log(db::Connection& connection, const std::optional<std::string>& user_id,
                       std::string_view action, std::string_view module, std::string_view entity_type,
                       const std::optional<std::string>& entity_id, std::string_view description,
                       std::string_view metadata_json);

// Length policy (10..1024 bytes) then Argon2id; "Password must contain at least 10 characters."
// or "Unable to secure password.".
Result<std::string> hash_password(std::string_view password);
bool verify_password(std::string_view password, std::string_view phc);

// The codes a user holds, ascending; "Unable to complete the requested operation." on failure.
Result<std::vector<std::string>> user_permission_codes(db::Connection& connection, std::string_view user_id);
// "RBAC_INACTIVE" unless the role exists and is active.
Status require_active_role(db::Connection& connection, std::string_view role_id);

// The command guard re-run inside a body with an empty argument object; the acting user's id.
Result<std::string> authorize_session_command(db::Connection& connection,
                                              const std::optional<std::string>& session_id,
                                              std::string_view command);

// "AUTH_STORAGE" on failure.
Result<bool> is_password_change_required(db::Connection& connection, std::string_view user_id);

// "RECOVERY_INVALID" unless the user is active with the role named "Administrator";
// "AUTH_STORAGE" on failure.
Status require_active_administrator(db::Connection& connection, std::string_view user_id);

// A security event (module "authentication", entity type "user", metadata "{}");
// any failure is "AUTH_STORAGE".
Status write_security_event(db::Connection& connection, const std::optional<std::string>& actor,
                            std::string_view action, const std::optional<std::string>& entity);

}  // namespace tavrel::interim
