#pragma once

#include <filesystem>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace tavrel::backup {

// The journal a restore keeps in the data directory while it replaces the dataset.
inline constexpr const char* kRestoreJournalName = "restore-operation.json";

// What a successful recovery did: nothing (no journal), finished a committed restore (the restored
// data stays), or rolled an uncommitted one back (the previous data is back).
enum class RecoveryOutcome { NothingToRecover, Finished, RolledBack };

// Completes or rolls back a restore that was interrupted. Without a journal it succeeds at once,
// touching nothing. With one: a restore whose commit marker reads exactly "true" is finished
// (database checked, journal and "new" removed); any other is rolled back item by item from "old",
// the previous database checked and RESTORE_ROLLBACK_COMPLETED written into it, then finished. The
// first failure stops it with its code and leaves the journal for the next attempt.
Result<RecoveryOutcome, BackupError> recover_restore(const std::filesystem::path& data_dir);

// The start-up form: recover_restore, then the removal of the run folders and ".partial" files a
// killed backup or restore left in "backup-staging". A failure is the code's display text.
Status recover_interrupted_restore(const std::filesystem::path& data_dir);

// Removes from "backup-staging" of `data_dir` every folder named by a UUID and every regular file
// whose name ends in ".partial"; links are never followed or removed, nothing outside is touched.
void remove_stale_staging(const std::filesystem::path& data_dir);

}  // namespace tavrel::backup
