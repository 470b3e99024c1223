#pragma once

// The clock import: the export file of a biometric time clock read as text, and its rows stored as
// punches with the summaries of the days they touch.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::attendance {

inline constexpr std::string_view kClockImportSource = "BIOMETRIC_IMPORT";
// A time written "HH:MM" is completed to "HH:MM:SS" with this suffix.
inline constexpr std::size_t kShortClockTimeLength = 5;
inline constexpr std::string_view kClockTimeSecondsSuffix = ":00";

// One row of a clock file as the screen cut it: the four texts, untrimmed.
struct ClockRow {
  std::string matricule;
  std::string date;
  std::string time;
  std::string event_type;
};

struct ClockImportResult {
  std::uint64_t imported_count = 0;
  std::uint64_t skipped_count = 0;
  std::vector<std::string> errors;  // one per skipped row, in row order
};

Json clock_import_result_json(const ClockImportResult& result);

// Employee number -> employee id, every employee whatever its status, matched byte for byte.
using EmployeeIndex = std::unordered_map<std::string, std::string>;

// A row that passed the checks, ready to be stored.
struct ClockPunch {
  std::string employee_id;
  std::string_view event_type;  // "CHECK_IN" or "CHECK_OUT"
  std::string time_key;         // the completed time
  std::string timestamp_utc;
};

// The punch type of a clock's code after full Unicode upper-casing ("in", "0" -> "CHECK_IN"; "out",
// "1" -> "CHECK_OUT"); empty for any other code.
std::string_view clock_punch_type(std::string_view code);

// The checks of row `number` (counted from 1) in their order: employee number, punch code, local
// date and time. Failure: the row's skip message ("Ligne n: …").
Result<ClockPunch> check_clock_row(const EmployeeIndex& index, const ClockRow& row, std::size_t number);

// Builds the index from the employees table; rows that cannot be read are left out. Throws
// database::SqliteError when the query cannot be prepared or a step fails: a part of the index would
// turn the other employees' punches into unknown numbers.
EmployeeIndex read_employee_index(database::Connection& connection);

// The import on an open connection (the permission already checked): one transaction holding the
// punches, the recomputed summaries of the touched days and the audit row "IMPORT". A failed
// recompute fails the whole call and stores nothing.
Result<ClockImportResult> import_clock_rows(database::Connection& connection, std::string_view user_id,
                                            const std::vector<ClockRow>& rows);

// The command bodies; both need "attendance.import".
Result<ClockImportResult> import_biometric_events(const database::Database& database, std::string_view user_id,
                                                  const std::vector<ClockRow>& rows);
Result<std::string> read_biometric_import_file(const database::Database& database, std::string_view user_id,
                                               std::string_view path);

}  // namespace tavrel::attendance
