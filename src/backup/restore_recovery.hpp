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

// The start-up form: recover_restore, then the removal of what killed runs left behind: the run
// folders and ".partial" files of "backup-staging", and the prepared copies of "backup-recovery"
// that no journal names. A failure is the code's display text.
Status recover_interrupted_restore(const std::filesystem::path& data_dir);

// Removes from "backup-staging" of `data_dir` every folder named by a UUID and every regular file
// whose name ends in ".partial"; links are never followed or removed, nothing outside is touched.
void remove_stale_staging(const std::filesystem::path& data_dir);

// Removes, from every operation folder of "backup-recovery" in `data_dir` (folders named by a
// UUID), the prepared copy of a restore that was stopped before its journal was written: "new" and
// "prepared.json". Only while no journal is present (the recovery has settled every restore);
// "old", "safety" and the commit marker stay. Links are never followed or removed, nothing outside
// is touched, and a failure leaves the entry as it is.
void remove_unjournaled_preparations(const std::filesystem::path& data_dir);

}  // namespace tavrel::backup
