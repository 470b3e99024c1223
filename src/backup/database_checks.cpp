/*
 * Checks a database connection for the backup code: engine integrity and foreign keys, the applied
 * migration versions, and well-formed UTF-8 in every text value. It also compares a schema
 * fingerprint with that of a fresh in-memory database migrated to the same version, and counts
 * session and recovery rows. Reference versions and fingerprints come from migrated in-memory
 * databases and are cached per process under one mutex. The migration runs outside the lock, so
 * two threads may build the same reference; the first stored fingerprint is kept, while the last
 * stored version list is kept. Engine errors are turned into INVALID.
 */
#include "backup/database_checks.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "backup/archive_format.hpp"
#include "core/unicode_text.hpp"
#include "database/migrations.hpp"

namespace tavrel::backup {

namespace {

constexpr const char* kVersionsSql = "SELECT version FROM schema_migrations ORDER BY version";
constexpr const char* kObjectCountSql = "SELECT count(*) FROM sqlite_master";
// Leaves out objects whose names match 'sqlite_%' and objects with no SQL text; ordering by type
// and name lets two fingerprints be compared element by element.
constexpr const char* kObjectsSql =
    "SELECT type,name,sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND sql IS NOT NULL ORDER BY type,name";
constexpr const char* kSessionRowsSql = "SELECT (SELECT count(*) FROM sessions)";
// The sum of four table counts in a single row; a missing table makes preparing fail, which the
// caller reports as INVALID.
constexpr const char* kRecoveryRowsSql =
    "SELECT (SELECT count(*) FROM recovery_owner) + (SELECT count(*) FROM recovery_requests) + "
    "(SELECT count(*) FROM vendor_recovery_requests) + (SELECT count(*) FROM vendor_recovery_clock)";
constexpr const char* kMemoryDatabase = ":memory:";
constexpr const char* kTablesSql =
    "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name";
// Bound to the table name; ordering by cid keeps the columns in their declared order.
constexpr const char* kColumnsSql = "SELECT name FROM pragma_table_info(?1) ORDER BY cid";
constexpr const char* kUtf8Function = "tavrel_is_utf8";
// Columns per call of the function, well below the engine's limit on arguments.
constexpr std::size_t kColumnsPerCall = 100;

// A new in-memory database with the migrations up to `limit` applied.
Result<database::Connection, BackupError> migrated_memory_database(std::string_view limit) {
  try {
    database::Connection connection = database::Connection::open(kMemoryDatabase, kConnectionFlags);
    // `limit` sets how far the migrations run; a refused run gives INVALID, like an engine error.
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
  // std::less<> allows lookup with a string_view without building a std::string.
  std::map<std::string, std::vector<SchemaObject>, std::less<>> fingerprints;
};

ReferenceCache& reference_cache() {
  // A function-local static, created once on first use; C++ guarantees that creation is
  // thread-safe.
  static ReferenceCache cache;
  return cache;
}

// tavrel_is_utf8(value, ...): 0 when an argument is a TEXT value that is not well-formed UTF-8,
// else 1; values of the other classes pass.
void is_utf8_function(sqlite3_context* context, int count, sqlite3_value** values) {
  for (int i = 0; i < count; ++i) {
    // NULL, integer, real and blob arguments are skipped; a single malformed text argument is
    // enough to answer 0.
    if (sqlite3_value_type(values[i]) != SQLITE_TEXT) continue;
    const unsigned char* text = sqlite3_value_text(values[i]);
    const int size = sqlite3_value_bytes(values[i]);
    // SQLite returns a null pointer for a text value when the conversion runs out of memory, so
    // the call reports that instead of a result.
    if (text == nullptr) {
      sqlite3_result_error_nomem(context);
      return;
    }
    if (!core::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)))) {
      sqlite3_result_int(context, 0);
      return;
    }
  }
  sqlite3_result_int(context, 1);
}

std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    // Doubles each double quote, as SQL quoted identifiers require: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// "SELECT 1 FROM t WHERE tavrel_is_utf8(a, b, ...) = 0 OR ... LIMIT 1" over every column of `table`.
std::string first_bad_text_sql(const std::string& table, const std::vector<std::string>& columns) {
  std::string sql = "SELECT 1 FROM " + quoted_name(table) + " WHERE ";
  // Columns are split into groups of kColumnsPerCall, one function call per group, joined by OR.
  // Example: 250 columns give three calls with 100, 100 and 50 arguments.
  for (std::size_t first = 0; first < columns.size(); first += kColumnsPerCall) {
    if (first != 0) sql += " OR ";
    sql += std::string(kUtf8Function) + "(";
    for (std::size_t i = first; i < std::min(columns.size(), first + kColumnsPerCall); ++i) {
      if (i != first) sql += ",";
      sql += quoted_name(columns[i]);
    }
    sql += ")=0";
  }
  return sql + " LIMIT 1";
}

std::int64_t single_count(database::Connection& connection, const char* sql) {
  database::Statement statement = connection.prepare_uncached(sql);
  // A count query that yields no row is turned into an engine error, so each caller's catch block
  // handles it as INVALID.
  if (!statement.step()) throw database::SqliteError(SQLITE_ERROR, "no row");
  return statement.get_int64(0);
}

}  // namespace

Result<void, BackupError> check_database_integrity(database::Connection& connection) {
  try {
    database::Statement integrity = connection.prepare_uncached("PRAGMA integrity_check");
    // The first row must be the text "ok"; any other first row, a non-text value or no row at all
    // gives INVALID.
    if (!integrity.step() || sqlite3_column_type(integrity.handle(), 0) != SQLITE_TEXT ||
        integrity.get_text(0) != "ok") {
      return fail(BackupError::Invalid);
    }
    database::Statement foreign_keys = connection.prepare_uncached("PRAGMA foreign_key_check");
    // Any row from foreign_key_check is a violation.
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
    // Returns a copy of the cached list.
    if (cache.known_versions) return *cache.known_versions;
  }
  auto memory = migrated_memory_database(database::kAllMigrations);
  if (!memory) return fail(memory.error());
  auto versions = read_schema_versions(*memory);
  // Failures are returned without being cached, so the next call tries again.
  if (!versions) return versions;
  std::lock_guard lock(cache.mutex);
  // Overwrites any list another thread stored meanwhile.
  cache.known_versions = *versions;
  return versions;
}

Result<std::vector<SchemaObject>, BackupError> schema_fingerprint(database::Connection& connection) {
  try {
    // More objects than kMaxSchemaObjects give LIMIT before any are read; this count includes the
    // internal objects that the list then skips.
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
  // emplace leaves in place an entry that another thread stored first.
  cache.fingerprints.emplace(std::string(version), *fingerprint);
  return fingerprint;
}

}  // namespace

Result<void, BackupError> check_schema_fingerprint(database::Connection& connection, std::string_view version) {
  auto expected = reference_fingerprint(version);
  if (!expected) return fail(expected.error());
  auto actual = schema_fingerprint(connection);
  if (!actual) return fail(actual.error());
  // Any difference between the two ordered lists gives INCOMPATIBLE.
  if (*actual != *expected) return fail(BackupError::Incompatible);
  return {};
}

Result<void, BackupError> check_text_is_utf8(database::Connection& connection) {
  try {
    // Registered on this connection with −1 for any number of arguments; SQLITE_DIRECTONLY keeps
    // it from being called from triggers and views.
    if (sqlite3_create_function_v2(connection.handle(), kUtf8Function, -1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                   is_utf8_function, nullptr, nullptr, nullptr) != SQLITE_OK) {
      return fail(BackupError::Invalid);
    }
    std::vector<std::string> tables;
    {
      database::Statement statement = connection.prepare_uncached(kTablesSql);
      while (statement.step()) tables.push_back(statement.get_text(0));
    }
    for (const std::string& table : tables) {
      std::vector<std::string> columns;
      {
        database::Statement statement = connection.prepare_uncached(kColumnsSql);
        statement.bind(1, table);
        while (statement.step()) columns.push_back(statement.get_text(0));
      }
      // A table with no listed columns gets no query, since the WHERE clause would be empty.
      if (columns.empty()) continue;
      database::Statement first_bad = connection.prepare_uncached(first_bad_text_sql(table, columns));
      // A returned row means at least one text value in this table is not well-formed UTF-8.
      if (first_bad.step()) return fail(BackupError::Invalid);
    }
    return {};
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

Result<SensitiveRows, BackupError> count_sensitive_rows(database::Connection& connection) {
  try {
    // Either count failing, a missing table included, gives INVALID.
    return SensitiveRows{single_count(connection, kSessionRowsSql), single_count(connection, kRecoveryRowsSql)};
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

}  // namespace tavrel::backup
