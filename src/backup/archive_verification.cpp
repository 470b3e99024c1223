/*
 * Runs each verification step in order against one open descriptor and stops at the first failure.
 * The raw end records are checked first. Then libzip is opened over an ArchiveSource that reads
 * through that same descriptor, and the manifest member is parsed and its identity, schema list
 * and entries checked. Every other member is streamed into the staging folder and hashed, and the
 * staged database is checked at the archived schema, then migrated and checked again. The
 * ArchiveSource must outlive the libzip handle that calls into it, and the map of listed entries
 * points into the manifest.
 */
#include "backup/archive_verification.hpp"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "access/recovery_artifacts.hpp"
#include "backup/archive_format.hpp"
#include "backup/archive_structure.hpp"
#include "backup/database_checks.hpp"
#include "backup/file_hashing.hpp"
#include "backup/managed_files.hpp"
#include "core/unicode_text.hpp"
#include "database/migrations.hpp"
#include "files/file_entries.hpp"
#include "platform/file_system.hpp"
#include "platform/sha256.hpp"

namespace tavrel::backup {

namespace {

constexpr std::uint32_t kUnixFileTypeBits = 0070000;
constexpr std::uint32_t kDosDirectoryAttribute = 0x10;
// Read-only opening for the archived-schema checks; the upgrade later opens with kConnectionFlags
// so it can write.
constexpr int kReadOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// ---- the ZIP reader over the archive's own descriptor --------------------------------------------

// libzip reads the archive through this source, so the file stays the one opened in step 1 and
// every read goes through the file layer (and its fault plan). A read failure is remembered, so
// that it is reported as STORAGE rather than as a broken archive.
struct ArchiveSource {
  ArchiveSource(int descriptor, std::uint64_t size) : fd(descriptor), length(size) { zip_error_init(&error); }
  // Copies are refused because libzip keeps a pointer to this object as its callback state.
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;
  ~ArchiveSource() { zip_error_fini(&error); }

  int fd;
  std::uint64_t length;
  // The callback's read cursor: OPEN resets it, READ advances it by the bytes read, and SEEK sets
  // it.
  std::uint64_t position = 0;
  bool read_failed = false;
  // Holds the last error the callback set, which libzip fetches with ZIP_SOURCE_ERROR.
  zip_error_t error;
};

zip_int64_t archive_source_callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<ArchiveSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source->position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Clamps, so a cursor at or past the end yields zero bytes left instead of wrapping: length
      // 100 and position 120 give left 0, so the read asks for nothing.
      const std::uint64_t left = source->length - std::min(source->position, source->length);
      const std::uint64_t want = std::min<std::uint64_t>(length, left);
      auto got = files::read_at(source->fd, source->position, static_cast<char*>(data), static_cast<std::size_t>(want));
      if (!got) {
        // The flag lets open_zip_reader and stream_member report STORAGE rather than INVALID for
        // this failure.
        source->read_failed = true;
        zip_error_set(&source->error, ZIP_ER_READ, got.error());
        return -1;
      }
      source->position += *got;
      return static_cast<zip_int64_t>(*got);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) {
        zip_error_set(&source->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      // Only the size is reported, and it is the length the caller passed in.
      stat->size = source->length;
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t position =
          zip_source_seek_compute_offset(source->position, source->length, data, length, &source->error);
      if (position < 0) return -1;
      source->position = static_cast<std::uint64_t>(position);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(source->position);
    case ZIP_SOURCE_SUPPORTS:
      // Advertising SEEK and TELL makes the source seekable, which libzip needs in order to read
      // an archive from its end.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct MemberCloser {
  void operator()(zip_file_t* member) const { zip_fclose(member); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveCloser>;
using MemberHandle = std::unique_ptr<zip_file_t, MemberCloser>;

Result<ArchiveHandle, BackupError> open_zip_reader(ArchiveSource& state) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(archive_source_callback, &state, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return fail(BackupError::Invalid);
  }
  // ZIP_CHECKCONS asks libzip for its own consistency checks on top of the raw ones already made.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    // After a failed open the source is still owned here and must be freed; after a successful
    // open the archive owns it and zip_discard releases it.
    zip_source_free(source);
    return fail(state.read_failed ? BackupError::Storage : BackupError::Invalid);
  }
  return ArchiveHandle(archive);
}

// Streams one member to `sink` in blocks, refusing more than `limit` bytes (LIMIT). A read failure
// of the reader, its CRC-32 check at the member's end included, is STORAGE.
template <typename Sink>
Result<std::uint64_t, BackupError> stream_member(zip_t* archive, const ArchiveSource& source, zip_uint64_t index,
                                                 std::uint64_t limit, Sink&& sink) {
  MemberHandle member(zip_fopen_index(archive, index, 0));
  // A failure to open the member is STORAGE only when the callback has recorded a read error.
  if (!member) return fail(source.read_failed ? BackupError::Storage : BackupError::Invalid);
  std::vector<char> block(kBlockBytes);
  std::uint64_t count = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(member.get(), block.data(), block.size());
    if (got < 0) return fail(BackupError::Storage);
    if (got == 0) break;
    count += static_cast<std::uint64_t>(got);
    // The count is checked before the block reaches the sink, so the sink never receives bytes
    // beyond `limit`.
    if (count > limit) return fail(BackupError::Limit);
    if (auto taken = sink(std::string_view(block.data(), static_cast<std::size_t>(got))); !taken) {
      return fail(taken.error());
    }
  }
  return count;
}

// ---- the steps -----------------------------------------------------------------------------------

Result<Manifest, BackupError> read_manifest_member(zip_t* archive, const ArchiveSource& source) {
  // The manifest is found by its raw stored name, with no encoding conversion.
  const zip_int64_t index = zip_name_locate(archive, std::string(kManifestMember).c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return fail(BackupError::Invalid);
  zip_stat_t stat;
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &stat) != 0 ||
      (stat.valid & ZIP_STAT_SIZE) == 0) {
    return fail(BackupError::Invalid);
  }
  // The declared size is rejected up front; the stream limit below still caps the bytes actually
  // decompressed if the declared size is false.
  if (stat.size > kMaxManifestBytes) return fail(BackupError::Limit);
  std::string text;
  auto read = stream_member(archive, source, static_cast<zip_uint64_t>(index), kMaxManifestBytes,
                            [&](std::string_view bytes) -> Result<void, BackupError> {
                              text.append(bytes);
                              return {};
                            });
  if (!read) return fail(read.error());
  return read_manifest(text);
}

Result<void, BackupError> check_identity(const Manifest& manifest) {
  // A wrong version, product or backup type is INCOMPATIBLE; a malformed id, timestamp or database
  // path is INVALID.
  if (manifest.backup_version != kBackupVersion || manifest.product_id != kProductId ||
      manifest.backup_type != kBackupType) {
    return fail(BackupError::Incompatible);
  }
  if (!access::is_accepted_uuid(manifest.backup_id) || !is_rfc3339_date_time(manifest.created_at) ||
      manifest.database.path != kDatabaseMember) {
    return fail(BackupError::Invalid);
  }
  return {};
}

Result<void, BackupError> check_versions_known(const std::vector<std::string>& archived,
                                               const std::vector<std::string>& known) {
  // The archived list must be a non-empty prefix of the known list, in the same order: with known
  // {a, b, c}, archived {a, b} passes, while {a, c}, {} and {a, b, c, d} fail. The size test comes
  // first, so std::equal never reads past the end of `known`.
  if (archived.empty() || archived.size() > known.size() ||
      !std::equal(archived.begin(), archived.end(), known.begin())) {
    return fail(BackupError::Incompatible);
  }
  return {};
}

// Steps over the entries: limits, digests, running total, unique paths; then the totals.
Result<std::unordered_map<std::string, const Entry*>, BackupError> check_entries(const Manifest& manifest,
                                                                                 std::uint64_t members) {
  std::unordered_map<std::string, const Entry*> by_path;
  std::unordered_set<std::string> folded;
  std::uint64_t total = 0;
  auto check = [&](const Entry& entry) -> Result<void, BackupError> {
    // The database entry is checked first and gets its own cap; every other entry must have a
    // valid managed path and uses the managed-file cap.
    std::uint64_t limit = kMaxDatabaseBytes;
    if (entry.path != kDatabaseMember) {
      if (auto valid = validate_managed_path(entry.path); !valid) return valid;
      limit = kMaxManagedFileBytes;
    }
    if (entry.size > limit) return fail(BackupError::Limit);
    if (!platform::is_sha256_text(entry.sha256)) return fail(BackupError::Invalid);
    // Guards the running total against wrapping before adding: with total at 2^64 − 10, an entry
    // of 11 bytes is LIMIT.
    if (entry.size > ~std::uint64_t{0} - total) return fail(BackupError::Limit);
    total += entry.size;
    if (!by_path.emplace(entry.path, &entry).second) return fail(BackupError::Invalid);
    // Paths that differ only in case, such as "a.txt" and "A.txt", are rejected as duplicates.
    if (!folded.insert(core::full_lowercase(entry.path)).second) return fail(BackupError::Invalid);
    return {};
  };
  if (auto checked = check(manifest.database); !checked) return fail(checked.error());
  for (const Entry& entry : manifest.files) {
    if (auto checked = check(entry); !checked) return fail(checked.error());
  }
  // The database counts as one entry, and the manifest as one more member: three managed files
  // give 4 entries, so total_files must be 4 and the archive must hold 5 members.
  const std::uint64_t entries = manifest.files.size() + 1;
  if (total > kMaxTotalBytes || total != manifest.total_bytes || entries != manifest.total_files ||
      members != entries + 1) {
    return fail(BackupError::Invalid);
  }
  // The pointers point into `manifest`, which must outlive the map and stay unchanged while the
  // map is used.
  return by_path;
}

// Whether the member records a file mode other than a regular file's.
Result<void, BackupError> check_member_kind(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat) {
  // Encrypted members are refused; the test applies only when libzip reports an encryption method.
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
    return fail(BackupError::Invalid);
  }
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
    return fail(BackupError::Invalid);
  }
  // The Unix mode is in the upper 16 bits, and the mask is the file-type field without its top
  // bit: a regular file (0100000) gives 0 under it, while a directory (0040000) or a symbolic link
  // (0120000) does not.
  if (system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixFileTypeBits) != 0) return fail(BackupError::Invalid);
  // In DOS attributes, bit 0x10 marks a directory.
  if (system == ZIP_OPSYS_DOS && (attributes & kDosDirectoryAttribute) != 0) return fail(BackupError::Invalid);
  return {};
}

bool ratio_exceeded(const zip_stat_t& stat) {
  // A compressed size of zero is treated as 1, so a member stored as nothing but claiming a size
  // above kMaxCompressionRatio bytes is still caught.
  const std::uint64_t compressed = stat.comp_size == 0 ? 1 : stat.comp_size;
  // When compressed × ratio would overflow, no 64-bit size can exceed it, so the member passes
  // this test.
  if (compressed > ~std::uint64_t{0} / kMaxCompressionRatio) return false;
  return stat.size > compressed * kMaxCompressionRatio;
}

Result<void, BackupError> extract_member(zip_t* archive, const ArchiveSource& source, zip_uint64_t index,
                                         const Entry& entry, const std::filesystem::path& staging) {
  // entry.path has passed validate_managed_path in check_entries, or equals kDatabaseMember, and
  // the member name has passed validate_archive_path, before being joined to the staging folder.
  const std::filesystem::path target = staging / entry.path;
  if (!files::make_directories(target.parent_path().native(), platform::kPrivateFolderMode)) {
    return fail(BackupError::Storage);
  }
  auto file = files::create_new_file(target.native(), platform::kPrivateFileMode);
  if (!file) return fail(BackupError::Storage);
  platform::Sha256 hash;
  // The stream is capped at the manifest's size, so a member longer than listed is LIMIT; a
  // shorter one is caught by the size comparison after the sync.
  auto copied =
      stream_member(archive, source, index, entry.size, [&](std::string_view bytes) -> Result<void, BackupError> {
        if (!platform::write_all(file->get(), bytes)) return fail(BackupError::Storage);
        hash.update(bytes);
        return {};
      });
  if (!copied) return fail(copied.error());
  if (!platform::sync_file(file->get())) return fail(BackupError::Storage);
  if (*copied != entry.size || hash.finish_hex() != entry.sha256) return fail(BackupError::Invalid);
  return {};
}

Result<void, BackupError> extract_members(zip_t* archive, const ArchiveSource& source,
                                          const std::unordered_map<std::string, const Entry*>& listed,
                                          const std::filesystem::path& staging) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::unordered_set<std::string> seen;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    // Both the uncompressed and the compressed size must be known, since the size comparison and
    // the ratio check use them.
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 || stat.name == nullptr ||
        (stat.valid & (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) != (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) {
      return fail(BackupError::Invalid);
    }
    const std::string name(stat.name);
    if (auto valid = validate_archive_path(name); !valid) return valid;
    // Duplicate raw names are refused here, because the archive's own directory can repeat a name
    // even though check_entries made the manifest's paths unique.
    if (!seen.insert(name).second) return fail(BackupError::Invalid);
    if (auto kind = check_member_kind(archive, index, stat); !kind) return kind;
    if (ratio_exceeded(stat)) return fail(BackupError::Invalid);
    // The manifest member was already read by read_manifest_member, so it is not extracted.
    if (name == kManifestMember) continue;
    const auto found = listed.find(name);
    // Every other member must be listed in the manifest with the same uncompressed size before any
    // of its bytes are written.
    if (found == listed.end() || stat.size != found->second->size) return fail(BackupError::Invalid);
    if (auto extracted = extract_member(archive, source, index, *found->second, staging); !extracted) {
      return extracted;
    }
  }
  return {};
}

Result<void, BackupError> check_archived_schema(const std::filesystem::path& database,
                                                const std::vector<std::string>& archived, ArchiveTexts texts) {
  try {
    database::Connection connection = database::Connection::open(database.string(), kReadOnlyFlags);
    // Turned off before any query, so SQL stored in the archived schema is not treated as trusted.
    connection.exec("PRAGMA trusted_schema=OFF;");
    if (auto sound = check_database_integrity(connection); !sound) return sound;
    auto versions = read_schema_versions(connection);
    if (!versions) return fail(versions.error());
    // The versions recorded in the database must equal the manifest's list exactly, not merely be
    // known.
    if (*versions != archived) return fail(BackupError::Incompatible);
    // `archived` is non-empty here, since check_versions_known rejected an empty list, so back()
    // is valid.
    if (auto same = check_schema_fingerprint(connection, archived.back()); !same) return same;
    if (texts == ArchiveTexts::MustBeUtf8) return check_text_is_utf8(connection);
    return {};
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

Result<void, BackupError> check_managed_files_agree(database::Connection& connection, const Manifest& manifest) {
  auto set = collect_managed_files(connection);
  if (!set) return fail(set.error());
  // Equal counts, plus every manifest path found in the database's set, with the manifest paths
  // already unique, make the two sets equal.
  if (set->size() != manifest.files.size()) return fail(BackupError::Invalid);
  for (const Entry& entry : manifest.files) {
    const auto found = set->find(entry.path);
    if (found == set->end()) return fail(BackupError::Invalid);
    // A database record without a size and digest is matched by path alone; one that has them must
    // agree with the manifest.
    if (found->second && (found->second->size != entry.size || found->second->sha256 != entry.sha256)) {
      return fail(BackupError::Invalid);
    }
  }
  return {};
}

Result<void, BackupError> upgrade_staged_database(const std::filesystem::path& database, const Manifest& manifest) {
  try {
    database::Connection connection = database::Connection::open(database.string(), kConnectionFlags);
    connection.exec("PRAGMA foreign_keys=ON; PRAGMA trusted_schema=OFF;");
    // The migrations bring the staged copy from the archived schema to this build's; a failed
    // migration is INVALID.
    if (!database::run_migrations(connection, database::kAllMigrations)) return fail(BackupError::Invalid);
    if (auto same = check_schema_fingerprint(connection, database::kAllMigrations); !same) return same;
    auto sensitive = count_sensitive_rows(connection);
    if (!sensitive) return fail(sensitive.error());
    // An archive that can be restored must carry no session or recovery rows.
    if (sensitive->sessions != 0 || sensitive->recovery != 0) return fail(BackupError::Invalid);
    if (auto agree = check_managed_files_agree(connection, manifest); !agree) return agree;
    // Integrity is checked again because the migrations have just rewritten the database.
    if (auto sound = check_database_integrity(connection); !sound) return sound;
    // Switching to DELETE journal mode leaves the staged database as a single file, with no
    // write-ahead log beside it.
    connection.exec("PRAGMA journal_mode=DELETE;");
    return {};
  } catch (const database::SqliteError&) {
    return fail(BackupError::Invalid);
  }
}

}  // namespace

Result<StagedArchive, BackupError> verify_backup_archive(const std::filesystem::path& data_dir,
                                                         const std::filesystem::path& archive_path,
                                                         ArchiveTexts texts) {
  // Structure.
  auto file = files::open_for_reading(archive_path.native());
  // The path is opened once and every later step works through this descriptor, so all steps see
  // the same file even if the path is replaced meanwhile.
  if (!file) return fail(BackupError::Storage);
  auto info = files::open_file_info(file->get());
  // A path that is not a regular file is reported as STORAGE.
  if (!info || info->kind != files::EntryKind::RegularFile) return fail(BackupError::Storage);
  if (auto structure = check_archive_structure(file->get(), info->size); !structure) return fail(structure.error());

  // Declared after `file` and before `archive`, so the descriptor outlives the source, and the
  // source outlives the libzip handle that calls back into it.
  ArchiveSource source(file->get(), info->size);
  auto archive = open_zip_reader(source);
  if (!archive) return fail(archive.error());
  zip_t* zip = archive->get();
  const zip_int64_t members = zip_get_num_entries(zip, 0);
  if (members < 0) return fail(BackupError::Invalid);
  if (static_cast<std::uint64_t>(members) > kMaxMembers) return fail(BackupError::Limit);

  // Manifest.
  auto manifest = read_manifest_member(zip, source);
  if (!manifest) return fail(manifest.error());
  if (auto identity = check_identity(*manifest); !identity) return fail(identity.error());

  // Schema compatibility.
  auto known = known_schema_versions();
  if (!known) return fail(known.error());
  if (auto compatible = check_versions_known(manifest->schema_migrations, *known); !compatible) {
    return fail(compatible.error());
  }

  // Entries.
  auto listed = check_entries(*manifest, static_cast<std::uint64_t>(members));
  if (!listed) return fail(listed.error());

  // Extraction, into a staging folder that goes away with the first failure.
  auto staging = create_staging_dir(data_dir);
  if (!staging) return fail(staging.error());
  auto available = files::available_bytes(staging->path().native());
  // Free space is checked against the manifest's total before any member is written; too little
  // space is STORAGE.
  if (!available || *available < manifest->total_bytes) return fail(BackupError::Storage);
  if (auto extracted = extract_members(zip, source, *listed, staging->path()); !extracted) return fail(extracted.error());
  // Closes the ZIP reader once all members are staged, before the database work; the descriptor
  // itself stays open until return.
  archive.value().reset();

  // The staged database, at the archived schema, then at this build's.
  const std::filesystem::path database = staging->path() / kDatabaseMember;
  // The database is checked at the archived schema before migrating, so a schema mismatch is
  // reported as such rather than as a failed upgrade.
  if (auto archived = check_archived_schema(database, manifest->schema_migrations, texts); !archived) {
    return fail(archived.error());
  }
  if (auto upgraded = upgrade_staged_database(database, *manifest); !upgraded) return fail(upgraded.error());

  // The manifest and the staging folder move into the result, so the folder now lives as long as
  // the StagedArchive.
  return StagedArchive{std::move(manifest).value(), std::move(staging).value()};
}

}  // namespace tavrel::backup
