#pragma once

// Whether a file is a sound backup archive this build can restore, checked end to end: the ZIP
// structure before any reader sees it, the manifest, the schema versions, every member extracted
// into a new staging folder with its size and SHA-256, then the extracted database (soundness,
// exact schema, every text UTF-8, upgrade to this build's schema, no sessions or recovery data, and
// the managed files it names equal to the archive's). The archive file is only read; nothing
// outside the run's own staging folder changes.

#include <filesystem>

#include "backup/manifest.hpp"
#include "backup/staging.hpp"
#include "core/errors.hpp"
#include "core/result.hpp"

namespace tavrel::backup {

// A verified archive: its manifest and the staging folder holding "database/tavrel-orvanta.db"
// (brought to this build's schema, journal mode "DELETE") and every managed file under its member
// path. Releasing it removes the folder.
struct StagedArchive {
  Manifest manifest;
  StagingDir staging;
};

// Whether the staged database's texts are checked. The archive writer checks the archive it has
// just written with `AsStored`: a database holding text that is not UTF-8 (changed by hand) can
// still be backed up, a backup being the way out; inspection and restore refuse such an archive.
enum class ArchiveTexts { MustBeUtf8, AsStored };

// Verifies the archive at `archive_path`, staging it under "backup-staging" of `data_dir`. The
// first failure ends it with its BackupError code and removes the staging folder.
Result<StagedArchive, BackupError> verify_backup_archive(const std::filesystem::path& data_dir,
                                                         const std::filesystem::path& archive_path,
                                                         ArchiveTexts texts = ArchiveTexts::MustBeUtf8);

}  // namespace tavrel::backup
