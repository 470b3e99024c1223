#pragma once

// The backup benchmarks' dataset: at scale 1, 10,000 employees with a ~50 KB photo each and 2,500
// documents of ~200 KB (about 1 GB of managed files) under the data folder's "assets", each row
// pointing at its file. TAVREL_BACKUP_BENCH_SCALE (a fraction, default 1) shrinks it for a quick
// run: 0.1 gives 1,000 photos and 250 documents, about 100 MB.

#include <cstdint>
#include <filesystem>

#include "database/sqlite.hpp"

namespace tavrel::bench {

// TAVREL_BACKUP_BENCH_SCALE when it is a fraction in (0, 1], else 1.
double backup_dataset_scale();

// Writes the photos and documents of the dataset at `scale` under `data_dir`/assets and, when
// `connection` is given, their employee and document rows (in one transaction). Gives the bytes
// written.
std::uint64_t write_backup_dataset(const std::filesystem::path& data_dir, double scale,
                                   database::Connection* connection);

}  // namespace tavrel::bench
