#pragma once

// The access frame shared by the backup commands and the backup history.

#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "invoke/states.hpp"
#include "database/database.hpp"

namespace tavrel::backup {

inline constexpr const char* kBackupPermission = "backup.manage";

// The command guard under the name "create_backup" with {"userId": user_id}, then "backup.manage".
// Any refusal or failure gives FORBIDDEN.
Result<void, BackupError> authorize_backup_command(database::Connection& connection, const std::string& session_id,
                                                   const std::string& user_id);

// One audit row of module "backup": entity type "backup", the action as its description, "{}" as
// metadata. A failed insert is STORAGE.
Result<void, BackupError> write_backup_audit(database::Connection& connection, const std::string& user_id,
                                             std::string_view action, std::optional<std::string_view> entity_id);

// Opens a connection of the backup code directly on the database file (not counted; maintenance
// refuses counted ones): read-write, create, URI names, no internal mutex, foreign keys on.
// INVALID when it cannot be opened.
Result<database::Connection, BackupError> open_backup_connection(const std::filesystem::path& db_path);

struct BackupHistoryEntry {
  std::string action;
  std::string created_at;
  std::optional<std::string> operation_id;
};
void to_json(Json& json, const BackupHistoryEntry& entry);

// The last fifty audit rows of module "backup", newest first (rowid breaks ties). Any database
// error, a row that cannot be read as text included, gives INVALID.
Result<std::vector<BackupHistoryEntry>, BackupError> query_backup_history(database::Connection& connection);

// The body of get_backup_history: its own connection (BUSY when it cannot be opened), the session
// id (FORBIDDEN), the backup access check, the history; the connection is closed before answering.
Result<std::vector<BackupHistoryEntry>, BackupError> get_backup_history(const database::Database& database,
                                                                        invoke::Session& session,
                                                                        const std::string& user_id);

}  // namespace tavrel::backup
