#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::access {

inline constexpr const char* kLastAdministrator = "Le dernier administrateur actif doit être conservé.";

// The last-administrator rule: refuses a change of `user_id` (its new role, none when the role
// stays, and its new active flag) that would leave no active user whose role is named
// "Administrator". Errors: "Utilisateur introuvable.", "Impossible de terminer cette opération.",
// "Le dernier administrateur actif doit être conservé.".
Status check_user_safety(database::Connection& connection, std::string_view user_id,
                         const std::optional<std::string>& new_role_id, bool will_be_active);

}  // namespace tavrel::access
