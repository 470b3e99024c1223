// The swap of a restore, from the journal to the marker, on the full backup dataset (about 1 GB at
// TAVREL_BACKUP_BENCH_SCALE=1) and on a 10 MB one: the journal moved into the data folder, each of
// the three items moved into "old" and its new version into place, then the commit marker written,
// with the same calls in the same order as the restore. Only renames and folder syncs, so the two
// sizes should take about the same time. Between iterations the items are moved back (not timed).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "backup/file_moves.hpp"
#include "backup/restore_journal.hpp"
#include "backup/restore_recovery.hpp"
#include "bench_support.hpp"
#include "backup_dataset.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace backup = tavrel::backup;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 100 photos and 25 documents: about 10 MB.
constexpr double kSmallScale = 0.01;
constexpr std::size_t kDatabaseBytes = 4u << 20;

using tavrel::bench::check;

void write_file(const fs::path& path, std::size_t size) {
  fs::create_directories(path.parent_path());
  const std::string bytes(size, 'd');
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A data folder and an operation folder whose "new" holds the same three items, both at `scale`.
struct SwapSite {
  tavrel::test_support::TempDir root;
  fs::path data_dir = root.path() / "data";
  fs::path operation = data_dir / backup::kRecoveryFolderName / "op";
  std::uint64_t bytes = 0;

  explicit SwapSite(double scale) {
    for (const fs::path& side : {data_dir, operation / backup::kNewFolderName}) {
      write_file(side / backup::kRestoreItems[0], kDatabaseBytes);
      bytes += tavrel::bench::write_backup_dataset(side, scale, nullptr) + kDatabaseBytes;
      write_file(side / backup::kRestoreItems[2] / "a.csv", 1024);
    }
    fs::create_directories(operation / backup::kOldFolderName);
    // The restore's new tree reaches the swap already flushed: so do these files, or the first
    // folder syncs would wait for them.
    ::sync();
  }

  // The journal and the marker gone, the previous items back in place and the new ones in "new".
  void reset() {
    fs::remove(data_dir / backup::kRestoreJournalName);
    fs::remove(operation / backup::kCommitMarkerName);
    for (const char* item : backup::kRestoreItems) {
      fs::rename(data_dir / item, operation / backup::kNewFolderName / item);
      fs::rename(operation / backup::kOldFolderName / item, data_dir / item);
    }
    std::ofstream(operation / backup::kPreparedJournalName) << "{}";
  }
};

void run_swap(benchmark::State& state, double scale) {
  SwapSite site(scale);
  std::ofstream(site.operation / backup::kPreparedJournalName) << "{}";
  for (auto _ : state) {
    const auto start = Clock::now();
    check(backup::move_file_write_through(site.operation / backup::kPreparedJournalName,
                                          site.data_dir / backup::kRestoreJournalName)
              .ok(),
          "journal");
    for (const char* item : backup::kRestoreItems) {
      const fs::path live = site.data_dir / item;
      check(backup::move_file_write_through(live, site.operation / backup::kOldFolderName / item).ok(), "old");
      check(backup::move_file_write_through(site.operation / backup::kNewFolderName / item, live).ok(), "new");
    }
    check(backup::write_new_file_durably(site.operation / backup::kCommitMarkerName, backup::kCommitMarker).ok(),
          "marker");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.PauseTiming();
    site.reset();
    state.ResumeTiming();
  }
  state.counters["MB_each_side"] = static_cast<double>(site.bytes) / 2e6;
}

void BM_RestoreSwap_Full(benchmark::State& state) { run_swap(state, tavrel::bench::backup_dataset_scale()); }
BENCHMARK(BM_RestoreSwap_Full)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

void BM_RestoreSwap_10MB(benchmark::State& state) { run_swap(state, kSmallScale); }
BENCHMARK(BM_RestoreSwap_10MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

}  // namespace
