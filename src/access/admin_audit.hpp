#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/sqlite.hpp"
#include "access/current_session.hpp"

namespace tavrel::access {

// The audit row of an administration action ("user.created", "company.updated", ...), attributed
// to the user of the current session. Runs on the caller's connection (inside its transaction).
// Errors: "Session indisponible.", "Accès non autorisé.", "Unable to complete the requested
// operation.", "Unable to record audit event.".
Status write_admin_audit(database::Connection& connection, CurrentSession& session, std::string_view action,
                         const std::optional<std::string>& target_id);

}  // namespace tavrel::access
