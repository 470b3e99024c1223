#pragma once

// The administrator test and the security-event writer that password resets and owner-key
// recovery share.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::access {

// Succeeds when the user exists, is active and has the role named "Administrator"; else
// "RECOVERY_INVALID"; "AUTH_STORAGE" when the query fails.
Status require_active_administrator(database::Connection& connection, std::string_view user_id);

// One audit row with module "authentication", entity type "user", the action as description and
// metadata "{}". Any failure of the audit writer is "AUTH_STORAGE".
Status write_security_event(database::Connection& connection, const std::optional<std::string>& actor,
                            std::string_view action, const std::optional<std::string>& entity);

}  // namespace tavrel::access
