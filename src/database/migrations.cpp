/*
 * Applies the built-in schema migrations. The fixed name list is paired with the SQL texts
 * embedded at build time. Each migration that does not sort after the limit and is not yet
 * recorded in schema_migrations runs in its own transaction, together with its bookkeeping row.
 * execute_batch walks a migration's text statement by statement through the raw SQLite API.
 * Failures come back as the engine's code and message rather than as exceptions, except a missing
 * embedded file, which throws logic_error.
 */
#include "database/migrations.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tavrel::database {
// Every migrations/*.sql file as {file name, text}, sorted by file name (generated at build time).
const std::vector<std::pair<std::string_view, std::string_view>>& migration_files();
}  // namespace tavrel::database

namespace tavrel::database {

namespace {

// The order of application. Names are frozen once released; a schema change is a new entry.
constexpr std::string_view kMigrationNames[] = {
    "001_initial_foundation",
    "002_auth_sessions",
    "003_employee_management",
    "004_phase3_permissions",
    "005_architecture_hardening",
    "006_attendance_management",
    "007_leave_management",
    "008_leave_entitlement_perms",
    "009_phase5_setup_permissions",
    "012_attendance_record_setup",
    "014_dashboard",
    "015_dashboard_contract_access",
    "016_reporting",
    "017_legacy_grant_repair",
    "019_account_recovery",
    "020_dynamic_rbac",
    "021_recovery_completion",
    "022_protected_sessions",
    "023_vendor_recovery",
    "024_bulk_import",
    "025_personnel_catalog",
    "026_overtime",
};

// Names the same file as the matching entry in the list above; first-run setup reaches it through
// legacy_grant_repair_sql.
constexpr std::string_view kLegacyGrantRepairName = "017_legacy_grant_repair";
constexpr std::string_view kSqlFileSuffix = ".sql";

constexpr const char* kExistsSql = "SELECT EXISTS(SELECT 1 FROM schema_migrations WHERE version = ?1)";
constexpr const char* kRecordSql = "INSERT INTO schema_migrations(version) VALUES (?1)";

std::string_view embedded_text(std::string_view name) {
  for (const auto& [file, text] : database::migration_files()) {
    // The file name must be exactly the migration name plus ".sql": "002_auth_sessions.sql"
    // matches "002_auth_sessions", while a longer name sharing that prefix fails the size test.
    if (file.size() == name.size() + kSqlFileSuffix.size() && file.substr(0, name.size()) == name &&
        file.substr(name.size()) == kSqlFileSuffix) {
      return text;
    }
  }
  // A build without one of its own migration files is broken; nothing can run on it.
  throw std::logic_error("missing embedded migration " + std::string(name));
}

EngineError from_exception(const SqliteError& error) { return EngineError{error.code(), error.what()}; }

// Reads the extended code and the message from the connection, so it must run before anything else
// uses the handle.
EngineError current_error(sqlite3* db) {
  return EngineError{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

// Prepares and steps the statements of `sql` one after the other, each stepped once; whitespace and
// comments between them are skipped. The first statement that fails ends the batch with its error.
MigrationStatus execute_batch(Connection& connection, std::string_view sql) {
  sqlite3* db = connection.handle();
  const char* cursor = sql.data();
  const char* const end = sql.data() + sql.size();
  while (cursor < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int prepared = sqlite3_prepare_v2(db, cursor, static_cast<int>(end - cursor), &stmt, &tail);
    if (prepared != SQLITE_OK) {
      // The error is captured before the statement is finalized, so the report describes the
      // statement that failed.
      EngineError error = current_error(db);
      sqlite3_finalize(stmt);
      return fail(std::move(error));
    }
    // The tail marks where the next statement begins. Falling back to the end when no tail is
    // given stops the loop from preparing the same text forever.
    cursor = tail != nullptr ? tail : end;
    // A null statement with a successful prepare means the rest held no statement; the cursor has
    // already moved past it.
    if (stmt == nullptr) continue;  // only whitespace or a comment
    // Each statement is stepped only once: a statement that yields rows counts as done after its
    // first row.
    const int stepped = sqlite3_step(stmt);
    if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) {
      EngineError error = current_error(db);
      sqlite3_finalize(stmt);
      return fail(std::move(error));
    }
    sqlite3_finalize(stmt);
  }
  return {};
}

}  // namespace

const std::vector<Migration>& builtin_migrations() {
  // The static is built once, on first use. If a file is missing, the throw leaves it unbuilt, and
  // the next call tries again.
  static const std::vector<Migration> list = [] {
    std::vector<Migration> migrations;
    migrations.reserve(std::size(kMigrationNames));
    for (const std::string_view name : kMigrationNames) migrations.push_back(Migration{name, embedded_text(name)});
    return migrations;
  }();
  return list;
}

std::string_view legacy_grant_repair_sql() { return embedded_text(kLegacyGrantRepairName); }

bool sorts_after(std::string_view name, std::string_view limit) {
  const std::size_t common = std::min(name.size(), limit.size());
  // memcmp is not called when the common length is 0, because either view may then have a null
  // data pointer.
  const int order = common == 0 ? 0 : std::memcmp(name.data(), limit.data(), common);  // memcmp compares unsigned
  if (order != 0) return order > 0;
  // Examples with limit "999": "026_overtime" stops at '0' < '9' and is admitted, while "9991"
  // shares all three bytes and is longer, so it sorts after.
  return name.size() > limit.size();
}

MigrationStatus run_migrations(Connection& connection, std::string_view limit) {
  return run_migrations(connection, limit, builtin_migrations());
}

MigrationStatus run_migrations(Connection& connection, std::string_view limit, const std::vector<Migration>& list) {
  try {
    connection.exec(kCreateSchemaMigrations);
  } catch (const SqliteError& error) {
    return fail(from_exception(error));
  }
  for (const Migration& migration : list) {
    MigrationStatus status = apply_migration(connection, limit, migration.name, migration.sql);
    if (!status) return status;
  }
  return {};
}

MigrationStatus apply_migration(Connection& connection, std::string_view limit, std::string_view name,
                                std::string_view sql) {
  if (sorts_after(name, limit)) return {};

  try {
    Statement exists = connection.prepare(kExistsSql);
    exists.bind(1, name);
    // EXISTS always yields one row, whose value is 1 when the version is already recorded.
    if (exists.step() && exists.get_int64(0) != 0) return {};
  } catch (const SqliteError& error) {
    return fail(from_exception(error));
  }

  try {
    // The batch and its schema_migrations row commit together. A failure rolls both back, leaving
    // the migration unrecorded, so the next run tries it again.
    connection.exec("BEGIN DEFERRED");
  } catch (const SqliteError& error) {
    return fail(from_exception(error));
  }

  MigrationStatus outcome = execute_batch(connection, sql);
  if (outcome) {
    try {
      Statement record = connection.prepare(kRecordSql);
      record.bind(1, name);
      record.run();
    } catch (const SqliteError& error) {
      outcome = fail(from_exception(error));
    }
  }
  if (outcome) {
    try {
      connection.exec("COMMIT");
    } catch (const SqliteError& error) {
      outcome = fail(from_exception(error));
    }
  }
  // ROLLBACK is attempted only while a transaction is still open, because some failures have
  // already ended it and a ROLLBACK with none open would fail.
  if (!outcome && connection.in_transaction()) {
    try {
      connection.exec("ROLLBACK");
    } catch (const SqliteError&) {
      // The failed step's error is the one that matters.
    }
  }
  return outcome;
}

}  // namespace tavrel::database
