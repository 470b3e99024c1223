#pragma once

// Turns a filled manifest into a finished backup archive: written beside the target under a
// partial name, every file copied into its member and checked against the manifest, the whole file
// flushed and verified, and only then moved to the target name, never replacing anything.

#include <filesystem>
#include <string>

#include "backup/manifest.hpp"
#include "core/errors.hpp"
#include "core/result.hpp"

namespace tavrel::backup {

// ".tavrel-" + backup id + ".partial" in `folder`.
std::filesystem::path partial_archive_path(const std::filesystem::path& folder, const std::string& backup_id);

// Writes the archive `manifest` describes into `partial_path` (created only when absent), taking
// the database member from `snapshot_path` and every managed file from under `data_dir`; flushes
// it, verifies it with verify_backup_archive against `data_dir` and moves it to `target_path`.
// Codes: STORAGE (partial file present or not creatable, a source not openable, I/O, target present
// or move failed), INVALID (a path breaking the rule or leading through a link or a non-folder, a
// source whose size or digest differs from its entry), MISSING_FILE (a missing component), LIMIT (a
// source grown past its entry), or the verification's code. On failure a partial file this call
// created is removed; one that was there before is left untouched.
Result<Manifest, BackupError> write_backup_archive(const Manifest& manifest,
                                                   const std::filesystem::path& partial_path,
                                                   const std::filesystem::path& snapshot_path,
                                                   const std::filesystem::path& data_dir,
                                                   const std::filesystem::path& target_path);

}  // namespace tavrel::backup
