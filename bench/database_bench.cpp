// Start-up and per-command database costs, each beside a floor measured in the same run:
// - open_database on a fresh data directory (all migrations) and on an up-to-date one;
//   floor: the same SQL texts executed bare, one transaction per migration;
// - connect per command (open, pragmas, one statement); floor: bare sqlite3_open_v2 + the same pragmas.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/database.hpp"
#include "database/migrations.hpp"
#include "support/temp_dir.hpp"

namespace {

using tavrel::database::Database;
using tavrel::test_support::open_database_or_throw;
using tavrel::test_support::TempDir;

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr const char* kPragmas = "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;";
// One cheap read per connection, so each case prepares and steps a statement rather than only
// opening.
constexpr const char* kWarmUp = "SELECT count(*) FROM sessions";

void check(int rc, sqlite3* db) {
  // A failed open can still hand back a handle, whose message is more precise; without one, only
  // the code's text is available.
  if (rc != SQLITE_OK) throw std::runtime_error(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

void warm_up(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db, kWarmUp, -1, &stmt, nullptr), db);
  benchmark::DoNotOptimize(sqlite3_step(stmt));
  benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
  // Finalizing releases the statement so the connection can then close.
  sqlite3_finalize(stmt);
}

void BM_OpenDatabase_Fresh(benchmark::State& state) {
  for (auto _ : state) {
    // The temporary folder is created and deleted while paused, so only open_database is timed;
    // the Database is also destroyed while paused, when the inner scope ends.
    state.PauseTiming();
    {
      TempDir root;
      state.ResumeTiming();
      Database database = open_database_or_throw(root.path() / "data");
      benchmark::DoNotOptimize(database.db_path);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenDatabase_Fresh)->Unit(benchmark::kMillisecond);

void BM_Floor_BareExecOfMigrationText(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      TempDir root;
      const std::string path = (root.path() / "floor.db").string();
      state.ResumeTiming();
      sqlite3* db = nullptr;
      check(sqlite3_open_v2(path.c_str(), &db, kOpenFlags, nullptr), db);
      check(sqlite3_exec(db, kPragmas, nullptr, nullptr, nullptr), db);
      for (const auto& migration : tavrel::database::builtin_migrations()) {
        // Wrapping each migration's text in its own BEGIN and COMMIT gives one transaction per
        // migration.
        const std::string batch = "BEGIN;\n" + std::string(migration.sql) + "\nCOMMIT;";
        check(sqlite3_exec(db, batch.c_str(), nullptr, nullptr, nullptr), db);
      }
      sqlite3_close_v2(db);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Floor_BareExecOfMigrationText)->Unit(benchmark::kMillisecond);

void BM_OpenDatabase_UpToDate(benchmark::State& state) {
  TempDir root;
  const auto dir = root.path() / "data";
  { Database first = open_database_or_throw(dir); }
  for (auto _ : state) {
    Database database = open_database_or_throw(dir);
    benchmark::DoNotOptimize(database.db_path);
  }
}
BENCHMARK(BM_OpenDatabase_UpToDate)->Unit(benchmark::kMicrosecond);

void BM_Connect_PerCommand(benchmark::State& state) {
  TempDir root;
  Database database = open_database_or_throw(root.path() / "data");
  for (auto _ : state) {
    auto connection = tavrel::database::connect(database);
    if (!connection) throw std::runtime_error(connection.error());
    warm_up(connection->connection.handle());
  }
}
BENCHMARK(BM_Connect_PerCommand)->Unit(benchmark::kMicrosecond);

void BM_Floor_BareOpenWithPragmas(benchmark::State& state) {
  TempDir root;
  Database database = open_database_or_throw(root.path() / "data");
  const std::string path = database.db_path.string();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, kOpenFlags, nullptr), db);
    // Extended result codes and a 5,000 ms busy timeout are part of the floor's setup; the timeout
    // only waits when another connection holds a lock.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    check(sqlite3_exec(db, kPragmas, nullptr, nullptr, nullptr), db);
    warm_up(db);
    sqlite3_close_v2(db);
  }
}
BENCHMARK(BM_Floor_BareOpenWithPragmas)->Unit(benchmark::kMicrosecond);

}  // namespace
