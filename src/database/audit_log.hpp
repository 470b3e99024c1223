#pragma once

// The shared audit call: one audit_logs row in the writer column set.

#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::database {

inline constexpr const char* kUnableToRecordAuditEvent = "Unable to record audit event.";

// Appends one audit row on the caller's connection, inside whatever transaction the caller has open
// (it begins and commits nothing). Absent user and entity ids are stored as NULL; `entity`,
// `target_type`, `target_id` and `details` repeat the newer columns. Fails with
// "Unable to record audit event." (for example when the user id names no user).
Status write_audit_log(Connection& connection, std::optional<std::string_view> user_id, std::string_view action,
                       std::string_view module, std::string_view entity_type,
                       std::optional<std::string_view> entity_id, std::string_view description,
                       std::string_view metadata_json);

}  // namespace tavrel::database
