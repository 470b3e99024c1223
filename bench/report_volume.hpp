#pragma once

// A data directory with a year of records at the size of a large office, for the benchmarks of
// the reports, their exports and the dashboard: 10,000 employees, 50 departments, 300 positions,
// 12,000 contracts, the daily summaries of every working day of 2025 (about 2.6 million rows),
// 30,000 leave requests, 20,000 absences, three entitlements per employee and 15,000 declared
// overtime records, with an administrator signed in.
//
// The data directory is built once and kept under the build folder; later runs reuse it.

#include <filesystem>
#include <string>

#include "database/database.hpp"

namespace tavrel::bench_support {

struct ReportVolume {
  std::filesystem::path data_dir;  // the application data directory (holds the database file)
  std::string user_id;             // an administrator with a live session
  std::string session_id;
};

// The sizes of the volume.
inline constexpr int kEmployees = 10'000;
inline constexpr int kDepartments = 50;
inline constexpr int kPositions = 300;
inline constexpr int kContracts = 12'000;
inline constexpr int kLeaveRequests = 30'000;
inline constexpr int kAbsences = 20'000;
inline constexpr int kOvertimeRecords = 15'000;
inline constexpr const char* kVolumeYear = "2025";

// The volume's data directory, seeded on first use (a minute or so), then reused.
const ReportVolume& report_volume();

// Inserts the volume's rows on an open connection of a migrated database, in one transaction,
// with `author` as the creator of the overtime records.
void seed_report_volume(database::Connection& connection, const std::string& author);

}  // namespace tavrel::bench_support
