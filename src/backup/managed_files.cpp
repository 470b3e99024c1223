/*
 * Collects the files that database records point to by folding the rows of fixed queries into one
 * ordered map, with stored paths first and report exports last. It also resolves one archive path
 * to a file under the data directory by checking each component on disk without following links.
 */
#include "backup/managed_files.hpp"

#include <algorithm>
#include <array>

#include "backup/archive_format.hpp"
#include "files/file_entries.hpp"

namespace tavrel::backup {

namespace {

constexpr std::array<const char*, 3> kStoredPathQueries{
    "SELECT photo_path FROM employees WHERE photo_path IS NOT NULL",
    "SELECT file_path FROM employee_documents WHERE file_path IS NOT NULL",
    "SELECT logo_path FROM companies WHERE logo_path IS NOT NULL",
};
constexpr const char* kReportExportsQuery = "SELECT filename,byte_count,checksum FROM report_exports";

std::string with_forward_slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

Result<void, BackupError> add_stored_paths(database::Connection& connection, const char* sql, ManagedFileSet& set) {
  database::Statement statement = connection.prepare_uncached(sql);
  // None of the queries take parameters, so a parameter count other than zero is refused as
  // INVALID.
  if (sqlite3_bind_parameter_count(statement.handle()) != 0) return fail(BackupError::Invalid);
  while (statement.step()) {
    std::string path = statement.get_text(0);
    if (path.empty()) return fail(BackupError::MissingFile);
    // Backslashes become slashes before the checks, so "assets\a.png" is tested and stored as
    // "assets/a.png".
    path = with_forward_slashes(std::move(path));
    if (auto valid = validate_archive_path(path); !valid) return valid;
    if (!path.starts_with(kAssetsPrefix)) return fail(BackupError::Invalid);
    // emplace leaves an existing key untouched, so several rows naming one path add a single
    // entry, and that entry has no expected file.
    set.emplace(std::move(path), std::nullopt);
    if (set.size() > kMaxManagedFiles) return fail(BackupError::Limit);
  }
  return {};
}

Result<void, BackupError> add_report_exports(database::Connection& connection, ManagedFileSet& set) {
  database::Statement statement = connection.prepare_uncached(kReportExportsQuery);
  if (sqlite3_bind_parameter_count(statement.handle()) != 0) return fail(BackupError::Invalid);
  while (statement.step()) {
    // A byte count stored as REAL or TEXT is refused here, before its value is read.
    if (sqlite3_column_type(statement.handle(), 1) != SQLITE_INTEGER) return fail(BackupError::Invalid);
    const std::int64_t count = statement.get_int64(1);
    if (count < 0) return fail(BackupError::Invalid);
    std::string path = std::string(kReportsPrefix) + statement.get_text(0);
    if (auto valid = validate_managed_path(path); !valid) return valid;
    // Unlike a stored path, a report path that is already in the map makes the insert fail, which
    // gives INVALID.
    const auto [_, added] =
        set.emplace(std::move(path), ExpectedFile{static_cast<std::uint64_t>(count), statement.get_text(2)});
    if (!added) return fail(BackupError::Invalid);
    // The size is checked after every insert, so collection stops at the first path past
    // kMaxManagedFiles.
    if (set.size() > kMaxManagedFiles) return fail(BackupError::Limit);
  }
  return {};
}

}  // namespace

Result<ManagedFileSet, BackupError> collect_managed_files(database::Connection& connection) {
  try {
    ManagedFileSet set;
    for (const char* sql : kStoredPathQueries) {
      if (auto added = add_stored_paths(connection, sql, set); !added) return fail(added.error());
    }
    if (auto added = add_report_exports(connection, set); !added) return fail(added.error());
    if (set.size() > kMaxManagedFiles) return fail(BackupError::Limit);
    return set;
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

Result<std::filesystem::path, BackupError> resolve_managed_file(const std::filesystem::path& data_dir,
                                                                std::string_view archive_path) {
  if (auto valid = validate_managed_path(archive_path); !valid) return fail(valid.error());
  auto root = files::entry_info(data_dir.native());
  if (!root || root->kind != files::EntryKind::Directory) return fail(BackupError::Storage);

  std::filesystem::path current = data_dir;
  dev_t device = root->device;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = archive_path.find('/', start);
    const bool last = slash == std::string_view::npos;
    // Appends one component: the text up to the next slash, or the rest when no slash remains. For
    // "assets/x/a.png" the walk visits "assets", then "x", then "a.png".
    current /= std::string(archive_path.substr(start, last ? slash : slash - start));
    auto info = files::entry_info_no_follow(current.native());
    if (!info) return fail(BackupError::Storage);
    switch (info->kind) {
      case files::EntryKind::Missing:
        return fail(BackupError::MissingFile);
      case files::EntryKind::SymbolicLink:
        return fail(BackupError::Invalid);
      case files::EntryKind::Directory:
        // A folder on a different device than the data directory is a mount point and is refused,
        // as is a folder at the end of the path.
        if (last || info->device != device) return fail(BackupError::Invalid);
        break;
      case files::EntryKind::RegularFile:
      case files::EntryKind::Other:
        if (!last) return fail(BackupError::Invalid);
        break;
    }
    if (last) return current;
    start = slash + 1;
  }
}

}  // namespace tavrel::backup
