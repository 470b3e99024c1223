#pragma once

// The ordered schema migrations and the runner that applies them.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::database {

// One named migration: the name is also the version recorded in schema_migrations.
struct Migration {
  std::string_view name;
  std::string_view sql;
};

// The database engine's error of the statement that failed, unchanged.
struct EngineError {
  int code = 0;
  std::string message;
};

using MigrationStatus = Result<void, EngineError>;

// The limit that admits every built-in migration.
inline constexpr std::string_view kAllMigrations = "999";

inline constexpr std::string_view kCreateSchemaMigrations =
    "CREATE TABLE IF NOT EXISTS schema_migrations (version TEXT PRIMARY KEY, applied_at TEXT NOT NULL DEFAULT "
    "CURRENT_TIMESTAMP);";

// The built-in migrations in the order of application (not sorted: the order is the list's).
const std::vector<Migration>& builtin_migrations();

// The SQL text of the legacy grant-repair batch, which first-run setup runs too.
std::string_view legacy_grant_repair_sql();

// True when `name` sorts bytewise after `limit` (unsigned bytes; a proper prefix sorts first).
bool sorts_after(std::string_view name, std::string_view limit);

// Creates schema_migrations when missing, then applies in list order every built-in migration whose
// name does not sort after `limit` and that is not yet recorded. The first failure ends the run.
MigrationStatus run_migrations(Connection& connection, std::string_view limit);

// The same over a given list (tests and tools).
MigrationStatus run_migrations(Connection& connection, std::string_view limit, const std::vector<Migration>& list);

// Applies one migration in its own transaction, together with its bookkeeping row. Success also when
// the migration is above the limit or already recorded.
MigrationStatus apply_migration(Connection& connection, std::string_view limit, std::string_view name,
                                std::string_view sql);

}  // namespace tavrel::database
