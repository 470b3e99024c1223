/*
 * Holds the access and audit helpers shared by the backup commands: the two-step permission check,
 * one audit row per backup event, a direct connection for maintenance work, and the history read.
 * get_backup_history ties these together. It opens a counted connection, takes the session id, and
 * runs authorize_backup_command and then query_backup_history on that same connection. Each engine
 * exception is caught and turned into a BackupError code, so callers only ever receive a Result.
 */
#include "backup/backup_access.hpp"

#include "access/command_guard.hpp"
#include "access/rbac.hpp"
#include "backup/database_checks.hpp"
#include "database/audit_log.hpp"

namespace tavrel::backup {

namespace {

// Fixed text with no parameters; query_backup_history reads the three columns by position 0, 1 and
// 2, so reordering them breaks the reader.
constexpr const char* kHistorySql =
    "SELECT action,created_at,entity_id FROM audit_logs WHERE module='backup' ORDER BY created_at DESC,rowid DESC "
    "LIMIT 50";

// Tests the stored type class instead of converting, so an integer or blob in one of these columns
// is refused rather than read as text.
bool is_text(database::Statement& statement, int column) {
  return sqlite3_column_type(statement.handle(), column) == SQLITE_TEXT;
}

}  // namespace

Result<void, BackupError> authorize_backup_command(database::Connection& connection, const std::string& session_id,
                                                   const std::string& user_id) {
  const invoke::ArgsJson args{{"userId", user_id}};
  // The guard runs first and both checks must pass; either refusal gives the same FORBIDDEN, so
  // the answer does not say which step failed.
  if (!access::authorize_command(connection, session_id, "create_backup", args)) return fail(BackupError::Forbidden);
  if (!access::require_permission(connection, user_id, kBackupPermission)) return fail(BackupError::Forbidden);
  return {};
}

Result<void, BackupError> write_backup_audit(database::Connection& connection, const std::string& user_id,
                                             std::string_view action, std::optional<std::string_view> entity_id) {
  try {
    // The action is passed twice, as the action and as the description; a false return and a
    // thrown engine error both become STORAGE.
    if (!database::write_audit_log(connection, std::string_view(user_id), action, "backup", "backup", entity_id, action,
                                   "{}")) {
      return fail(BackupError::Storage);
    }
  } catch (const database::SqliteError&) {
    return fail(BackupError::Storage);
  }
  return {};
}

Result<database::Connection, BackupError> open_backup_connection(const std::filesystem::path& db_path) {
  try {
    database::Connection connection = database::Connection::open(db_path.string(), kConnectionFlags);
    // Foreign key enforcement is a per-connection setting in SQLite, so it must be switched on for
    // each new connection before any write.
    connection.exec("PRAGMA foreign_keys=ON;");
    return connection;
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

void to_json(Json& json, const BackupHistoryEntry& entry) {
  json = Json::object();
  json["action"] = entry.action;
  json["createdAt"] = entry.created_at;
  // A missing operation id is written as JSON null rather than left out, so the key is present in
  // every entry.
  json["operationId"] = entry.operation_id ? Json(*entry.operation_id) : Json(nullptr);
}

Result<std::vector<BackupHistoryEntry>, BackupError> query_backup_history(database::Connection& connection) {
  try {
    auto statement = connection.prepare(kHistorySql);
    // Guards against the statement ever gaining placeholders, since none are bound.
    if (sqlite3_bind_parameter_count(statement.handle()) != 0) return fail(BackupError::Invalid);
    std::vector<BackupHistoryEntry> entries;
    while (statement.step()) {
      // action and created_at must be text; entity_id may be NULL, and otherwise must be text too.
      if (!is_text(statement, 0) || !is_text(statement, 1)) return fail(BackupError::Invalid);
      BackupHistoryEntry entry{statement.get_text(0), statement.get_text(1), std::nullopt};
      if (!statement.is_null(2)) {
        if (!is_text(statement, 2)) return fail(BackupError::Invalid);
        entry.operation_id = statement.get_text(2);
      }
      entries.push_back(std::move(entry));
    }
    return entries;
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

Result<std::vector<BackupHistoryEntry>, BackupError> get_backup_history(const database::Database& database,
                                                                        invoke::Session& session,
                                                                        const std::string& user_id) {
  auto connection = database::connect(database);
  // BUSY is reported before the session is checked, so a caller who would be refused still sees
  // BUSY while no connection can be had.
  if (!connection) return fail(BackupError::Busy);
  auto session_id = invoke::backup_session_id(session);
  if (!session_id) return fail(session_id.error());
  auto& sql = connection.value().connection;
  if (auto allowed = authorize_backup_command(sql, session_id.value(), user_id); !allowed) return fail(allowed.error());
  return query_backup_history(sql);
  // The connection closes here, before the wrapper answers.
}

}  // namespace tavrel::backup
