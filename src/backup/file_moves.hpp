#pragma once

#include <filesystem>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace tavrel::backup {

// Renames `from` to `to` without ever replacing an existing `to`, then syncs both folders so the
// move is on disk when this returns. Any failure is STORAGE; when the rename happened but the sync
// failed, the entry is moved back, so a failure leaves `from` in place as far as the disk allows.
Result<void, BackupError> move_file_write_through(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tavrel::backup
