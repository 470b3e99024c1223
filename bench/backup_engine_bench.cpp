// The backup archive engine on a dataset of about 1 GB (10,000 employees with a ~50 KB photo each,
// 2,500 documents of ~200 KB, and the database): snapshot and sanitise, collect and hash, copy into
// the archive, flush, verify (extract, hash, check the database) and move; beside the floor of the
// same run: `zip -0 -r -q` of the same files and `sha256sum` of them, and a floor doing the work the
// engine must do (BM_BackupFloor_RequiredWork). Also the SHA-256 rate of
// OpenSSL's EVP digest (used by the engine) and of libsodium, in the engine's 64 KiB blocks.
// Run through bench/backup_engine.sh, which installs `zip` for this benchmark only.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "backup/archive_format.hpp"
#include "backup/archive_verification.hpp"
#include "backup/database_checks.hpp"
#include "backup/file_hashing.hpp"
#include "platform/sha256.hpp"
#include "backup/file_moves.hpp"
#include "backup/managed_files.hpp"
#include "backup/snapshot.hpp"
#include "backup/staging.hpp"
#include "backup/zip_writer.hpp"
#include "bench_support.hpp"
#include "backup_dataset.hpp"
#include "files/file_entries.hpp"
#include "platform/file_system.hpp"
#include "platform/random.hpp"
#include "support/temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace backup = tavrel::backup;
namespace files = tavrel::files;

// Bytes hashed per iteration of each rate benchmark: 256 MiB.
constexpr std::size_t kHashRateBytes = 256u << 20;

// Seconds elapsed since `start` on the steady clock, as a double.
double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using tavrel::bench::check;

// The dataset (backup_dataset.hpp), made once per process.
struct Dataset {
  // A temporary data folder and database created for the dataset.
  tavrel::test_support::FreshDatabase fresh;
  // Bytes of managed files written; the database file is not counted.
  std::uint64_t file_bytes = 0;

  // Writes the dataset at the environment's scale, rows included, so collecting managed files from
  // a snapshot finds every written file.
  Dataset() {
    auto connection = fresh.connect();
    file_bytes = tavrel::bench::write_backup_dataset(fresh.data_dir, tavrel::bench::backup_dataset_scale(),
                                                     &*connection);
  }
};

// Built on first use only, so the first benchmark that asks for it pays for writing the files. The
// engine benchmark times its phases by hand, so that cost is not in its result.
Dataset& dataset() {
  static Dataset instance;
  return instance;
}

void BM_Sha256Rate_OpenSSL(benchmark::State& state) {
  // Hashes the same 'x' block repeatedly until at least 256 MiB have gone in, then finishes the
  // digest.
  const std::string block(backup::kBlockBytes, 'x');
  for (auto _ : state) {
    tavrel::platform::Sha256 hash;
    for (std::size_t done = 0; done < kHashRateBytes; done += block.size()) hash.update(block);
    benchmark::DoNotOptimize(hash.finish_hex());
  }
  // Declaring iterations × 256 MiB lets the report show the hash rate in bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kHashRateBytes));
}
BENCHMARK(BM_Sha256Rate_OpenSSL)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sha256Rate_Libsodium(benchmark::State& state) {
  if (sodium_init() < 0) state.SkipWithError("sodium_init");
  const std::string block(backup::kBlockBytes, 'x');
  for (auto _ : state) {
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    for (std::size_t done = 0; done < kHashRateBytes; done += block.size()) {
      crypto_hash_sha256_update(&hash, reinterpret_cast<const unsigned char*>(block.data()), block.size());
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kHashRateBytes));
}
BENCHMARK(BM_Sha256Rate_Libsodium)->Unit(benchmark::kMillisecond)->Iterations(3);

// The engine's road, each phase timed: the same calls, in the same order, as the archive writer.
void BM_BackupEngine_1GB(benchmark::State& state) {
  Dataset& data = dataset();
  const auto& db = data.fresh.database;
  for (auto _ : state) {
    // The output folder is emptied each iteration, so the final move never finds an existing
    // archive.
    const std::filesystem::path out = data.fresh.root / "out";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);

    auto start = Clock::now();
    auto staging = backup::create_staging_dir(db.data_dir);
    check(staging.ok(), "staging");
    const auto snapshot = staging->path() / "snapshot.db";
    {
      // The live connection is scoped so it is closed once the snapshot is taken and before the
      // copy is sanitised.
      auto live = tavrel::database::Connection::open(db.db_path.string(), backup::kConnectionFlags);
      live.exec("PRAGMA foreign_keys=ON;");
      check(backup::snapshot_database(live, snapshot).ok(), "snapshot");
    }
    backup::Manifest manifest;
    auto copy = tavrel::database::Connection::open(snapshot.string(), backup::kConnectionFlags);
    // Sanitising and every later read act on the snapshot copy, never on the live database.
    check(backup::sanitize_snapshot(copy, db.data_dir).ok(), "sanitise");
    const double snapshot_seconds = seconds(start);

    start = Clock::now();
    auto set = backup::collect_managed_files(copy);
    check(set.ok(), "collect");
    std::uint64_t total = 0;
    // Each collected path is resolved under the data folder and hashed with a size limit. Its
    // entry joins the manifest and its size adds to the total.
    for (const auto& [path, expected] : *set) {
      auto file = backup::resolve_managed_file(db.data_dir, path);
      check(file.ok(), "resolve");
      auto entry = backup::hash_file_limited(file->native(), path, backup::kMaxManagedFileBytes);
      check(entry.ok(), "hash");
      total += entry->size;
      manifest.files.push_back(std::move(entry).value());
    }
    // The snapshot is hashed last, under its own member name and size limit, and its size is added
    // to the same total.
    auto database_entry = backup::hash_file_limited(snapshot.native(), backup::kDatabaseMember, backup::kMaxDatabaseBytes);
    check(database_entry.ok(), "hash database");
    total += database_entry->size;
    manifest.backup_version = backup::kBackupVersion;
    manifest.product_id = backup::kProductId;
    manifest.backup_id = tavrel::platform::new_uuid_v4();
    // A fixed timestamp text, so the manifest's bytes do not depend on the clock.
    manifest.created_at = "2026-03-14T09:26:53+00:00";
    manifest.app_version = backup::kAppVersion;
    manifest.schema_migrations = backup::read_schema_versions(copy).value();
    manifest.backup_type = backup::kBackupType;
    manifest.platform = backup::kPlatform;
    manifest.database = std::move(database_entry).value();
    // The files plus the database itself: 12,500 files at full scale give 12,501.
    manifest.total_files = manifest.files.size() + 1;
    manifest.total_bytes = total;
    // The snapshot connection is closed before the snapshot file is read back into the archive.
    copy.close();
    const double hash_seconds = seconds(start);

    start = Clock::now();
    // A hidden partial name derived from the backup id, created as a new file readable and
    // writable only by its owner.
    const auto partial = out / (".tavrel-" + manifest.backup_id + ".partial");
    auto archive = files::create_new_file(partial.native(), 0600);
    check(archive.ok(), "partial");
    {
      backup::StoredZipWriter writer(archive->get());
      std::vector<char> block(backup::kBlockBytes);
      // Text members are written as they are, with no hash. File members are streamed in
      // kBlockBytes blocks, each block hashed and then written, until a read returns 0. The digest
      // is consumed so the second hashing of each file stays in the timing.
      auto add = [&](std::string_view name, const std::string& text_or_path, bool is_text) {
        check(writer.begin_member(name).ok(), "member");
        tavrel::platform::Sha256 hash;
        if (is_text) {
          check(writer.write(text_or_path).ok(), "write");
        } else {
          auto source = files::open_for_reading(text_or_path);
          check(source.ok(), "source");
          for (;;) {
            auto got = files::read_block(source->get(), block.data(), block.size());
            check(got.ok(), "read");
            if (*got == 0) break;
            hash.update(std::string_view(block.data(), *got));
            check(writer.write(std::string_view(block.data(), *got)).ok(), "write");
          }
          benchmark::DoNotOptimize(hash.finish_hex());
        }
        check(writer.end_member().ok(), "end member");
      };
      // Members are written in a fixed order: manifest, then database, then files in manifest
      // order.
      add(backup::kManifestMember, backup::write_manifest(manifest).value(), true);
      add(backup::kDatabaseMember, snapshot.string(), false);
      for (const backup::Entry& entry : manifest.files) add(entry.path, (db.data_dir / entry.path).string(), false);
      check(writer.finish().ok(), "finish");
    }
    const double copy_seconds = seconds(start);

    start = Clock::now();
    // The archive is flushed, then its handle is reset before verification reopens it by path.
    check(tavrel::platform::sync_file(archive->get()).ok(), "flush");
    archive->reset();
    const double flush_seconds = seconds(start);

    start = Clock::now();
    {
      // As the archive writer checks the archive it has written.
      auto verified = backup::verify_backup_archive(db.data_dir, partial, backup::ArchiveTexts::AsStored);
      check(verified.ok(), "verify");
    }
    const double verify_seconds = seconds(start);

    start = Clock::now();
    // The partial file is moved to its final name in the output folder.
    check(backup::move_file_write_through(partial, out / "Tavrel.tavrel-backup").ok(), "move");
    staging.value().release();
    const double move_seconds = seconds(start);

    // The iteration's time is the sum of the six phases, so work between them, such as clearing
    // the output folder and writing counters, is left out.
    const double engine = snapshot_seconds + hash_seconds + copy_seconds + flush_seconds + verify_seconds + move_seconds;
    state.SetIterationTime(engine);
    state.counters["snapshot_s"] = snapshot_seconds;
    state.counters["hash_s"] = hash_seconds;
    state.counters["copy_s"] = copy_seconds;
    state.counters["flush_s"] = flush_seconds;
    state.counters["verify_s"] = verify_seconds;
    state.counters["move_s"] = move_seconds;
    // Megabytes of managed files, to set beside the seconds.
    state.counters["MB"] = static_cast<double>(data.file_bytes) / 1e6;
  }
}
// One iteration with manual time, in seconds, since one pass over the whole dataset is the
// measurement.
BENCHMARK(BM_BackupEngine_1GB)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// The floor: an uncompressed zip of the same files and their SHA-256 sums, as separate processes.
void BM_BackupFloor_ZipAndSha256sum(benchmark::State& state) {
  // Skips rather than fails when zip is missing, so the other benchmarks still run.
  if (std::system("command -v zip >/dev/null 2>&1") != 0) {
    state.SkipWithError("zip is not installed (bench/backup_engine.sh installs it)");
    return;
  }
  Dataset& data = dataset();
  const auto data_dir = data.fresh.data_dir;
  const auto out = data.fresh.root / "floor.zip";
  for (auto _ : state) {
    std::filesystem::remove(out);
    auto start = Clock::now();
    // Stores the files without compression (-0), recursively and quietly, from inside the data
    // folder, so archive paths are relative to it.
    const std::string zip = "cd '" + data_dir.string() + "' && zip -0 -r -q '" + out.string() +
                            "' assets tavrel-orvanta.db";
    check(std::system(zip.c_str()) == 0, "zip");
    const double zip_seconds = seconds(start);
    start = Clock::now();
    // find -print0 with xargs -0 passes every file name intact, spaces included, to sha256sum,
    // whose output is discarded.
    const std::string sums = "cd '" + data_dir.string() +
                             "' && find assets tavrel-orvanta.db -type f -print0 | xargs -0 sha256sum >/dev/null";
    check(std::system(sums.c_str()) == 0, "sha256sum");
    const double sum_seconds = seconds(start);
    // Zip and hash times are summed into the manual iteration time and also reported apart.
    state.SetIterationTime(zip_seconds + sum_seconds);
    state.counters["zip_s"] = zip_seconds;
    state.counters["sha256sum_s"] = sum_seconds;
  }
}
BENCHMARK(BM_BackupFloor_ZipAndSha256sum)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// The required-work floor: zip -0 + sha256sum twice (each file is hashed when collected and again
// while copied, so that a file changed in between is refused), the archive flushed, then re-read for
// verification (unzip, sha256sum of every extracted file, each flushed) and the database checked.
void BM_BackupFloor_RequiredWork(benchmark::State& state) {
  // All three tools are needed, otherwise the benchmark is skipped.
  if (std::system("command -v zip >/dev/null 2>&1 && command -v unzip >/dev/null 2>&1 && "
                  "command -v sqlite3 >/dev/null 2>&1") != 0) {
    state.SkipWithError("zip, unzip and sqlite3 are needed");
    return;
  }
  Dataset& data = dataset();
  const auto data_dir = data.fresh.data_dir;
  const auto out = data.fresh.root / "floor.zip";
  const auto extracted = data.fresh.root / "floor-verify";
  for (auto _ : state) {
    std::filesystem::remove(out);
    std::filesystem::remove_all(extracted);
    auto start = Clock::now();
    // One chain joined by &&: zip, two hash passes, then a sync of the archive. Any step's failure
    // stops the chain, and check throws.
    const std::string write = "cd '" + data_dir.string() + "' && zip -0 -r -q '" + out.string() +
                              "' assets tavrel-orvanta.db && find assets tavrel-orvanta.db -type f -print0 | "
                              "xargs -0 sha256sum >/dev/null && find assets tavrel-orvanta.db -type f -print0 | "
                              "xargs -0 sha256sum >/dev/null && sync '" + out.string() + "'";
    check(std::system(write.c_str()) == 0, "zip");
    const double write_seconds = seconds(start);
    start = Clock::now();
    // Extracts into a fresh folder, hashes every extracted file, syncs each one, then runs
    // SQLite's integrity check on the extracted database.
    const std::string verify = "unzip -q '" + out.string() + "' -d '" + extracted.string() + "' && cd '" +
                               extracted.string() + "' && find . -type f -print0 | xargs -0 sha256sum >/dev/null && "
                               "find . -type f -print0 | xargs -0 sync && "
                               "sqlite3 tavrel-orvanta.db 'PRAGMA integrity_check' >/dev/null";
    check(std::system(verify.c_str()) == 0, "verify");
    const double verify_seconds = seconds(start);
    state.SetIterationTime(write_seconds + verify_seconds);
    state.counters["write_s"] = write_seconds;
    state.counters["verify_s"] = verify_seconds;
  }
  // The extracted folder is removed after the run; floor.zip is left in place.
  std::filesystem::remove_all(extracted);
}
BENCHMARK(BM_BackupFloor_RequiredWork)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace
