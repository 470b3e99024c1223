#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace tavrel::backup {

// The journal a restore keeps in the data directory while it replaces the dataset.
inline constexpr const char* kRestoreJournalName = "restore-operation.json";

// Completes or rolls back a restore that the end of an earlier run interrupted. Runs at start-up,
// after the instance lock is taken and before the database file is first opened. Succeeds at once,
// touching nothing, when there is no journal. Fails with a backup error code ("STORAGE" when the
// journal cannot be looked at or read).
Status recover_interrupted_restore(const std::filesystem::path& data_dir);

}  // namespace tavrel::backup
