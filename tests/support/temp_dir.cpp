/*
 * TempDir makes a uniquely named folder with mkdtemp and removes the whole tree on destruction.
 * FreshDatabase places a data directory inside one and opens it through open_database, with
 * restore recovery passed in. connect turns connect's Result into a value or an exception.
 */
#include "support/temp_dir.hpp"
#include "backup/restore_recovery.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>
#include <vector>

namespace tavrel::test_support {

TempDir::TempDir() {
  const std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated char buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw std::system_error(errno, std::system_category(), "mkdtemp");
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
  std::filesystem::remove_all(path_, ignored);
}

database::Database open_database_or_throw(const std::filesystem::path& data_dir) {
  Result<database::Database> opened = database::open_database(data_dir, backup::recover_interrupted_restore);
  if (!opened) throw std::runtime_error("open_database failed: " + opened.error());
  return std::move(opened).value();
}

// Members start in declaration order: root first, then data_dir computed from it, then database
// opened on data_dir.
FreshDatabase::FreshDatabase() : data_dir(root / "data"), database(open_database_or_throw(data_dir)) {}

database::DbConnection FreshDatabase::connect() const {
  Result<database::DbConnection> connection = database::connect(database);
  if (!connection) throw std::runtime_error("connect failed: " + connection.error());
  return std::move(connection).value();
}

}  // namespace tavrel::test_support
