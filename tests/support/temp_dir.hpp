#pragma once

// Test fixtures shared by every suite: a temporary folder removed at the end of the test, and a
// fresh data directory opened exactly as the application opens it at start-up.

#include <filesystem>
#include <string>

#include "database/database.hpp"

namespace tavrel::test_support {

// A new empty folder under the system's temporary directory; removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

// Runs open_database on `data_dir`; throws std::runtime_error with its error text on failure
// (GoogleTest reports the exception as a test failure).
database::Database open_database_or_throw(const std::filesystem::path& data_dir);

// The data directory of an installation whose XDG data home is `root`/data.
inline std::filesystem::path data_dir_under(const TempDir& root) { return root / "data" / "com.tavrel.orvanta"; }

// A fresh temporary data directory ("data" inside a TempDir) opened with open_database: the whole
// schema, the instance lock held. Members end in reverse order: the database (and its lock) first,
// then the folder.
struct FreshDatabase {
  FreshDatabase();

  TempDir root;
  std::filesystem::path data_dir;
  database::Database database;

  // A counted command connection; throws std::runtime_error with connect's error text on failure.
  database::DbConnection connect() const;
};

}  // namespace tavrel::test_support
