#include "backup/database_checks.hpp"

#include <map>
#include <mutex>
#include <optional>

#include "backup/archive_format.hpp"
#include "database/migrations.hpp"

namespace tavrel::backup {

namespace {

constexpr const char* kVersionsSql = "SELECT version FROM schema_migrations ORDER BY version";
constexpr const char* kObjectCountSql = "SELECT count(*) FROM sqlite_master";
constexpr const char* kObjectsSql =
    "SELECT type,name,sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND sql IS NOT NULL ORDER BY type,name";
constexpr const char* kSessionRowsSql = "SELECT (SELECT count(*) FROM sessions)";
constexpr const char* kRecoveryRowsSql =
    "SELECT (SELECT count(*) FROM recovery_owner) + (SELECT count(*) FROM recovery_requests) + "
    "(SELECT count(*) FROM vendor_recovery_requests) + (SELECT count(*) FROM vendor_recovery_clock)";
constexpr const char* kMemoryDatabase = ":memory:";

// A new in-memory database with the migrations up to `limit` applied.
Result<database::Connection, BackupError> migrated_memory_database(std::string_view limit) {
  try {
    database::Connection connection = database::Connection::open(kMemoryDatabase, kConnectionFlags);
    if (!database::run_migrations(connection, limit)) return fail(BackupError::Invalid);
    return connection;
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

// The reference schemas are fixed by the build's migration list, so each is computed once per
// process (only successes are kept).
struct ReferenceCache {
  std::mutex mutex;
  std::optional<std::vector<std::string>> known_versions;
  std::map<std::string, std::vector<SchemaObject>, std::less<>> fingerprints;
};

ReferenceCache& reference_cache() {
  static ReferenceCache cache;
  return cache;
}

std::int64_t single_count(database::Connection& connection, const char* sql) {
  database::Statement statement = connection.prepare_uncached(sql);
  if (!statement.step()) throw database::SqliteError(SQLITE_ERROR, "no row");
  return statement.get_int64(0);
}

}  // namespace

Result<void, BackupError> check_database_integrity(database::Connection& connection) {
  try {
    database::Statement integrity = connection.prepare_uncached("PRAGMA integrity_check");
    if (!integrity.step() || sqlite3_column_type(integrity.handle(), 0) != SQLITE_TEXT ||
        integrity.get_text(0) != "ok") {
      return fail(BackupError::Invalid);
    }
    database::Statement foreign_keys = connection.prepare_uncached("PRAGMA foreign_key_check");
    if (foreign_keys.step()) return fail(BackupError::Invalid);
    return {};
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

Result<std::vector<std::string>, BackupError> read_schema_versions(database::Connection& connection) {
  try {
    database::Statement statement = connection.prepare_uncached(kVersionsSql);
    std::vector<std::string> versions;
    while (statement.step()) versions.push_back(statement.get_text(0));
    return versions;
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

Result<std::vector<std::string>, BackupError> known_schema_versions() {
  ReferenceCache& cache = reference_cache();
  {
    std::lock_guard lock(cache.mutex);
    if (cache.known_versions) return *cache.known_versions;
  }
  auto memory = migrated_memory_database(database::kAllMigrations);
  if (!memory) return fail(memory.error());
  auto versions = read_schema_versions(*memory);
  if (!versions) return versions;
  std::lock_guard lock(cache.mutex);
  cache.known_versions = *versions;
  return versions;
}

Result<std::vector<SchemaObject>, BackupError> schema_fingerprint(database::Connection& connection) {
  try {
    if (single_count(connection, kObjectCountSql) > kMaxSchemaObjects) return fail(BackupError::Limit);
    database::Statement statement = connection.prepare_uncached(kObjectsSql);
    std::vector<SchemaObject> objects;
    while (statement.step()) {
      objects.push_back(SchemaObject{statement.get_text(0), statement.get_text(1), statement.get_text(2)});
    }
    return objects;
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

namespace {

// The schema of a new in-memory database migrated up to and including `version`.
Result<std::vector<SchemaObject>, BackupError> reference_fingerprint(std::string_view version) {
  ReferenceCache& cache = reference_cache();
  {
    std::lock_guard lock(cache.mutex);
    if (const auto found = cache.fingerprints.find(version); found != cache.fingerprints.end()) return found->second;
  }
  auto reference = migrated_memory_database(version);
  if (!reference) return fail(reference.error());
  auto fingerprint = schema_fingerprint(*reference);
  if (!fingerprint) return fingerprint;
  std::lock_guard lock(cache.mutex);
  cache.fingerprints.emplace(std::string(version), *fingerprint);
  return fingerprint;
}

}  // namespace

Result<void, BackupError> check_schema_fingerprint(database::Connection& connection, std::string_view version) {
  auto expected = reference_fingerprint(version);
  if (!expected) return fail(expected.error());
  auto actual = schema_fingerprint(connection);
  if (!actual) return fail(actual.error());
  if (*actual != *expected) return fail(BackupError::Incompatible);
  return {};
}

Result<SensitiveRows, BackupError> count_sensitive_rows(database::Connection& connection) {
  try {
    return SensitiveRows{single_count(connection, kSessionRowsSql), single_count(connection, kRecoveryRowsSql)};
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

}  // namespace tavrel::backup
