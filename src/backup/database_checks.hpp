#pragma once

// Checks of a database that backup and restore share: soundness, the recorded migration versions,
// the exact schema compared with the one the migrations produce, and the rows no backup may carry.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::backup {

// The flags of every connection the backup code opens on a file: read-write, create, URI names,
// no internal mutex.
inline constexpr int kConnectionFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                                        SQLITE_OPEN_NOMUTEX;

// "PRAGMA integrity_check" answers exactly "ok" and "PRAGMA foreign_key_check" no row; anything
// else, a failing statement included, is INVALID.
Result<void, BackupError> check_database_integrity(database::Connection& connection);

// The versions of "SELECT version FROM schema_migrations ORDER BY version", or INVALID.
Result<std::vector<std::string>, BackupError> read_schema_versions(database::Connection& connection);

// This build's migration versions in order, read from a new in-memory database with every
// migration applied, or INVALID.
Result<std::vector<std::string>, BackupError> known_schema_versions();

// One schema object as sqlite_master lists it.
struct SchemaObject {
  std::string type;
  std::string name;
  std::string sql;
  bool operator==(const SchemaObject&) const = default;
};

// The schema objects (internal and automatic ones left out) ordered by type and name. LIMIT when
// sqlite_master holds more than 512 rows; INVALID when a statement fails.
Result<std::vector<SchemaObject>, BackupError> schema_fingerprint(database::Connection& connection);

// Success when the schema on `connection` equals, byte for byte, that of a new in-memory database
// migrated up to and including `version`; INCOMPATIBLE when it differs; LIMIT or INVALID as the
// fingerprints and the migration give.
Result<void, BackupError> check_schema_fingerprint(database::Connection& connection, std::string_view version);

// Success when every TEXT value of every table is well-formed UTF-8 (one scan of each table);
// INVALID when one is not, or a statement fails.
Result<void, BackupError> check_text_is_utf8(database::Connection& connection);

// The rows of sessions, and those of the four account-recovery tables together, or INVALID.
struct SensitiveRows {
  std::int64_t sessions = 0;
  std::int64_t recovery = 0;
};
Result<SensitiveRows, BackupError> count_sensitive_rows(database::Connection& connection);

}  // namespace tavrel::backup
