// Fills an installation's data folder with the backup benchmarks' dataset (backup_dataset.hpp):
// the managed files under "assets" and their rows in the database, which must exist (a finished
// initial setup) and be closed by every other process.
// Usage: tavrel_backup_dataset DATA_DIR   (the size follows TAVREL_BACKUP_BENCH_SCALE)

#include <cstdio>
#include <exception>
#include <filesystem>

#include "backup_dataset.hpp"
#include "database/sqlite.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tavrel_backup_dataset DATA_DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path data_dir = argv[1];
  const std::filesystem::path database = data_dir / "tavrel-orvanta.db";
  if (!std::filesystem::is_regular_file(database)) {
    std::fprintf(stderr, "no database at %s\n", database.c_str());
    return 1;
  }
  try {
    auto connection = tavrel::database::Connection::open(database.string(), SQLITE_OPEN_READWRITE);
    connection.exec("PRAGMA busy_timeout=5000;");
    const auto bytes =
        tavrel::bench::write_backup_dataset(data_dir, tavrel::bench::backup_dataset_scale(), &connection);
    connection.exec("PRAGMA wal_checkpoint(TRUNCATE);");
    connection.close();
    std::printf("%.1f MB of managed files\n", static_cast<double>(bytes) / 1e6);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dataset: %s\n", error.what());
    return 1;
  }
  return 0;
}
