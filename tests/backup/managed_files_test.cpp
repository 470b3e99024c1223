// collect_managed_files, resolve_managed_file and create_staging_dir.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/managed_files.hpp"
#include "backup/staging.hpp"
#include "support/backup_archives.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::backup {
namespace {

// Only the columns the collection reads, so cases can hold what the full schema forbids.
constexpr const char* kMinimalSchema =
    "CREATE TABLE employees(photo_path);"
    "CREATE TABLE employee_documents(file_path);"
    "CREATE TABLE companies(logo_path);"
    "CREATE TABLE report_exports(filename, byte_count, checksum);";

// The columns are untyped, so rows can hold text or fractional byte counts that a typed schema
// would forbid.
database::Connection minimal_database(const std::string& sql) {
  database::Connection connection = test_support::open_memory_database();
  connection.exec(kMinimalSchema);
  connection.exec(sql);
  return connection;
}

// Each collected path, with ":<size>" appended when it carries an expected size, e.g.
// "reports/r1.csv:31".
std::vector<std::string> paths_of(const ManagedFileSet& set) {
  std::vector<std::string> paths;
  for (const auto& [path, expected] : set) paths.push_back(path + (expected ? ":" + std::to_string(expected->size) : ""));
  return paths;
}

TEST(ManagedFiles, CollectionMergesSharedPathsInBytewiseOrder) {
  // Three rows name b.png and must merge into one entry; the backslash path must come out with
  // forward slashes; the NULL photo must be skipped.
  database::Connection connection = minimal_database(
      "INSERT INTO employees VALUES ('assets/photos/b.png'), ('assets/photos/b.png'), ('assets\\photos\\A.png'),"
      " (NULL);"
      "INSERT INTO employee_documents VALUES ('assets/documents/e1/d1');"
      "INSERT INTO companies VALUES ('assets/photos/b.png');"
      "INSERT INTO report_exports VALUES ('r1.csv', 31, 'abc');");
  auto set = collect_managed_files(connection);
  ASSERT_TRUE(set.ok());
  // Bytewise order puts "assets/documents" before "assets/photos" and 'A' (0x41) before 'b'
  // (0x62); the export name gains the "reports/" prefix and its byte_count.
  EXPECT_EQ(paths_of(*set), (std::vector<std::string>{"assets/documents/e1/d1", "assets/photos/A.png",
                                                      "assets/photos/b.png", "reports/r1.csv:31"}));
  // The export's checksum column becomes the expected sha256.
  EXPECT_EQ(set->at("reports/r1.csv")->sha256, "abc");
  // Empty tables give an empty set, not an error.
  database::Connection nothing = minimal_database("");
  auto empty = collect_managed_files(nothing);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

TEST(ManagedFiles, CollectionRefusals) {
  struct Case {
    std::string name;
    std::string sql;
    BackupError expected;
  };
  // Each column has its own allowed top folder; byte_count must be a non-negative integer value,
  // so the text '1' and 1.5 are refused; duplicate export names are refused even when the rows are
  // identical; an empty path is MissingFile, not Invalid.
  const std::vector<Case> cases = {
      {"a photo under reports/", "INSERT INTO employees VALUES ('reports/x.png');", BackupError::Invalid},
      {"a document outside assets/", "INSERT INTO employee_documents VALUES ('docs/x.pdf');", BackupError::Invalid},
      {"an export name that collides", "INSERT INTO report_exports VALUES ('x.csv', 1, 'a'), ('x.csv', 1, 'a');",
       BackupError::Invalid},
      {"an export name that leaves reports/", "INSERT INTO report_exports VALUES ('../x.csv', 1, 'a');",
       BackupError::Invalid},
      {"a negative byte count", "INSERT INTO report_exports VALUES ('x.csv', -1, 'a');", BackupError::Invalid},
      {"a byte count that is text", "INSERT INTO report_exports VALUES ('x.csv', '1', 'a');", BackupError::Invalid},
      {"a fractional byte count", "INSERT INTO report_exports VALUES ('x.csv', 1.5, 'a');", BackupError::Invalid},
      {"an empty photo path", "INSERT INTO employees VALUES ('');", BackupError::MissingFile},
      {"an empty logo path", "INSERT INTO companies VALUES ('');", BackupError::MissingFile},
      {"a path breaking the rule", "INSERT INTO employees VALUES ('assets/con.png');", BackupError::Invalid},
  };
  for (const Case& c : cases) {
    database::Connection connection = minimal_database(c.sql);
    auto set = collect_managed_files(connection);
    ASSERT_FALSE(set.ok()) << c.name;
    // Comparing code names makes a failure print readable names.
    EXPECT_EQ(code_name(set.error()), code_name(c.expected)) << c.name;
  }
  // No schema at all: the query error comes back as Invalid.
  database::Connection broken = test_support::open_memory_database();
  auto set = collect_managed_files(broken);
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error(), BackupError::Invalid) << "a database error";
}

TEST(ManagedFiles, AtMost100000DistinctPaths) {
  // 100 000 is accepted and 100 001 refused; the 500 document rows and the company row repeat
  // existing photo paths, so the limit counts distinct paths, not rows.
  for (const int distinct : {100'000, 100'001}) {
    database::Connection connection = minimal_database("");
    connection.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(distinct) +
                    ") INSERT INTO employees SELECT 'assets/p/' || i || '.png' FROM n;"
                    "INSERT INTO employee_documents SELECT photo_path FROM employees LIMIT 500;"
                    "INSERT INTO companies VALUES ('assets/p/1.png');");
    auto set = collect_managed_files(connection);
    if (distinct == 100'000) {
      ASSERT_TRUE(set.ok());
      EXPECT_EQ(set->size(), 100'000u);
    } else {
      ASSERT_FALSE(set.ok());
      EXPECT_EQ(set.error(), BackupError::Limit);
    }
  }
}

TEST(ManagedFiles, ResolutionWalksWithoutFollowingLinks) {
  test_support::TempDir root;
  const auto data = root / "data";
  test_support::write_bytes(data / "assets/photos/a.png", "a");
  test_support::write_bytes(root / "outside/b.png", "b");
  // A folder named like a file, to show that only a regular file is accepted.
  std::filesystem::create_directories(data / "assets/folder.png");
  // A directory link and a file link, each pointing outside the data folder.
  std::filesystem::create_directory_symlink(root / "outside", data / "assets/linked");
  std::filesystem::create_symlink(root / "outside/b.png", data / "assets/b.png");
  // A regular file in the place of a folder, for "reports/file/x".
  test_support::write_bytes(data / "reports/file", "not a folder");

  auto found = resolve_managed_file(data, "assets/photos/a.png");
  ASSERT_TRUE(found.ok());
  // The result is the data folder joined with the relative path.
  EXPECT_EQ(*found, data / "assets/photos/a.png");

  struct Case {
    std::string path;
    BackupError expected;
  };
  // A missing file or a missing parent folder is MissingFile; a link anywhere on the way, a
  // non-file, a file used as a folder, "..", or an unknown top folder is Invalid.
  const std::vector<Case> cases = {
      {"assets/photos/missing.png", BackupError::MissingFile},
      {"assets/nowhere/x.png", BackupError::MissingFile},
      {"assets/linked/b.png", BackupError::Invalid},
      {"assets/b.png", BackupError::Invalid},
      {"assets/folder.png", BackupError::Invalid},
      {"reports/file/x", BackupError::Invalid},
      {"assets/../data/assets/photos/a.png", BackupError::Invalid},
      {"other/a.png", BackupError::Invalid},
  };
  for (const Case& c : cases) {
    auto resolved = resolve_managed_file(data, c.path);
    ASSERT_FALSE(resolved.ok()) << c.path;
    EXPECT_EQ(code_name(resolved.error()), code_name(c.expected)) << c.path;
  }
}

TEST(StagingFolders, EachRunGetsItsOwnFolderRemovedWithIt) {
  test_support::TempDir root;
  const auto data = root / "data";
  auto first = create_staging_dir(data);
  auto second = create_staging_dir(data);
  ASSERT_TRUE(first.ok() && second.ok());
  // Each call gets a distinct folder under data/<kStagingFolderName>, readable and writable by the
  // owner only.
  EXPECT_NE(first->path(), second->path());
  EXPECT_EQ(first->path().parent_path(), data / kStagingFolderName);
  EXPECT_EQ(std::filesystem::status(first->path()).permissions(), std::filesystem::perms::owner_all);
  test_support::write_bytes(first->path() / "deep/file", "x");
  // A link inside the staging folder points to root/keep, whose file must outlive the removal.
  std::filesystem::create_symlink(root / "keep", first->path() / "deep/link");
  test_support::write_bytes(root / "keep/precious", "kept");
  const auto path = first->path();
  // Releasing the staging value removes its folder and everything in it.
  first.value().release();
  EXPECT_FALSE(std::filesystem::exists(path));
  // Removal deleted the link itself, not what it points to.
  EXPECT_EQ(test_support::read_bytes(root / "keep/precious"), "kept");
  // The other run's folder is untouched.
  EXPECT_TRUE(std::filesystem::exists(second->path()));
}

TEST(StagingFolders, AStagingAreaThatIsALinkIsRefused) {
  test_support::TempDir root;
  const auto data = root / "data";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(root / "elsewhere");
  // The staging area itself is a link to another folder.
  std::filesystem::create_directory_symlink(root / "elsewhere", data / kStagingFolderName);
  auto staging = create_staging_dir(data);
  ASSERT_FALSE(staging.ok());
  EXPECT_EQ(staging.error(), BackupError::Invalid);
  // Nothing was created through the link.
  EXPECT_TRUE(std::filesystem::is_empty(root / "elsewhere"));
}

}  // namespace
}  // namespace tavrel::backup
