#pragma once

// The managed files of a dataset: the files under the data directory that its records name
// (employee photos and documents, the company logo, saved report exports), and how one archive path
// of them is found on disk.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::backup {

// What a report export's record says of its file.
struct ExpectedFile {
  std::uint64_t size = 0;
  std::string sha256;
};

// Archive path → what its record expects (report exports only), ordered bytewise.
using ManagedFileSet = std::map<std::string, std::optional<ExpectedFile>>;

// Reads the managed file set of the database on `connection`: photos, documents and the logo
// (stored paths with "/" for "\", under "assets/"; rows sharing a path count once; an empty path
// is MISSING_FILE), then report exports as "reports/" + file name with their recorded size and
// checksum (a path already taken is INVALID). More than 100,000 paths is LIMIT; a path breaking the
// path rule, a database error or a byte count that is not an integer of at least 0 is INVALID.
Result<ManagedFileSet, BackupError> collect_managed_files(database::Connection& connection);

// The file that `archive_path` names under `data_dir`, walked one component at a time without
// following links: a missing component is MISSING_FILE; a link, a mount point, a middle component
// that is not a folder or a last one that is a folder is INVALID, as is a path breaking the rule.
Result<std::filesystem::path, BackupError> resolve_managed_file(const std::filesystem::path& data_dir,
                                                                std::string_view archive_path);

}  // namespace tavrel::backup
