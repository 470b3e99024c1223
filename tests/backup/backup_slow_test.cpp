// The slow tier of the archive engine: the member count at which the ZIP64 end records appear, and
// managed files at the size limit (sparse files). Skipped unless TAVREL_SLOW_TESTS=1 (see
// scripts/backup-slow-tests.sh); each case takes from seconds to minutes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "backup/archive_format.hpp"
#include "backup/archive_verification.hpp"
#include "backup/file_hashing.hpp"
#include "support/backup_archives.hpp"
#include "support/slow_tier.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::backup {
namespace {

using test_support::slow_tier;

// Meant as the first statement of a test: GTEST_SKIP returns from it when the slow tier is off.
#define SKIP_UNLESS_SLOW_TIER() \
  if (!slow_tier()) GTEST_SKIP() << "slow tier: set TAVREL_SLOW_TESTS=1"

// Wall time in seconds, for the printed figures only.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seeds `count` report exports of a few bytes each, files included.
void seed_exports(test_support::FreshDatabase& fresh, int count) {
  // The single user 'u1' is the actor of every export row.
  auto connection = fresh.connect();
  connection->exec("INSERT INTO users(id, full_name, username, password_hash) VALUES ('u1', 'O', 'o', 'x');");
  // One transaction around all inserts keeps tens of thousands of rows fast.
  connection->exec("BEGIN");
  auto insert = connection->prepare(
      "INSERT INTO report_exports(id, actor_id, report_code, filename, format, checksum, row_count, byte_count) "
      "VALUES (?1, 'u1', 'r', ?2, 'csv', ?3, 1, ?4)");
  for (int i = 0; i < count; ++i) {
    const std::string name = "e" + std::to_string(i) + ".csv";
    // Each file holds "<i>\n", e.g. i = 12 gives "12\n", 3 bytes, and its checksum and byte_count
    // are derived from exactly those bytes.
    const std::string bytes = std::to_string(i) + "\n";
    test_support::write_bytes(fresh.data_dir / "reports" / name, bytes);
    insert.bind_all(std::to_string(i), name, test_support::sha256_hex(bytes), static_cast<std::int64_t>(bytes.size()));
    insert.run();
    // Resetting lets the one prepared statement be bound again for the next row.
    insert.reset();
  }
  connection->exec("COMMIT");
}

TEST(BackupSlowTier, Zip64EndRecordsFrom65535Members) {
  SKIP_UNLESS_SLOW_TIER();
  // With the two further members (the printed count is managed + 2) these give 65 534 and 65 535
  // members, one on each side of the point where the test expects ZIP64 end records.
  for (const int managed : {65'532, 65'533}) {
    SCOPED_TRACE(std::to_string(managed) + " managed files");
    test_support::FreshDatabase fresh;
    seed_exports(fresh, managed);
    const auto target = fresh.root / "big.tavrel-backup";
    const auto start = std::chrono::steady_clock::now();
    auto written = test_support::write_test_backup(fresh.database, target);
    ASSERT_TRUE(written.ok()) << code_name(written.error());
    std::cout << "[ figures ] " << managed + 2 << " members written and verified in " << seconds_since(start)
              << " s\n";
    const std::string bytes = test_support::read_bytes(target);
    // The ZIP64 end-of-central-directory locator (signature 0x07064b50, 20 bytes) sits just before
    // the 22-byte end record, hence size - 42; this assumes the archive has no trailing comment.
    const bool zip64 = test_support::little_endian(bytes, bytes.size() - 42, 4) == 0x07064b50u;
    EXPECT_EQ(zip64, managed + 2 >= 65'535);
    // Offset 10 of the end record is its 2-byte total entry count: the real count up to 0xFFFF,
    // then 0xFFFF itself, e.g. 65 535 gives 0xFFFF.
    EXPECT_EQ(test_support::little_endian(bytes, bytes.size() - 22 + 10, 2), static_cast<std::uint64_t>(std::min(managed + 2, 0xFFFF)));
    if (zip64) {
      // The same archive without its ZIP64 records: the plain end record's 0xFFFF is a real count.
      std::string plain = bytes.substr(0, bytes.size() - 98) + bytes.substr(bytes.size() - 22);
      const auto plain_path = fresh.root / "plain.tavrel-backup";
      test_support::write_bytes(plain_path, plain);
      // The plain-record archive must still verify, with the 0xFFFF count taken at face value.
      auto staged = verify_backup_archive(fresh.data_dir, plain_path);
      ASSERT_TRUE(staged.ok()) << code_name(staged.error());
      EXPECT_EQ(staged->manifest.files.size(), 65'533u);
    }
  }
}

TEST(BackupSlowTier, ManagedFileAtTheSizeLimit) {
  SKIP_UNLESS_SLOW_TIER();
  // Exactly at the limit and one byte over it.
  for (const std::uint64_t size : {kMaxManagedFileBytes, kMaxManagedFileBytes + 1}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    test_support::FreshDatabase fresh;
    {
      auto connection = fresh.connect();
      connection->exec("INSERT INTO companies(id, name, logo_path) VALUES ('c1', 'A', 'assets/huge.png');");
    }
    const auto huge = fresh.data_dir / "assets/huge.png";
    // The PNG signature bytes come first; resize_file then grows the file to `size`, the rest
    // reading as zeros.
    test_support::write_bytes(huge, "\x89PNG");
    std::filesystem::resize_file(huge, size);  // sparse

    // Hashed with the same limit as the backup, so both paths are checked to agree on Limit.
    auto hashed = hash_file_limited(huge.native(), "assets/huge.png", kMaxManagedFileBytes);
    const auto target = fresh.root / "huge.tavrel-backup";
    const auto start = std::chrono::steady_clock::now();
    auto written = test_support::write_test_backup(fresh.database, target);
    if (size == kMaxManagedFileBytes) {
      ASSERT_TRUE(hashed.ok());
      EXPECT_EQ(hashed->size, size);
      ASSERT_TRUE(written.ok()) << code_name(written.error());
      std::cout << "[ figures ] 512 MiB archive written and verified in " << seconds_since(start) << " s\n";
    } else {
      ASSERT_FALSE(hashed.ok());
      EXPECT_EQ(hashed.error(), BackupError::Limit);
      ASSERT_FALSE(written.ok());
      EXPECT_EQ(written.error(), BackupError::Limit);
      // A backup refused for size leaves no archive at the target.
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
}

}  // namespace
}  // namespace tavrel::backup
