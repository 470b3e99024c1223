// verify_backup_archive against sound and hostile archives. After every run the run's staging
// folder is gone, the archive file is unchanged and the data directory is untouched.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "backup/archive_format.hpp"
#include "backup/archive_verification.hpp"
#include "backup/database_checks.hpp"
#include "backup/staging.hpp"
#include "database/migrations.hpp"
#include "files/file_entries.hpp"
#include "platform/file_system.hpp"
#include "support/backup_archives.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::backup {
namespace {

using test_support::ArchiveContent;
using test_support::ZipLayout;
using test_support::RawZipMember;

// The data directory already holds two files, so every run can be checked for leaving the existing
// data exactly as it was.
class ArchiveVerification : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir_ = root_ / "data";
    // These files lie outside the staging folder, and listing_without_staging must report them
    // unchanged after a refused run.
    test_support::write_bytes(data_dir_ / "assets/keep.png", "kept");
    test_support::write_bytes(data_dir_ / "reports/old.csv", "old");
    archive_ = root_ / "chosen.tavrel-backup";
  }

  // Builds fresh content under root_/work. extra_sql runs on its database, and limit bounds the
  // migrations applied, as the older-build test shows by passing the name of an earlier migration.
  ArchiveContent content(std::string_view extra_sql = {}, std::string_view limit = "999") {
    return test_support::sound_content(root_ / "work", extra_sql, limit);
  }

  // Writes `bytes` as the archive, verifies it and checks that nothing is left behind.
  Result<StagedArchive, BackupError> verify(const std::string& bytes) {
    test_support::write_bytes(archive_, bytes);
    // The listing is taken before the run so that a refusal can be compared against it.
    const auto data_before = listing_without_staging();
    auto result = verify_backup_archive(data_dir_, archive_);
    // The archive must be unchanged whether the run succeeds or not.
    EXPECT_EQ(test_support::read_bytes(archive_), bytes) << "the archive changed";
    // Only a refusal must leave no staging folder behind; a success keeps its staged copy, which
    // the returned StagedArchive holds.
    if (!result.ok()) {
      EXPECT_TRUE(staging_is_empty()) << "a staging folder was left";
      EXPECT_EQ(listing_without_staging(), data_before) << "the data directory changed";
    }
    return result;
  }

  // Drops every entry under the staging folder, since a successful run creates it and leaves a
  // staged copy there, while the comparison concerns only the existing data.
  std::vector<std::string> listing_without_staging() {
    std::vector<std::string> listing;
    for (std::string& line : test_support::tree_listing(data_dir_)) {
      if (!line.starts_with(kStagingFolderName)) listing.push_back(std::move(line));
    }
    return listing;
  }

  // A missing staging folder and an empty one both count as nothing left, because an earlier run
  // may have created the folder itself.
  bool staging_is_empty() {
    const auto staging = data_dir_ / kStagingFolderName;
    return !std::filesystem::exists(staging) || std::filesystem::is_empty(staging);
  }

  // The manifest is derived from the content, so its sizes, digests and totals match the members
  // and the archive verifies as sound.
  static std::string sound_archive(const ArchiveContent& content) {
    const Json manifest = test_support::manifest_json_for(content);
    return test_support::build_zip(test_support::archive_members(manifest.dump(), content));
  }

  test_support::TempDir root_;
  std::filesystem::path data_dir_;
  std::filesystem::path archive_;
};

TEST_F(ArchiveVerification, SoundArchiveIsStagedAndUpgraded) {
  const ArchiveContent sound = content();
  auto staged = verify(sound_archive(sound));
  ASSERT_TRUE(staged.ok()) << code_name(staged.error());
  const auto folder = staged->staging.path();
  // Each run stages into a fresh folder directly under the data directory's staging folder.
  EXPECT_EQ(folder.parent_path(), data_dir_ / kStagingFolderName);
  // Every managed file is extracted byte for byte under its archive path.
  for (const auto& [path, bytes] : sound.files) EXPECT_EQ(test_support::read_bytes(folder / path), bytes) << path;
  // The manifest is read but not extracted into the staged folder.
  EXPECT_FALSE(std::filesystem::exists(folder / kManifestMember));
  {
    // The block closes the staged database before the staging is released.
    database::Connection staged_db = database::Connection::open((folder / kDatabaseMember).string(), kConnectionFlags);
    EXPECT_EQ(test_support::first_text(staged_db, "PRAGMA journal_mode"), "delete");
  }
  // After release the staging folder is empty, as the next check expects.
  staged.value().staging.release();
  EXPECT_TRUE(staging_is_empty());
}

TEST_F(ArchiveVerification, BothEndRecordFormsAreRead) {
  const ArchiveContent sound = content();
  const Json manifest = test_support::manifest_json_for(sound);
  // The same manifest and members are built with and without ZIP64 end records, so only the end of
  // the file differs.
  for (const bool zip64 : {false, true}) {
    auto staged = verify(test_support::build_zip(test_support::archive_members(manifest.dump(), sound),
                                                 {.zip64_end = zip64}));
    EXPECT_TRUE(staged.ok()) << (zip64 ? "with" : "without") << " ZIP64 end records";
  }
}

TEST_F(ArchiveVerification, OlderBuildsArchiveIsBroughtToThisSchema) {
  const auto& migrations = database::builtin_migrations();
  // The second-to-last migration, so the content stops one migration short of this build; this
  // needs at least two built-in migrations.
  const std::string older(migrations[migrations.size() - 2].name);
  const ArchiveContent old = content({}, older);
  ASSERT_EQ(old.versions.size() + 1, migrations.size());
  auto staged = verify(sound_archive(old));
  ASSERT_TRUE(staged.ok()) << code_name(staged.error());
  // The returned manifest still lists the archive's own migrations, not the ones applied while
  // staging.
  EXPECT_EQ(staged->manifest.schema_migrations, old.versions);
  database::Connection upgraded =
      database::Connection::open((staged->staging.path() / kDatabaseMember).string(), kConnectionFlags);
  // After staging, the database records every migration, matches the full schema fingerprint and
  // is back in delete journal mode with no write-ahead log file beside it.
  auto versions = read_schema_versions(upgraded);
  ASSERT_TRUE(versions.ok());
  EXPECT_EQ(versions->size(), migrations.size());
  EXPECT_TRUE(check_schema_fingerprint(upgraded, database::kAllMigrations).ok());
  EXPECT_EQ(test_support::first_text(upgraded, "PRAGMA journal_mode"), "delete");
  EXPECT_FALSE(std::filesystem::exists(staged->staging.path() / "database/tavrel-orvanta.db-wal"));
}

// One hostile archive: edits of the sound content, of its manifest, of the members or of the bytes.
struct HostileCase {
  std::string name;
  BackupError expected;
  std::string extra_sql = {};
  std::function<void(ArchiveContent&)> edit_content = nullptr;
  std::function<void(Json&)> edit_manifest = nullptr;
  // Edits the serialized manifest for cases a Json value cannot express, such as a repeated key,
  // text after the object or a size written as 9.0.
  std::function<std::string(std::string)> edit_manifest_text = nullptr;
  std::function<void(std::vector<RawZipMember>&)> edit_members = nullptr;
  ZipLayout layout = {};
  std::function<void(std::string&)> edit_bytes = nullptr;
};

// Sets one key of the given entry in the manifest's files array.
void set_entry(Json& manifest, std::size_t file, const std::string& key, Json value) {
  manifest["files"][file][key] = std::move(value);
}

// Adds a managed file to the content (the database does not name it).
std::function<void(ArchiveContent&)> add_file(std::string path, std::string bytes) {
  return [path, bytes](ArchiveContent& content) { content.files.emplace_back(path, bytes); };
}

// Throws when the fragment is absent, so a case whose edit no longer applies fails with that
// fragment named.
std::string replace_once(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + from);
  return text.replace(at, from.size(), to);
}

TEST_F(ArchiveVerification, HostileArchivesAreRefused) {
  const auto& migrations = database::builtin_migrations();
  // Expected codes by kind: Invalid for malformed structure, names, member kinds, manifest and
  // database content; Storage for data that does not match its digest; Limit for sizes and counts
  // over the caps; Incompatible for a product, version, type, migration list or schema this build
  // cannot take.
  std::vector<HostileCase> cases = {
      // Structure of the file.
      {.name = "truncated", .expected = BackupError::Invalid,
       .edit_bytes = [](std::string& b) { b.resize(b.size() - 1); }},
      {.name = "one byte appended", .expected = BackupError::Invalid, .edit_bytes = [](std::string& b) { b += '\0'; }},
      {.name = "a comment", .expected = BackupError::Invalid, .layout = {.comment = "hello"}},
      {.name = "a gap before the end record", .expected = BackupError::Invalid,
       .edit_bytes = [](std::string& b) { b.insert(b.size() - 22, 1, '\0'); }},
      {.name = "a misplaced ZIP64 locator", .expected = BackupError::Invalid, .layout = {.zip64_end = true},
       .edit_bytes =
           [](std::string& b) {
             // The locator's record offset (8 bytes at L - 42 + 8) moved one byte.
             b[b.size() - 42 + 8] = static_cast<char>(b[b.size() - 42 + 8] + 1);
           }},
      {.name = "too short", .expected = BackupError::Invalid, .edit_bytes = [](std::string& b) { b = b.substr(0, 10); }},
      // Sizes.
      {.name = "a size off the manifest", .expected = BackupError::Invalid,
       .edit_manifest =
           [](Json& m) {
             // total_bytes is raised along with the entry's size so the totals stay consistent,
             // and the refusal can only come from the entry no longer matching its member's real
             // size.
             set_entry(m, 0, "size", m["files"][0]["size"].get<std::uint64_t>() + 1);
             m["total_bytes"] = m["total_bytes"].get<std::uint64_t>() + 1;
           }},
      {.name = "a compression ratio over 1000", .expected = BackupError::Invalid,
       .edit_content = add_file("assets/zeros.bin", std::string(1 << 20, '\0')),
       .edit_members = [](std::vector<RawZipMember>& m) { m.back().deflate = true; }},
      {.name = "two central records on one local header", .expected = BackupError::Invalid,
       .edit_content = add_file("assets/twin.png", std::string("\x89PNG photo of Amina", 19)),
       .edit_members = [](std::vector<RawZipMember>& m) { m.back().shares_local_header_of = 3; }},
      // Names.
      {.name = "member ../x", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m[2].name = "../x"; }},
      {.name = "member assets/../x", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m[2].name = "assets/../x"; }},
      {.name = "member /etc/x", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m[2].name = "/etc/x"; }},
      {.name = "member with a backslash", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m[2].name = "assets\\logo.png"; }},
      {.name = "a duplicate member name", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m[3].name = m[2].name; }},
      {.name = "case-clashing paths", .expected = BackupError::Invalid,
       .edit_content = add_file("assets/Logo.png", "other logo")},
      {.name = "an unlisted member", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m.push_back({"assets/stowaway.png", "x"}); }},
      {.name = "a member in place of a listed one", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m[2].name = "assets/other.png"; }},
      {.name = "an entry without a member", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m.pop_back(); }},
      // Kinds of member.
      {.name = "a directory member", .expected = BackupError::Invalid,
       .edit_members =
           [](std::vector<RawZipMember>& m) {
             // The member is named with a trailing slash and marked as a directory both by the
             // Unix mode 040755 in the high 16 bits and by the DOS directory bit 0x10.
             m[2].name = "assets/logo.png/";
             m[2].external_attributes = (0040755u << 16) | 0x10;
           }},
      {.name = "a member of mode 0o120777", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m[2].external_attributes = 0120777u << 16; }},
      {.name = "a DOS directory attribute", .expected = BackupError::Invalid,
       .edit_members =
           [](std::vector<RawZipMember>& m) {
             // Host 0 is MS-DOS, so only the DOS attribute bits apply, and 0x10 among them marks a
             // directory.
             m[2].host = 0;
             m[2].external_attributes = 0x10;
           }},
      {.name = "an encrypted member", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m[2].encrypted_flag = true; }},
      // The manifest.
      {.name = "a missing key", .expected = BackupError::Invalid, .edit_manifest = [](Json& m) { m.erase("company"); }},
      {.name = "a repeated key", .expected = BackupError::Invalid,
       .edit_manifest_text =
           [](std::string t) { return replace_once(t, R"("platform":"windows",)", R"("platform":"windows","platform":"windows",)"); }},
      {.name = "an unknown key", .expected = BackupError::Invalid, .edit_manifest = [](Json& m) { m["extra"] = 1; }},
      {.name = "trailing text", .expected = BackupError::Invalid,
       .edit_manifest_text = [](std::string t) { return t + "x"; }},
      {.name = "a fractional size", .expected = BackupError::Invalid,
       .edit_manifest_text = [](std::string t) { return replace_once(t, R"("size":9,)", R"("size":9.0,)"); }},
      {.name = "an upper-case sha256", .expected = BackupError::Invalid,
       .edit_manifest =
           [](Json& m) {
             // The digest keeps its value but is written in upper case, which the reader refuses,
             // so digests must be lower-case hex.
             std::string digest = m["files"][0]["sha256"];
             for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             set_entry(m, 0, "sha256", digest);
           }},
      {.name = "total_files off by one", .expected = BackupError::Invalid,
       .edit_manifest = [](Json& m) { m["total_files"] = m["total_files"].get<std::uint64_t>() - 1; }},
      {.name = "total_bytes off by one", .expected = BackupError::Invalid,
       .edit_manifest = [](Json& m) { m["total_bytes"] = m["total_bytes"].get<std::uint64_t>() + 1; }},
      {.name = "a bad backup id", .expected = BackupError::Invalid,
       .edit_manifest = [](Json& m) { m["backup_id"] = "not-a-uuid"; }},
      {.name = "a bad creation time", .expected = BackupError::Invalid,
       .edit_manifest = [](Json& m) { m["created_at"] = "yesterday"; }},
      {.name = "another database path", .expected = BackupError::Invalid,
       .edit_manifest = [](Json& m) { m["database"]["path"] = "database/other.db"; }},
      {.name = "an entry path with the wrong prefix", .expected = BackupError::Invalid,
       .edit_manifest = [](Json& m) { set_entry(m, 0, "path", "report/x"); }},
      {.name = "no manifest member", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m[0].name = "manifest.txt"; }},
      // The database.
      {.name = "a sessions row", .expected = BackupError::Invalid,
       .extra_sql = "INSERT INTO sessions(id, user_id, token_hash) VALUES ('s1', 'u1', 'h');"},
      {.name = "a foreign-key violation", .expected = BackupError::Invalid,
       .extra_sql = "INSERT INTO employee_documents(id, employee_id, category, name) VALUES ('d1', 'nobody', 'c', 'n');"},
      {.name = "a recovery row", .expected = BackupError::Invalid,
       .extra_sql = "INSERT INTO recovery_owner(singleton, user_id, verifier) VALUES (1, 'u1', 'v');"},
      {.name = "a photo the manifest omits", .expected = BackupError::Invalid,
       .extra_sql = "UPDATE employees SET photo_path='assets/photos/b.png';"},
      {.name = "an export whose checksum differs", .expected = BackupError::Invalid,
       .extra_sql = "UPDATE report_exports SET checksum=lower(hex(zeroblob(32)));"},
      {.name = "an export whose size differs", .expected = BackupError::Invalid,
       .extra_sql = "UPDATE report_exports SET byte_count=byte_count+1;"},
      // Text that is not UTF-8 (a cut sequence, a lone byte, an overlong form, a surrogate).
      {.name = "a department name that is not UTF-8", .expected = BackupError::Invalid,
       .extra_sql = "INSERT INTO departments(id, name) VALUES ('d1', CAST(X'4F70C3' AS TEXT));"},
      {.name = "an employee's first name that is not UTF-8", .expected = BackupError::Invalid,
       .extra_sql = "UPDATE employees SET first_name=CAST(X'416D696E61FF' AS TEXT);"},
      {.name = "a company name that is not UTF-8", .expected = BackupError::Invalid,
       .extra_sql = "UPDATE companies SET name=CAST(X'536F6369C0AF' AS TEXT);"},
      {.name = "a user's name that is not UTF-8", .expected = BackupError::Invalid,
       .extra_sql = "UPDATE users SET full_name=CAST(X'4FEDA080' AS TEXT);"},
      // Data.
      {.name = "a flipped data byte", .expected = BackupError::Storage,
       .edit_bytes =
           [](std::string& b) {
             // The text appears literally among the archive bytes; changing its first byte leaves
             // the member's data unequal to its digest, which gives Storage rather than Invalid.
             const auto at = b.find("matricule;nom");
             b[at] = 'M';
           }},
      // Limits.
      {.name = "a managed entry of 536,870,913 bytes", .expected = BackupError::Limit,
       .edit_manifest = [](Json& m) { set_entry(m, 0, "size", kMaxManagedFileBytes + 1); }},
      {.name = "a database entry above 8 GiB", .expected = BackupError::Limit,
       .edit_manifest = [](Json& m) { m["database"]["size"] = kMaxDatabaseBytes + 1; }},
      {.name = "a manifest above 16 MiB", .expected = BackupError::Limit,
       .edit_members =
           [](std::vector<RawZipMember>& m) {
             // kMaxManifestBytes spaces push the manifest past its cap, and deflating them keeps
             // the archive itself small.
             m[0].data += std::string(kMaxManifestBytes, ' ');
             m[0].deflate = true;
           }},
      {.name = "513 schema objects", .expected = BackupError::Limit,
       .extra_sql =
           [] {
             // 520 extra tables on top of the base schema reach the count in the case name
             // whatever the base schema holds.
             std::string sql;
             for (int i = 0; i < 520; ++i) sql += "CREATE TABLE extra_" + std::to_string(i) + "(x);";
             return sql;
           }()},
      // Compatibility.
      {.name = "a wrong product", .expected = BackupError::Incompatible,
       .edit_manifest = [](Json& m) { m["product_id"] = "other"; }},
      {.name = "a wrong version", .expected = BackupError::Incompatible,
       .edit_manifest = [](Json& m) { m["backup_version"] = 2; }},
      {.name = "a wrong type", .expected = BackupError::Incompatible,
       .edit_manifest = [](Json& m) { m["backup_type"] = "PARTIAL"; }},
      {.name = "an empty migration list", .expected = BackupError::Incompatible,
       .edit_manifest = [](Json& m) { m["schema_migrations"] = Json::array(); }},
      {.name = "a longer migration list", .expected = BackupError::Incompatible,
       .edit_manifest = [](Json& m) { m["schema_migrations"].push_back("999_future"); }},
      {.name = "a gapped migration list", .expected = BackupError::Incompatible,
       .edit_manifest = [](Json& m) { m["schema_migrations"].erase(1); }},
      {.name = "recorded versions that differ from the manifest's", .expected = BackupError::Incompatible,
       .extra_sql = "DELETE FROM schema_migrations WHERE version = '" + std::string(migrations.back().name) + "';"},
      {.name = "a schema that differs", .expected = BackupError::Incompatible,
       .extra_sql = "CREATE TABLE intruder(x);"},
  };

  const ArchiveContent sound = content();
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases with extra SQL rebuild the content; the others share the sound copy built above.
    ArchiveContent edited = c.extra_sql.empty() ? sound : content(c.extra_sql);
    if (c.edit_content) c.edit_content(edited);
    Json manifest = test_support::manifest_json_for(edited);
    if (c.edit_manifest) c.edit_manifest(manifest);
    // Text edits apply after serialization, so they work on the same compact dump the manifest
    // member carries.
    std::string text = manifest.dump();
    if (c.edit_manifest_text) text = c.edit_manifest_text(text);
    std::vector<RawZipMember> members = test_support::archive_members(text, edited);
    if (c.edit_members) c.edit_members(members);
    std::string bytes = test_support::build_zip(members, c.layout);
    if (c.edit_bytes) c.edit_bytes(bytes);
    // verify also checks that the refusal left the archive, the staging folder and the data
    // directory as they were.
    auto result = verify(bytes);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(code_name(result.error()), code_name(c.expected));
  }
}

// Only TEXT values are checked, and the archive writer checks its own archive without the rule: a
// database holding such a text can still be backed up, while inspection and restore refuse it.
TEST_F(ArchiveVerification, TextThatIsNotUtf8IsRefusedUnlessTheTextsAreTakenAsStored) {
  const std::string not_utf8 = "INSERT INTO departments(id, name) VALUES ('d1', CAST(X'4F70C3' AS TEXT));";
  // The sound row holds non-ASCII text, including a four-byte UTF-8 character, as TEXT and
  // arbitrary bytes as a BLOB, which the rule does not inspect.
  const std::string sound_text =
      "INSERT INTO departments(id, name, description) VALUES ('d2', 'الموارد البشرية 𝄞', CAST(X'FF00C3' AS BLOB));";
  for (const std::string& sql : {not_utf8, sound_text}) {
    SCOPED_TRACE(sql);
    // The archive is written and verified directly because each pass verifies it twice and a
    // success leaves a staged copy behind.
    test_support::write_bytes(archive_, sound_archive(content(sql)));
    auto checked = verify_backup_archive(data_dir_, archive_);
    EXPECT_EQ(checked.ok(), sql == sound_text);
    if (!checked.ok()) {
      EXPECT_EQ(code_name(checked.error()), code_name(BackupError::Invalid));
    }
    // With ArchiveTexts::AsStored both archives pass, so the refusal comes only from the text
    // rule.
    EXPECT_TRUE(verify_backup_archive(data_dir_, archive_, ArchiveTexts::AsStored).ok());
  }
}

TEST_F(ArchiveVerification, CentralDirectoryAbove64MiBIsRefusedFromTheEndRecordsAlone) {
  // A sparse file whose end record claims a central directory of everything before it.
  const std::uint64_t length = kMaxCentralDirectoryBytes + 4096;
  std::string end;
  // Appends value in little-endian order, width bytes long, the byte order ZIP fields use.
  auto put = [&end](std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) end.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  // The ZIP end record: signature, two disk numbers of 0, two entries on this disk and in all, a
  // central directory of length - 22 bytes starting at offset 0, and no comment, so the claimed
  // directory fills everything before the record.
  put(0x06054b50, 4);
  put(0, 2);
  put(0, 2);
  put(2, 2);
  put(2, 2);
  put(length - 22, 4);
  put(0, 4);
  put(0, 2);
  {
    std::ofstream out(archive_, std::ios::binary);
    // Seeking past the end before writing leaves every earlier byte zero, so the file reaches its
    // full length without this test writing those bytes.
    out.seekp(static_cast<std::streamoff>(length - 22));
    out.write(end.data(), static_cast<std::streamsize>(end.size()));
  }
  auto result = verify_backup_archive(data_dir_, archive_);
  ASSERT_FALSE(result.ok());
  // Limit must come from the claimed directory size in the end records, before the zero bytes are
  // read as a directory.
  EXPECT_EQ(result.error(), BackupError::Limit);
  EXPECT_TRUE(staging_is_empty());
}

TEST_F(ArchiveVerification, TooLittleFreeSpaceRefusesBeforeExtracting) {
  const ArchiveContent sound = content();
  // Free space is reported as exactly the database's size, less than the archive's contents need,
  // so verification must refuse with Storage.
  files::ScopedAvailableBytes almost_full(sound.database.size());
  auto result = verify(sound_archive(sound));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), BackupError::Storage);
}

TEST_F(ArchiveVerification, AnIoFaultAtEveryStepOfExtractionIsStorageAndLeavesNothing) {
  const std::string bytes = sound_archive(content());
  test_support::write_bytes(archive_, bytes);
  // A first run makes "backup-staging", so that every counted run takes the same steps.
  ASSERT_TRUE(verify_backup_archive(data_dir_, archive_).ok());
  std::uint64_t steps = 0;
  {
    // With no failure point set, the scope only counts file operations, giving the number of steps
    // a sound run takes.
    platform::ScopedFileFaults count({});
    ASSERT_TRUE(verify_backup_archive(data_dir_, archive_).ok());
    steps = platform::file_operations_since_armed();
  }
  // More than ten steps show that the count worked; each of those steps is then failed in turn.
  ASSERT_GT(steps, 10u);
  for (std::uint64_t step = 1; step <= steps; ++step) {
    SCOPED_TRACE("fault at step " + std::to_string(step));
    // Holds a Busy failure until the run assigns its result; Busy is never an expected outcome
    // here.
    Result<StagedArchive, BackupError> result = fail(BackupError::Busy);
    {
      // The scope ends before the checks, so checking the staging folder runs without injected
      // faults.
      platform::ScopedFileFaults faults({.fail_at = step});
      result = verify_backup_archive(data_dir_, archive_);
    }
    ASSERT_FALSE(result.ok());
    // A fault at any step must surface as STORAGE and leave no staging folder behind.
    EXPECT_EQ(code_name(result.error()), "STORAGE");
    EXPECT_TRUE(staging_is_empty());
  }
  // After every faulted run the archive still holds the bytes it was written with.
  EXPECT_EQ(test_support::read_bytes(archive_), bytes);
}

}  // namespace
}  // namespace tavrel::backup
