// write_backup_archive: the exact ZIP form it writes, readers other than ours, and its refusals and
// clean-up when a source changes, a name is taken or an I/O step fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "backup/archive_format.hpp"
#include "backup/archive_writer.hpp"
#include "backup/staging.hpp"
#include "platform/file_system.hpp"
#include "support/backup_archives.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::backup {
namespace {

// Tests write_backup_archive by reading back the bytes it writes. central_records walks the ZIP
// end record and central directory, so tests can check member order, names and attributes, and the
// stored, ZIP64-extended form of each local header. The ArchiveWriter fixture gives each test a
// fresh database, its own output folder and a fixed target name, and can seed the sound content's
// managed files into the data directory. The failure tests prepare a backup first, then disturb
// the partial path, the target or a source file before calling the writer. They check the error
// code and that no partial file, target or staging leftover remains. The fault test counts the
// file operations of one clean run, then fails each of them in turn.
struct CentralRecord {
  std::string name;
  std::uint64_t local_offset;
  std::uint64_t size;
  std::uint32_t external_attributes;
};

// Reads the central directory of an archive without ZIP64 end records.
std::vector<CentralRecord> central_records(const std::string& bytes) {
  // This assumes the archive has no comment, so the 22-byte end record sits flush with the last
  // byte; its signature is checked before anything else is read from it.
  const std::size_t end = bytes.size() - 22;
  EXPECT_EQ(test_support::little_endian(bytes, end, 4), 0x06054b50u);
  // Offset 16 of the end record gives where the central directory starts, and offset 10 gives the
  // total number of entries.
  std::size_t at = test_support::little_endian(bytes, end + 16, 4);
  const std::size_t count = test_support::little_endian(bytes, end + 10, 2);
  std::vector<CentralRecord> records;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(test_support::little_endian(bytes, at, 4), 0x02014b50u);
    // Offsets follow the ZIP central header: name, extra and comment lengths at 28, 30 and 32; the
    // 4-byte uncompressed size at 24; external attributes at 38; the local header offset at 42;
    // and the name itself at 46.
    const std::size_t name_length = test_support::little_endian(bytes, at + 28, 2);
    const std::size_t extra_length = test_support::little_endian(bytes, at + 30, 2);
    const std::size_t comment_length = test_support::little_endian(bytes, at + 32, 2);
    records.push_back({bytes.substr(at + 46, name_length), test_support::little_endian(bytes, at + 42, 4), test_support::little_endian(bytes, at + 24, 4),
                       static_cast<std::uint32_t>(test_support::little_endian(bytes, at + 38, 4))});
    // Each central record is 46 fixed bytes followed by its three variable parts, so the next
    // record starts only after all three.
    at += 46 + name_length + extra_length + comment_length;
  }
  return records;
}

class ArchiveWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test writes into its own out folder under the fresh root, so the listing checks see
    // only what the writer left there.
    out_ = fresh_.root / "out";
    std::filesystem::create_directories(out_);
    target_ = out_ / "Tavrel-20260314-092653.tavrel-backup";
  }

  // Seeds the dataset: the files of the sound content in the data directory and their records.
  void seed_managed_files() {
    // The rows come from the dataset SQL; the matching file bytes are built under work and then
    // written to the same relative paths in the data directory.
    auto connection = fresh_.connect();
    connection->exec(test_support::sound_dataset_sql());
    const test_support::ArchiveContent sound = test_support::sound_content(fresh_.root / "work");
    for (const auto& [path, bytes] : sound.files) test_support::write_bytes(fresh_.data_dir / path, bytes);
  }

  // This is true both when staging was never created and when it was emptied again, so either
  // outcome passes.
  bool staging_is_empty() const {
    const auto staging = fresh_.data_dir / kStagingFolderName;
    return !std::filesystem::exists(staging) || std::filesystem::is_empty(staging);
  }

  std::vector<std::string> out_listing() const { return test_support::tree_listing(out_); }

  test_support::FreshDatabase fresh_;
  std::filesystem::path out_;
  std::filesystem::path target_;
};

// With nothing seeded, the manifest counts only the database, as one file whose size is the whole
// byte total. The archive then holds exactly two members, manifest first.
TEST_F(ArchiveWriter, WithoutManagedFilesTheArchiveHoldsTheManifestThenTheDatabase) {
  auto manifest = test_support::write_test_backup(fresh_.database, target_);
  ASSERT_TRUE(manifest.ok()) << code_name(manifest.error());
  EXPECT_TRUE(manifest->files.empty());
  EXPECT_EQ(manifest->total_files, 1u);
  EXPECT_EQ(manifest->total_bytes, manifest->database.size);
  const std::string bytes = test_support::read_bytes(target_);
  const auto records = central_records(bytes);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "manifest.json");
  EXPECT_EQ(records[1].name, "database/tavrel-orvanta.db");
  EXPECT_EQ(out_listing().size(), 1u) << "only the archive is left in the target folder";
  EXPECT_TRUE(staging_is_empty());
}

TEST_F(ArchiveWriter, EveryMemberHasTheFixedStoredForm) {
  // Seeding gives three managed files, so five members are expected: the manifest, the database,
  // then the files in the listed order.
  seed_managed_files();
  auto manifest = test_support::write_test_backup(fresh_.database, target_);
  ASSERT_TRUE(manifest.ok()) << code_name(manifest.error());
  ASSERT_EQ(manifest->files.size(), 3u);

  const std::string bytes = test_support::read_bytes(target_);
  // The end record is the last 22 bytes, with no comment.
  EXPECT_EQ(test_support::little_endian(bytes, bytes.size() - 22, 4), 0x06054b50u);
  // The final two bytes of the end record are its comment length; zero is what lets
  // central_records find the record at size minus 22.
  EXPECT_EQ(test_support::little_endian(bytes, bytes.size() - 2, 2), 0u);

  const auto records = central_records(bytes);
  std::vector<std::string> names;
  for (const CentralRecord& record : records) names.push_back(record.name);
  EXPECT_EQ(names, (std::vector<std::string>{"manifest.json", "database/tavrel-orvanta.db", "assets/logo.png",
                                             "assets/photos/a.png", "reports/r1.csv"}));
  for (const CentralRecord& record : records) {
    SCOPED_TRACE(record.name);
    // The upper 16 bits of the external attributes carry the Unix mode, here a regular file with
    // permissions 0644, and the lower bits are zero.
    EXPECT_EQ(record.external_attributes, 0100644u << 16);
    const std::size_t local = record.local_offset;
    EXPECT_EQ(test_support::little_endian(bytes, local, 4), 0x04034b50u);
    // Method 0 means stored, so the compressed and uncompressed sizes checked below must be equal.
    EXPECT_EQ(test_support::little_endian(bytes, local + 8, 2), 0u) << "method";
    EXPECT_EQ(test_support::little_endian(bytes, local + 10, 2), 0u) << "time";
    EXPECT_EQ(test_support::little_endian(bytes, local + 12, 2), 0x0021u) << "date";
    const std::size_t name_length = test_support::little_endian(bytes, local + 26, 2);
    const std::size_t extra = local + 30 + name_length;
    // The extra field must hold at least 20 bytes: a 4-byte header plus the two 8-byte sizes of
    // the ZIP64 block read next.
    ASSERT_GE(test_support::little_endian(bytes, local + 28, 2), 20u);
    // Header id 1 with a 16-byte body is the ZIP64 extended information. Both 8-byte sizes in it
    // must equal the 4-byte size in the central record.
    EXPECT_EQ(test_support::little_endian(bytes, extra, 2), 1u) << "ZIP64 extra";
    EXPECT_EQ(test_support::little_endian(bytes, extra + 2, 2), 16u);
    EXPECT_EQ(test_support::little_endian(bytes, extra + 4, 8), record.size) << "uncompressed size";
    EXPECT_EQ(test_support::little_endian(bytes, extra + 12, 8), record.size) << "compressed size";
  }
}

TEST_F(ArchiveWriter, OtherReadersReadTheArchive) {
  seed_managed_files();
  ASSERT_TRUE(test_support::write_test_backup(fresh_.database, target_).ok());
  // The path is single-quoted so that a path with spaces stays one shell argument. The test needs
  // unzip and python3 on the path, and five names means the manifest, the database and the three
  // seeded files.
  const std::string quoted = "'" + target_.string() + "'";
  EXPECT_EQ(std::system(("unzip -tqq " + quoted + " >/dev/null").c_str()), 0) << "unzip -t";
  const std::string python =
      "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "assert z.testzip() is None; assert len(z.namelist()) == 5\" " + quoted;
  EXPECT_EQ(std::system(python.c_str()), 0) << "python zipfile";
}

// A file already sitting at the partial path is not the writer's own. The writer fails with
// Storage rather than overwrite or delete it, and no target is published.
TEST_F(ArchiveWriter, ALeftoverPartialFileIsStorageAndStaysUntouched) {
  auto prepared = test_support::prepare_test_backup(fresh_.database);
  ASSERT_TRUE(prepared.ok());
  const auto partial = partial_archive_path(out_, prepared->manifest.backup_id);
  test_support::write_bytes(partial, "someone else's");
  auto written = write_backup_archive(prepared->manifest, partial, prepared->snapshot(), fresh_.data_dir, target_);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), BackupError::Storage);
  EXPECT_EQ(test_support::read_bytes(partial), "someone else's");
  EXPECT_FALSE(std::filesystem::exists(target_));
}

// The target appears after preparation. The writer must not rename its partial file over it, and
// on failing it removes its own partial file.
TEST_F(ArchiveWriter, ATargetThatAppearedMeanwhileIsNeverReplaced) {
  auto prepared = test_support::prepare_test_backup(fresh_.database);
  ASSERT_TRUE(prepared.ok());
  test_support::write_bytes(target_, "appeared");
  const auto partial = partial_archive_path(out_, prepared->manifest.backup_id);
  auto written = write_backup_archive(prepared->manifest, partial, prepared->snapshot(), fresh_.data_dir, target_);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), BackupError::Storage);
  EXPECT_EQ(test_support::read_bytes(target_), "appeared");
  EXPECT_FALSE(std::filesystem::exists(partial));
}

// Each case rewrites the photo after prepare_test_backup hashed it. Same length with other bytes
// gives Invalid, longer content gives Limit, and shorter content gives Invalid; in every case the
// out folder ends empty.
TEST_F(ArchiveWriter, SourcesChangedAfterHashing) {
  struct Case {
    std::string name;
    std::string photo;
    BackupError expected;
  };
  const std::vector<Case> cases = {
      {"edited, same size", std::string("\x89PNG photo of AMINA", 19), BackupError::Invalid},
      {"grown", std::string("\x89PNG photo of Amina and more", 28), BackupError::Limit},
      {"shrunk", "short", BackupError::Invalid},
  };
  seed_managed_files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh preparation per case hashes the photo as restored at the end of the previous case,
    // so each case sees only its own change.
    auto prepared = test_support::prepare_test_backup(fresh_.database);
    ASSERT_TRUE(prepared.ok());
    test_support::write_bytes(fresh_.data_dir / test_support::kPhotoPath, c.photo);
    const auto partial = partial_archive_path(out_, prepared->manifest.backup_id);
    auto written =
        write_backup_archive(prepared->manifest, partial, prepared->snapshot(), fresh_.data_dir, target_);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(code_name(written.error()), code_name(c.expected));
    EXPECT_TRUE(out_listing().empty());
    // This puts back the seeded photo bytes so the next case starts from the sound content.
    test_support::write_bytes(fresh_.data_dir / test_support::kPhotoPath, std::string("\x89PNG photo of Amina", 19));
  }
}

// The photo is first moved out of the data directory, then replaced by a symlink to its new place.
// The missing file gives MissingFile, and the link gives Invalid even though it leads to the
// original bytes.
TEST_F(ArchiveWriter, AManagedFileThatVanishedOrBecameALink) {
  seed_managed_files();
  auto prepared = test_support::prepare_test_backup(fresh_.database);
  ASSERT_TRUE(prepared.ok());
  const auto photo = fresh_.data_dir / test_support::kPhotoPath;
  const auto partial = partial_archive_path(out_, prepared->manifest.backup_id);

  std::filesystem::rename(photo, fresh_.root / "moved.png");
  auto missing = write_backup_archive(prepared->manifest, partial, prepared->snapshot(), fresh_.data_dir, target_);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), BackupError::MissingFile);

  // The same prepared manifest and partial path are reused; the first failed run must have left
  // nothing that blocks the second.
  std::filesystem::create_symlink(fresh_.root / "moved.png", photo);
  auto linked = write_backup_archive(prepared->manifest, partial, prepared->snapshot(), fresh_.data_dir, target_);
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error(), BackupError::Invalid);
  EXPECT_TRUE(out_listing().empty());
}

// A first run arms fault injection with no failure, only to count the file operations. Each step
// from 1 to that count is then failed in a run of its own.
TEST_F(ArchiveWriter, AnIoFaultAtEveryStepIsStorageAndLeavesNeitherPartialNorStaging) {
  seed_managed_files();
  auto prepared = test_support::prepare_test_backup(fresh_.database);
  ASSERT_TRUE(prepared.ok());
  const auto partial = partial_archive_path(out_, prepared->manifest.backup_id);
  std::uint64_t steps = 0;
  {
    // An empty fault set arms counting without failing anything, so this run must succeed.
    platform::ScopedFileFaults count({});
    ASSERT_TRUE(
        write_backup_archive(prepared->manifest, partial, prepared->snapshot(), fresh_.data_dir, target_).ok());
    steps = platform::file_operations_since_armed();
  }
  // The counting run published the target. It must go, or the later runs would fail on a taken
  // name instead of on the injected fault.
  std::filesystem::remove(target_);
  ASSERT_GT(steps, 20u);
  for (std::uint64_t step = 1; step <= steps; ++step) {
    SCOPED_TRACE("fault at step " + std::to_string(step));
    // Busy is only an initial value, because Result needs one. The STORAGE check below shows the
    // writer really ran and was overwritten by its answer.
    Result<Manifest, BackupError> written = fail(BackupError::Busy);
    {
      platform::ScopedFileFaults faults({.fail_at = step});
      written = write_backup_archive(prepared->manifest, partial, prepared->snapshot(), fresh_.data_dir, target_);
    }
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(code_name(written.error()), "STORAGE");
    // After every injected fault the out folder must be empty: neither a partial file nor the
    // target survives.
    EXPECT_TRUE(out_listing().empty());
    // Only the prepared run's own folder (holding the snapshot) is left in the staging area.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fresh_.data_dir / kStagingFolderName),
                            std::filesystem::directory_iterator()),
              1);
  }
}

}  // namespace
}  // namespace tavrel::backup
