#pragma once

// The copy of a live database that goes into a backup: a page-by-page online copy into a file of
// its own, checked, then cleaned of sessions and account-recovery data, with every stored path of a
// managed file made relative to the data directory, and compacted so that nothing deleted survives
// in free pages.

#include <filesystem>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::backup {

// Copies the main database of `source` into a new file at `destination` (created 0600, never over
// an existing entry: STORAGE) with SQLite's online backup (256 pages a step, 5 ms apart), switches
// the copy to rollback-journal mode "DELETE" and runs check_database_integrity on it (its code).
// Any database error is INVALID.
Result<void, BackupError> snapshot_database(database::Connection& source, const std::filesystem::path& destination);

// Cleans the snapshot open on `snapshot` in place: empties the four account-recovery tables and
// sessions with secure deletion, rewrites the logo, photo and document paths relative to `data_dir`
// (used as given, not resolved) with "/" separators, checks each against the managed path rule,
// commits, then runs "VACUUM" and switches to journal mode "DELETE". A path outside the data
// directory, one breaking the rule and every database error are INVALID; a failure before the
// commit leaves none of the changes.
Result<void, BackupError> sanitize_snapshot(database::Connection& snapshot, const std::filesystem::path& data_dir);

}  // namespace tavrel::backup
