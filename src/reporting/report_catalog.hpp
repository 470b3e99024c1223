#pragma once

// The catalogue a user may open, the option lists of the filter form, the employee search of a
// report, and the gate that every command naming a report goes through.

#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "reporting/report_definitions.hpp"

namespace tavrel::reporting {

// One entry of a picker.
struct ReportOption {
  std::string id;
  std::string label;
};

struct ReportCatalog {
  std::vector<ReportDefinition> reports;
  std::string today;
  bool can_export = false;
  std::vector<ReportOption> employees;
  std::vector<ReportOption> departments;
  std::vector<ReportOption> positions;
  std::vector<ReportOption> leave_types;
  std::vector<ReportOption> periods;  // always empty
};

// The longest employee search, in bytes as given.
inline constexpr std::size_t kMaxEmployeeSearchBytes = 128;

// The definition of `code` (exact bytes) for a user holding "reports.view" and the report's own
// permission. Failures: FORBIDDEN (checked before the code is looked at), UNKNOWN_REPORT, DATABASE.
Result<ReportDefinition, ServiceError> find_report(database::Connection& connection, std::string_view user_id,
                                                   std::string_view code);

// The definitions, in order, whose permission the active user holds; a failed check drops the report.
std::vector<ReportDefinition> visible_reports(database::Connection& connection, std::string_view user_id,
                                              std::vector<ReportDefinition> definitions);

// Runs an id-and-label query; DATABASE (with the standard-error line) on any failure.
Result<std::vector<ReportOption>, ServiceError> load_option_list(database::Connection& connection,
                                                                 std::string_view sql);

// The two commands' bodies.
Result<ReportCatalog, ServiceError> get_report_catalog(const database::Database& database, const std::string& user_id);
Result<std::vector<ReportOption>, ServiceError> search_report_employees(const database::Database& database,
                                                                        const std::string& user_id,
                                                                        const std::string& code,
                                                                        const std::string& search);

Json to_json(const ReportOption& option);
Json to_json(const std::vector<ReportOption>& options);
Json to_json(const ReportCatalog& catalog);

}  // namespace tavrel::reporting
