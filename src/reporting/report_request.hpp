#pragma once

// The check of a report request against its definition, shared by the preview and the export, and
// the preview command's body.

#include <cstdint>
#include <string>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "reporting/report_records.hpp"
#include "reporting/report_runner.hpp"

namespace tavrel::reporting {

inline constexpr std::uint32_t kMaxReportPage = 1'000'000;
inline constexpr std::uint32_t kMaxReportPageSize = 100;
inline constexpr std::size_t kMaxFilterValueBytes = 128;
inline constexpr int kMaxReportSpanDays = 3'660;
inline constexpr std::int64_t kMinReportYear = 1900;
inline constexpr std::int64_t kMaxReportYear = 9999;

// Checks the request in a fixed order (the report gate, the export right in export mode, language,
// page, page size, sort, the filters) and runs it with the effective filters. Failures: FORBIDDEN,
// UNKNOWN_REPORT, INVALID_LANGUAGE, VALIDATION, DATABASE, and EXPORT_LIMIT from an export run.
Result<ReportPreview, ServiceError> prepare_report_request(database::Connection& connection, const std::string& user_id,
                                                           const Request& request, RunMode mode);

// The body of `preview_report`.
Result<ReportPreview, ServiceError> preview_report(const database::Database& database, const std::string& user_id,
                                                   const Request& request);

}  // namespace tavrel::reporting
