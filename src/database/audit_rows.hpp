/*
 * Adapts callers that own their ids as optional strings to write_audit_log, which takes optional
 * views; the other arguments pass through unchanged.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/audit_log.hpp"

namespace tavrel::database {

// The audit writer for callers holding ids as optional texts.
inline Status audit_row(Connection& connection, const std::optional<std::string>& user_id, std::string_view action,
                        std::string_view module, std::string_view entity_type,
                        const std::optional<std::string>& entity_id, std::string_view description,
                        std::string_view metadata_json) {
  // Each view points into the caller's string, which lives for the whole call, so nothing is
  // copied; an absent id stays absent rather than becoming an empty text.
  const auto view = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
    if (!text) return std::nullopt;
    return std::string_view(*text);
  };
  return write_audit_log(connection, view(user_id), action, module, entity_type, view(entity_id), description,
                         metadata_json);
}

}  // namespace tavrel::database
