#pragma once

// Exports of a report: the CSV writer, the stored export file in the folder "reports" of the data
// directory with its row in `report_exports` and its audit row, and the command's body.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "reporting/report_records.hpp"

namespace tavrel::reporting {

inline constexpr std::string_view kReportsFolder = "reports";

struct ReportExportResult {
  std::string id;
  std::string filename;
  std::string format;
  std::uint64_t row_count = 0;
  std::uint64_t byte_count = 0;
};

Json to_json(const ReportExportResult& result);

// One CSV cell: with `guard`, an apostrophe before a leading "=", "+", "-", "@", tab or carriage
// return; every double quote doubled; the whole in double quotes.
std::string escape_csv_cell(std::string_view text, bool guard);

// The CSV file of an export run: UTF-8 with a byte order mark, ";" between cells, CR LF after every
// line, the headings in the request's language. VALIDATION when a money cell is not an integer.
Result<std::string, ServiceError> build_report_csv(const ReportPreview& result, std::string_view language);

// Runs the request in export mode, builds the file, stores and records it. Failures: VALIDATION,
// FORBIDDEN, UNKNOWN_REPORT, INVALID_LANGUAGE, EXPORT_LIMIT, MISSING_COMPANY, PDF_GENERATION,
// STORAGE, DATABASE; a failure leaves no file and no row.
Result<ReportExportResult, ServiceError> export_report_file(database::Connection& connection,
                                                            const std::filesystem::path& data_dir,
                                                            const std::string& user_id, const Request& request,
                                                            std::string_view format);

// The body of `generate_report_export`.
Result<ReportExportResult, ServiceError> generate_report_export(const database::Database& database,
                                                                const std::string& user_id, const Request& request,
                                                                const std::string& format);

// For tests: runs `hook` once the file's bytes are on disk, just before they are recorded.
class ScopedExportRecordingHook {
 public:
  explicit ScopedExportRecordingHook(std::function<void()> hook);
  ScopedExportRecordingHook(const ScopedExportRecordingHook&) = delete;
  ScopedExportRecordingHook& operator=(const ScopedExportRecordingHook&) = delete;
  ~ScopedExportRecordingHook();
};

}  // namespace tavrel::reporting
