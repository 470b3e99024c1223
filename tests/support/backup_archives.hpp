#pragma once

// Fixtures of the backup archive tests: a raw ZIP builder that can also write what the engine never
// writes (deflated, encrypted or directory members, comments, shared headers), small archived
// databases, and the road of a backup through the engine (snapshot, sanitise, collect, hash, write).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/manifest.hpp"
#include "backup/staging.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::test_support {

// ---- raw ZIP --------------------------------------------------------------------------------------

struct RawZipMember {
  std::string name = {};
  std::string data = {};  // uncompressed bytes
  bool deflate = false;
  bool encrypted_flag = false;
  std::uint8_t host = 3;  // Unix
  std::uint32_t external_attributes = 0100644u << 16;
  // Another member whose local header this central record points at (no header of its own).
  std::optional<std::size_t> shares_local_header_of = std::nullopt;
};

struct ZipLayout {
  std::string comment = {};
  bool zip64_end = false;
};

// The members in the engine's form (stored, ZIP64 local extra, fixed date) unless a member asks
// otherwise; end records as `layout` says.
std::string build_zip(const std::vector<RawZipMember>& members, const ZipLayout& layout = {});

// ---- files and digests ----------------------------------------------------------------------------

std::string read_bytes(const std::filesystem::path& path);

// The unsigned little-endian number of `width` bytes at `at`.
inline std::uint64_t little_endian(const std::string& bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
std::string sha256_hex(std::string_view bytes);

// Every regular file under `root` as "relative path:size:sha256", sorted; folders as "relative/".
std::vector<std::string> tree_listing(const std::filesystem::path& root);

// ---- archived content -----------------------------------------------------------------------------

// A sound dataset of one of each managed file: the company logo, one employee photo and one report
// export (with its recorded size and checksum), with a user owning the export.
struct ArchiveContent {
  std::string database;                                     // bytes of the database member
  std::vector<std::pair<std::string, std::string>> files;   // archive path → bytes, in manifest order
  std::vector<std::string> versions;                        // schema_migrations of the manifest
};

inline constexpr std::string_view kLogoPath = "assets/logo.png";
inline constexpr std::string_view kPhotoPath = "assets/photos/a.png";
inline constexpr std::string_view kExportPath = "reports/r1.csv";

// The SQL that records the three managed files of ArchiveContent (the export's checksum included).
std::string sound_dataset_sql();

// The bytes of a database file at the schema of the migrations up to `limit`, after `sql`, in
// journal mode "DELETE". Built in `folder`.
std::string database_bytes(const std::filesystem::path& folder, std::string_view limit, std::string_view sql);

// The sound content with the database built from `extra_sql` after the dataset (folder as above).
ArchiveContent sound_content(const std::filesystem::path& folder, std::string_view extra_sql = {},
                             std::string_view limit = "999");

// The manifest of `content` as JSON (new backup id, fixed creation time).
Json manifest_json_for(const ArchiveContent& content);
// The members "manifest.json" (the given text), the database and the files.
std::vector<RawZipMember> archive_members(const std::string& manifest_text, const ArchiveContent& content);

// ---- the road of a backup through the engine ------------------------------------------------------

// Snapshot of the live database of `database` in a staging folder, sanitised, its managed files
// collected, resolved and hashed (report exports checked against their records), the manifest
// filled, and the archive written to `target` by write_backup_archive.
Result<backup::Manifest, BackupError> write_test_backup(const database::Database& database,
                                                        const std::filesystem::path& target);

// The engine's road up to the filled manifest; the sanitised snapshot lives in `staging`.
struct PreparedBackup {
  backup::Manifest manifest;
  backup::StagingDir staging;
  std::filesystem::path snapshot() const;
};
Result<PreparedBackup, BackupError> prepare_test_backup(const database::Database& database);

}  // namespace tavrel::test_support
