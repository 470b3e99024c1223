#pragma once

// A full backup into an archive file the user names: the maintenance bracket, the target checks,
// the snapshot with its managed files, the archive written under a partial name and verified, and
// the two success rows in one transaction.

#include <filesystem>
#include <optional>
#include <string>

#include "backup/manifest.hpp"
#include "core/errors.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "database/sqlite.hpp"
#include "invoke/shell_services.hpp"
#include "invoke/states.hpp"

namespace tavrel::backup {

inline constexpr const char* kBackupFilterName = "Tavrel backup";
inline constexpr const char* kBackupFilterExtension = "tavrel-backup";

// "Tavrel-%Y%m%d-%H%M%S.tavrel-backup" of the current UTC time.
std::string proposed_backup_name();

// The current UTC time as RFC 3339 with "+00:00" and as many fraction digits as needed (0, 3, 6, 9).
std::string utc_timestamp_now();

// The first company's name, or "" when there is none or it cannot be read.
std::string read_company_name(database::Connection& connection);

// The main phase of a backup into `target`; the manifest or the code of the first failure.
Result<Manifest, BackupError> create_backup_archive(const database::Database& database, const std::string& session_id,
                                                    const std::string& user_id, const std::filesystem::path& target);

// The work of create_backup after the session copy: the permission check on a counted connection
// (closed again before the dialog), the save dialog (null when cancelled), then the main phase.
Result<std::optional<Manifest>, BackupError> create_backup(const database::Database& database,
                                                           invoke::ShellServices& shell, const std::string& session_id,
                                                           const std::string& user_id);

// A dialog answer as a file-system path: STORAGE for an empty text, one holding a NUL or a URI.
Result<std::filesystem::path, BackupError> dialog_path(const std::string& answer);

}  // namespace tavrel::backup
