// The seed archives of the backup archive fuzz target: a sound archive in both end-record forms and
// a few hostile ones, each checked here against the outcome it stands for. When
// TAVREL_BACKUP_SEED_DIR names a folder, the seeds are also written there (see
// fuzz/make_backup_archive_seeds.sh); the fuzz target caps its inputs at 1 MiB, so every seed is
// kept below that.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/archive_format.hpp"
#include "backup/archive_verification.hpp"
#include "support/backup_archives.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::backup {
namespace {

using test_support::ArchiveContent;
using test_support::RawZipMember;
using test_support::ZipLayout;

// Every seed must stay within this bound; the deflate-bomb seed's megabyte of zeros fits only
// because its member is deflated.
constexpr std::size_t kMaxSeedBytes = 1 << 20;

// The edits are applied in a fixed order (content, manifest JSON, member list, ZIP layout, then
// raw bytes), each to the result of the step before.
struct SeedCase {
  std::string name;
  std::optional<BackupError> expected;  // none: the archive is staged
  // A non-empty extra_sql rebuilds the content with that SQL run on its database; an empty one
  // reuses the shared sound content.
  std::string extra_sql = {};
  std::function<void(ArchiveContent&)> edit_content = nullptr;
  std::function<void(Json&)> edit_manifest = nullptr;
  std::function<void(std::vector<RawZipMember>&)> edit_members = nullptr;
  ZipLayout layout = {};
  std::function<void(std::string&)> edit_bytes = nullptr;
};

TEST(BackupFuzzSeeds, EachSeedGivesItsOutcome) {
  // shares_local_header_of = 3 points the added last member's central record at member 3's local
  // header, and the sessions-row seed puts a row in the sessions table, which verification
  // refuses.
  const std::vector<SeedCase> cases = {
      {.name = "sound", .expected = std::nullopt},
      {.name = "sound-zip64-end", .expected = std::nullopt, .layout = {.zip64_end = true}},
      {.name = "comment", .expected = BackupError::Invalid, .layout = {.comment = "hello"}},
      {.name = "truncated", .expected = BackupError::Invalid,
       .edit_bytes = [](std::string& b) { b.resize(b.size() - 1); }},
      {.name = "flipped-data-byte", .expected = BackupError::Storage,
       .edit_bytes = [](std::string& b) { b[b.find("matricule;nom")] = 'M'; }},
      {.name = "deflate-bomb", .expected = BackupError::Invalid,
       .edit_content = [](ArchiveContent& c) { c.files.emplace_back("assets/zeros.bin", std::string(1 << 20, '\0')); },
       .edit_members = [](std::vector<RawZipMember>& m) { m.back().deflate = true; }},
      {.name = "shared-local-header", .expected = BackupError::Invalid,
       .edit_content = [](ArchiveContent& c) { c.files.emplace_back("assets/twin.png", "twin"); },
       .edit_members = [](std::vector<RawZipMember>& m) { m.back().shares_local_header_of = 3; }},
      {.name = "traversal-name", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m[2].name = "assets/../x"; }},
      {.name = "symlink-member", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m[2].external_attributes = 0120777u << 16; }},
      {.name = "encrypted-member", .expected = BackupError::Invalid,
       .edit_members = [](std::vector<RawZipMember>& m) { m[2].encrypted_flag = true; }},
      {.name = "oversized-entry", .expected = BackupError::Limit,
       .edit_manifest = [](Json& m) { m["files"][0]["size"] = kMaxManagedFileBytes + 1; }},
      {.name = "sessions-row", .expected = BackupError::Invalid,
       .extra_sql = "INSERT INTO sessions(id, user_id, token_hash) VALUES ('s1', 'u1', 'h');"},
  };

  test_support::TempDir root;
  const char* seed_dir = std::getenv("TAVREL_BACKUP_SEED_DIR");
  // The sound content is built once and copied for every case without extra SQL, so most
  // iterations skip building a database.
  const ArchiveContent sound = test_support::sound_content(root / "work");
  for (const SeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveContent edited = c.extra_sql.empty() ? sound : test_support::sound_content(root / "work", c.extra_sql);
    if (c.edit_content) c.edit_content(edited);
    Json manifest = test_support::manifest_json_for(edited);
    if (c.edit_manifest) c.edit_manifest(manifest);
    std::vector<RawZipMember> members = test_support::archive_members(manifest.dump(), edited);
    if (c.edit_members) c.edit_members(members);
    std::string bytes = test_support::build_zip(members, c.layout);
    if (c.edit_bytes) c.edit_bytes(bytes);
    // The size is checked before the seed is written, so an oversized seed stops the test and is
    // never exported.
    ASSERT_LE(bytes.size(), kMaxSeedBytes);

    // Each case gets its own data directory, so a staging folder left by one case cannot affect
    // the next.
    const auto data_dir = root / ("data-" + c.name);
    const auto archive = root / (c.name + ".tavrel-backup");
    test_support::write_bytes(archive, bytes);
    std::filesystem::create_directories(data_dir);
    auto result = verify_backup_archive(data_dir, archive);
    if (c.expected) {
      ASSERT_FALSE(result.ok());
      // Error codes are compared through code_name so that a mismatch prints readable names.
      EXPECT_EQ(code_name(result.error()), code_name(*c.expected));
    } else {
      EXPECT_TRUE(result.ok()) << code_name(result.error());
    }
    // A failed ASSERT above ends the test before this write, so neither that seed nor any later
    // one is exported.
    if (seed_dir != nullptr) test_support::write_bytes(std::filesystem::path(seed_dir) / c.name, bytes);
  }
}

}  // namespace
}  // namespace tavrel::backup
