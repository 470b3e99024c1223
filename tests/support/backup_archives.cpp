/*
 * Builds backup archives for tests in two ways. build_zip writes ZIP bytes by hand from
 * RawZipMember records. sound_content, manifest_json_for and archive_members supply its usual
 * input: a database made by database_bytes from the migrations and sound_dataset_sql, the three
 * managed files, and a manifest whose sizes and SHA-256 digests match them. prepare_test_backup
 * and write_test_backup instead run a live database through the engine's own snapshot, sanitise,
 * collect and hash steps, stopping at the first BackupError. read_bytes, write_bytes and
 * tree_listing let tests compare folders and files before and after.
 */
#include "support/backup_archives.hpp"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "backup/archive_format.hpp"
#include "backup/archive_writer.hpp"
#include "backup/database_checks.hpp"
#include "backup/file_hashing.hpp"
#include "platform/sha256.hpp"
#include "backup/managed_files.hpp"
#include "backup/snapshot.hpp"
#include "database/migrations.hpp"
#include "platform/random.hpp"

namespace tavrel::test_support {

namespace {

// Little-endian, low byte first: 0x1234 is written as 0x34 then 0x12. Bits above the width are
// dropped, so put16 of 0x10005 writes 0x0005.
void put16(std::string& out, std::uint64_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void put32(std::string& out, std::uint64_t value) {
  put16(out, value & 0xFFFF);
  put16(out, (value >> 16) & 0xFFFF);
}
void put64(std::string& out, std::uint64_t value) {
  put32(out, value & 0xFFFFFFFFu);
  put32(out, value >> 32);
}

std::string deflate_raw(std::string_view data) {
  z_stream stream{};
  // windowBits -15 produces a raw deflate stream with no zlib header or trailer, the form ZIP
  // method 8 stores.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The buffer is sized by deflateBound, so one Z_FINISH call completes the stream; total_out then
  // trims it to the real length.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// sound_dataset_sql fills @SHA@ and @SIZE@ from kExportBytes, so the export row matches the file
// archived at kExportPath; logo_path and photo_path equal kLogoPath and kPhotoPath.
constexpr const char* kSoundDatasetTemplate =
    "INSERT INTO users(id, full_name, username, password_hash) VALUES ('u1', 'Owner', 'owner', 'x');"
    "INSERT INTO companies(id, name, logo_path) VALUES ('c1', 'Société Atlas', 'assets/logo.png');"
    "INSERT INTO employees(id, matricule, first_name, last_name, photo_path) "
    "VALUES ('e1', 'EMP-00001', 'Amina', 'Idrissi', 'assets/photos/a.png');"
    "INSERT INTO report_exports(id, actor_id, report_code, filename, format, checksum, row_count, byte_count) "
    "VALUES ('x1', 'u1', 'employees', 'r1.csv', 'csv', '@SHA@', 1, @SIZE@);";

const std::string kLogoBytes = std::string("\x89PNG logo", 9);
const std::string kPhotoBytes = std::string("\x89PNG photo of Amina", 19);
const std::string kExportBytes = "matricule;nom\nEMP-00001;Idrissi\n";

}  // namespace

std::string build_zip(const std::vector<RawZipMember>& members, const ZipLayout& layout) {
  std::string out;
  std::string central;
  std::vector<std::uint64_t> local_offsets;
  for (const RawZipMember& member : members) {
    // The CRC-32 is always taken over the uncompressed bytes, even for deflated members.
    const std::uint32_t crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(member.data.data()), static_cast<uInt>(member.data.size())));
    const std::string stored = member.deflate ? deflate_raw(member.data) : member.data;
    std::uint16_t flags = member.encrypted_flag ? 0x0001 : 0;
    // General purpose bit 0 marks encryption and bit 11 (0x0800) marks UTF-8 names; bit 11 is set
    // as soon as any name byte has its high bit.
    if (std::any_of(member.name.begin(), member.name.end(), [](char c) { return (c & 0x80) != 0; })) {
      flags |= 0x0800;
    }
    const std::uint16_t method = member.deflate ? 8 : 0;
    std::uint64_t offset = out.size();
    // Points this central record at an earlier member's local header and writes none of its own;
    // local_offsets holds only earlier members, so any other index throws from at().
    if (member.shares_local_header_of) {
      offset = local_offsets.at(*member.shares_local_header_of);
    } else {
      put32(out, 0x04034b50);
      // Version 45 is the ZIP64 level. Both 32-bit sizes are 0xFFFFFFFF, which sends readers to
      // the ZIP64 extra field (id 1, 16 data bytes, uncompressed then compressed size); its length
      // 20 is the 4-byte extra header plus those 16 bytes.
      put16(out, 45);
      put16(out, flags);
      put16(out, method);
      put16(out, 0);
      put16(out, 0x0021);
      put32(out, crc);
      put32(out, 0xFFFFFFFFu);
      put32(out, 0xFFFFFFFFu);
      put16(out, member.name.size());
      put16(out, 20);
      out += member.name;
      put16(out, 1);
      put16(out, 16);
      put64(out, member.data.size());
      put64(out, stored.size());
      out += stored;
    }
    local_offsets.push_back(offset);
    put32(central, 0x02014b50);
    // Host in the high byte and version 45 in the low byte: host 3 gives 0x032D.
    put16(central, (static_cast<std::uint16_t>(member.host) << 8) | 45);
    put16(central, 45);
    put16(central, flags);
    put16(central, method);
    put16(central, 0);
    put16(central, 0x0021);
    put32(central, crc);
    // The central record keeps the real sizes in 32-bit fields and has no extra field; the zeros
    // that follow are the extra, comment, start-disk and internal-attribute fields.
    put32(central, stored.size());
    put32(central, member.data.size());
    put16(central, member.name.size());
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, member.external_attributes);
    put32(central, offset);
    central += member.name;
  }
  const std::uint64_t directory_offset = out.size();
  out += central;
  // ZIP64 end record, whose size 44 counts the bytes after the size field, followed by the locator
  // that holds the record's offset and a total of one disk.
  if (layout.zip64_end) {
    const std::uint64_t record = out.size();
    put32(out, 0x06064b50);
    put64(out, 44);
    put16(out, (3 << 8) | 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, members.size());
    put64(out, members.size());
    put64(out, central.size());
    put64(out, directory_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // Member counts are capped at 0xFFFF, so 70000 members are written as 0xFFFF here.
  put16(out, std::min<std::size_t>(members.size(), 0xFFFF));
  put16(out, std::min<std::size_t>(members.size(), 0xFFFF));
  put32(out, central.size());
  put32(out, directory_offset);
  put16(out, layout.comment.size());
  out += layout.comment;
  return out;
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Reads the whole file in binary, so bytes are returned unchanged.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  // Parent folders are created first; trunc replaces any earlier content, and the stream state is
  // checked after the write.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string sha256_hex(std::string_view bytes) { return platform::sha256_hex(bytes); }

std::vector<std::string> tree_listing(const std::filesystem::path& root) {
  std::vector<std::string> listing;
  // A missing root yields an empty listing rather than an error.
  if (!std::filesystem::exists(root)) return listing;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(item.path(), root).string();
    // The symlink test comes first, so a link is listed with "@" and its target is never read.
    if (item.is_symlink()) {
      listing.push_back(relative + "@");
    } else if (item.is_directory()) {
      listing.push_back(relative + "/");
    } else {
      const std::string bytes = read_bytes(item.path());
      // For example, the export file would appear as "reports/r1.csv:32:<digest>", since
      // kExportBytes is 32 bytes.
      listing.push_back(relative + ":" + std::to_string(bytes.size()) + ":" + sha256_hex(bytes));
    }
  }
  // Sorted because the order of recursive_directory_iterator is unspecified.
  std::sort(listing.begin(), listing.end());
  return listing;
}

std::string sound_dataset_sql() {
  std::string sql = kSoundDatasetTemplate;
  // 5 and 6 are the lengths of "@SHA@" and "@SIZE@"; @SIZE@ becomes "32" for the export bytes.
  sql.replace(sql.find("@SHA@"), 5, sha256_hex(kExportBytes));
  sql.replace(sql.find("@SIZE@"), 6, std::to_string(kExportBytes.size()));
  return sql;
}

std::string database_bytes(const std::filesystem::path& folder, std::string_view limit, std::string_view sql) {
  std::filesystem::create_directories(folder);
  // A uuid file name keeps concurrent builds in the same folder apart.
  const std::filesystem::path file = folder / (platform::new_uuid_v4() + ".db");
  {
    database::Connection connection = database::Connection::open(file.string(), backup::kConnectionFlags);
    // A fixture, not a dataset to keep: no flush per migration.
    connection.exec("PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY;");
    if (!database::run_migrations(connection, limit)) throw std::runtime_error("migrations failed");
    connection.exec(sql);
    // Switching to DELETE before the scope closes the connection leaves a single file on disk,
    // which is then read and removed.
    connection.exec("PRAGMA journal_mode=DELETE;");
  }
  std::string bytes = read_bytes(file);
  std::filesystem::remove(file);
  return bytes;
}

ArchiveContent sound_content(const std::filesystem::path& folder, std::string_view extra_sql, std::string_view limit) {
  ArchiveContent content;
  // The extra SQL runs after the dataset in the same script, so it can change or delete the
  // dataset's rows.
  content.database = database_bytes(folder, limit, sound_dataset_sql() + std::string(extra_sql));
  // In bytewise order of their paths, as the engine lists them.
  content.files = {{std::string(kLogoPath), kLogoBytes},
                   {std::string(kPhotoPath), kPhotoBytes},
                   {std::string(kExportPath), kExportBytes}};
  for (const database::Migration& migration : database::builtin_migrations()) {
    // Uses the same `limit` as database_bytes, so the manifest lists exactly the migrations
    // applied to the archived database.
    if (database::sorts_after(migration.name, limit)) continue;
    content.versions.emplace_back(migration.name);
  }
  return content;
}

Json manifest_json_for(const ArchiveContent& content) {
  backup::Manifest manifest;
  manifest.backup_version = backup::kBackupVersion;
  manifest.product_id = backup::kProductId;
  manifest.backup_id = platform::new_uuid_v4();
  manifest.created_at = "2026-03-14T09:26:53.589+00:00";
  manifest.app_version = backup::kAppVersion;
  manifest.schema_migrations = content.versions;
  manifest.company = "Société Atlas";
  manifest.backup_type = backup::kBackupType;
  manifest.platform = backup::kPlatform;
  manifest.database = {std::string(backup::kDatabaseMember), content.database.size(), sha256_hex(content.database)};
  std::uint64_t total = content.database.size();
  for (const auto& [path, bytes] : content.files) {
    manifest.files.push_back({path, bytes.size(), sha256_hex(bytes)});
    total += bytes.size();
  }
  // The database member counts as a file: three managed files give total_files 4, and total_bytes
  // is the database size plus theirs.
  manifest.total_files = manifest.files.size() + 1;
  manifest.total_bytes = total;
  return backup::manifest_to_json(manifest);
}

std::vector<RawZipMember> archive_members(const std::string& manifest_text, const ArchiveContent& content) {
  std::vector<RawZipMember> members;
  // Members keep RawZipMember defaults (stored, not encrypted, Unix host), in the order manifest,
  // database, files.
  members.push_back({std::string(backup::kManifestMember), manifest_text});
  members.push_back({std::string(backup::kDatabaseMember), content.database});
  for (const auto& [path, bytes] : content.files) members.push_back({path, bytes});
  return members;
}

std::filesystem::path PreparedBackup::snapshot() const { return staging.path() / "snapshot.db"; }

// The staging folder is made inside the data directory, and each step returns the first error it
// meets. A managed file's size and digest are compared only when collect_managed_files gave an
// expected record; a mismatch becomes MissingFile. SqliteError from any open or exec is mapped to
// Invalid.
Result<PreparedBackup, BackupError> prepare_test_backup(const database::Database& database) {
  auto staging = backup::create_staging_dir(database.data_dir);
  if (!staging) return fail(staging.error());
  PreparedBackup prepared{{}, std::move(staging).value()};
  const std::filesystem::path snapshot = prepared.snapshot();
  try {
    database::Connection live = database::Connection::open(database.db_path.string(), backup::kConnectionFlags);
    live.exec("PRAGMA foreign_keys=ON;");
    if (auto copied = backup::snapshot_database(live, snapshot); !copied) return fail(copied.error());
    database::Connection copy = database::Connection::open(snapshot.string(), backup::kConnectionFlags);
    if (auto clean = backup::sanitize_snapshot(copy, database.data_dir); !clean) return fail(clean.error());
    auto set = backup::collect_managed_files(copy);
    if (!set) return fail(set.error());
    backup::Manifest& manifest = prepared.manifest;
    std::uint64_t total = 0;
    for (const auto& [path, expected] : *set) {
      auto file = backup::resolve_managed_file(database.data_dir, path);
      if (!file) return fail(file.error());
      auto entry = backup::hash_file_limited(file->native(), path, backup::kMaxManagedFileBytes);
      if (!entry) return fail(entry.error());
      if (expected && (expected->size != entry->size || expected->sha256 != entry->sha256)) {
        return fail(BackupError::MissingFile);
      }
      total += entry->size;
      manifest.files.push_back(std::move(entry).value());
    }
    auto database_entry =
        backup::hash_file_limited(snapshot.native(), backup::kDatabaseMember, backup::kMaxDatabaseBytes);
    if (!database_entry) return fail(database_entry.error());
    total += database_entry->size;
    auto versions = backup::read_schema_versions(copy);
    if (!versions) return fail(versions.error());
    manifest.backup_version = backup::kBackupVersion;
    manifest.product_id = backup::kProductId;
    manifest.backup_id = platform::new_uuid_v4();
    manifest.created_at = "2026-03-14T09:26:53+00:00";
    manifest.app_version = backup::kAppVersion;
    manifest.schema_migrations = std::move(versions).value();
    manifest.backup_type = backup::kBackupType;
    manifest.platform = backup::kPlatform;
    manifest.database = std::move(database_entry).value();
    manifest.total_files = manifest.files.size() + 1;
    manifest.total_bytes = total;
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
  return prepared;
}

Result<backup::Manifest, BackupError> write_test_backup(const database::Database& database,
                                                        const std::filesystem::path& target) {
  auto prepared = prepare_test_backup(database);
  if (!prepared) return fail(prepared.error());
  // The partial archive is placed beside `target` and named from the backup id; `prepared` keeps
  // the staging folder, and so the snapshot, alive until write_backup_archive returns.
  const std::filesystem::path partial =
      backup::partial_archive_path(target.parent_path(), prepared->manifest.backup_id);
  return backup::write_backup_archive(prepared->manifest, partial, prepared->snapshot(), database.data_dir, target);
}

}  // namespace tavrel::test_support
