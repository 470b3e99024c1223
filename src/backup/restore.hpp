#pragma once

// The restore of an inspected archive: verified again, staged beside the live data with a safety
// copy of the live data, journaled, swapped in by renames, committed by a marker, and settled by
// the recovery, which finishes it or puts the previous data back.

#include <cstdint>
#include <filesystem>
#include <string>

#include "backup/archive_verification.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "database/sqlite.hpp"
#include "invoke/states.hpp"

namespace tavrel::backup {

// The safety copy's budget for "assets" and "reports" together.
inline constexpr std::uint64_t kSafetyCopyBudget = 17'179'869'184;
inline constexpr int kLiveBusyTimeoutMs = 2'000;

struct RestoreResult {
  std::string operation_id;
};
void to_json(Json& json, const RestoreResult& result);

// The background work of restore_backup with the claimed inspection.
Result<RestoreResult, BackupError> run_restore(const database::Database& database,
                                               const invoke::PendingRestore& inspection, const std::string& user_id,
                                               const std::string& session_id);

// Creates the operation folder and drives the preparation, the swap and the recovery.
Result<RestoreResult, BackupError> stage_restore(const std::filesystem::path& data_dir, StagedArchive& staged,
                                                 const std::string& user_id);

// Copies the folder `source` into the new folder `target`, file by file in 64 KiB blocks, within
// `budget` bytes (decreased by what is copied). INVALID for a link, a mount point or a name
// breaking the archive path rule; LIMIT past the budget or a file above 512 MiB; STORAGE on I/O.
Result<void, BackupError> copy_tree_limited(const std::filesystem::path& source, const std::filesystem::path& target,
                                            std::uint64_t& budget);

// Whether a user of that id exists, or INVALID.
Result<bool, BackupError> user_exists(database::Connection& connection, const std::string& user_id);

}  // namespace tavrel::backup
