#pragma once

// Runs one validated report request on the command's connection: the report's data query inside a
// fixed statement frame, counted and totalled over every matching row, then one page (preview) or
// every row up to the export cap, all in one read transaction.

#include <cstdint>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"
#include "reporting/report_definitions.hpp"
#include "reporting/report_records.hpp"

namespace tavrel::reporting {

enum class RunMode { Preview, Export };

// An export holds at most this many rows; one more is EXPORT_LIMIT.
inline constexpr std::uint64_t kExportRowLimit = 10'000;

// The request must have passed prepare_report_request: its sort names a column of the definition,
// page and page size are in range and the language is "fr" or "ar". Failures: DATABASE (with the
// standard-error line), EXPORT_LIMIT (exports only, without it).
Result<ReportPreview, ServiceError> run_report_query(database::Connection& connection, const Request& request,
                                                     const ReportDefinition& definition, const Filters& filters,
                                                     RunMode mode);

// The statements of a run, for the benchmark floor and the tests: the count-and-totals statement
// and the page statement (limit and offset written into its text).
std::string report_count_statement(const ReportDefinition& definition);
std::string report_page_statement(const ReportDefinition& definition, const Request& request, std::uint64_t limit,
                                  std::uint64_t offset);
// Binds the twelve parameters of a run.
void bind_report_parameters(database::Statement& statement, const Filters& filters, const std::string& language);

}  // namespace tavrel::reporting
