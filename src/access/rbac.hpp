#pragma once

// Permission resolution and the permission checks of the command bodies. Every check reads the
// database afresh: a change of grants, roles or active flags takes effect on the next check.

#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::access {

// The codes the user holds, ascending by byte order. An unknown or inactive user, a user without a
// role or with an inactive role holds none. A user whose active role is named exactly
// "Administrator" holds every code. Failure: "Unable to complete the requested operation.".
Result<std::vector<std::string>> user_permission_codes(database::Connection& connection, std::string_view user_id);

// Succeeds when the user holds `code` (byte-for-byte). Failures: "Accès non autorisé." or the
// resolution's text.
Status require_permission(database::Connection& connection, std::string_view user_id, std::string_view code);

// For the commands that answer with coded errors: FORBIDDEN unless the active user holds `code`;
// DATABASE (with the standard-error line) when the active-user query fails.
Result<void, ServiceError> require_active_permission(database::Connection& connection, std::string_view user_id,
                                                     std::string_view code);

// Opens its own connection, checks the permission and closes the connection before returning.
// Failures: the texts of `connect`, "Accès non autorisé.", or the resolution's text.
Status check_command_permission(const database::Database& database, std::string_view user_id, std::string_view code);

// "RBAC_INACTIVE" unless the role exists and is active; "Unable to complete the requested
// operation." when the query fails.
Status require_active_role(database::Connection& connection, std::string_view role_id);

}  // namespace tavrel::access
