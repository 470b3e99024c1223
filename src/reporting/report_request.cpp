/*
 * Checks a report request against its catalogue definition before any data query runs. The order
 * is the report lookup, the export right in export mode, the language, the page and page size, the
 * sort column, and then the filters. `effective_filters` settles the values the query will use,
 * and `prepare_report_request` hands them to `run_report_query`.
 */
#include "reporting/report_request.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include "access/rbac.hpp"
#include "core/date_keys.hpp"
#include "core/unicode_text.hpp"
#include "employees/employee_status.hpp"
#include "reporting/report_catalog.hpp"
#include "reporting/report_clock.hpp"

namespace tavrel::reporting {

namespace {

constexpr std::array<std::string_view, 6> kContractTypes{"CDI", "CDD", "STAGE", "AUTRE", "ANAPEC", "INTERIM"};

template <std::size_t N>
bool is_one_of(const std::string& value, const std::array<std::string_view, N>& allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// The text filters with their keys, in the order in which they are checked.
std::array<std::pair<std::string_view, const std::optional<std::string>*>, 10> text_filters(const Filters& f) {
  return {{{"contractType", &f.contractType},
           {"dateFrom", &f.dateFrom},
           {"dateTo", &f.dateTo},
           {"employeeId", &f.employeeId},
           {"departmentId", &f.departmentId},
           {"positionId", &f.positionId},
           {"employeeStatus", &f.employeeStatus},
           {"status", &f.status},
           {"leaveTypeId", &f.leaveTypeId},
           {"periodId", &f.periodId}}};
}

// The filters as the report will run them, or VALIDATION.
Result<Filters, ServiceError> effective_filters(const ReportDefinition& definition, const Filters& given) {
  // Every refusal gives the same VALIDATION, without naming the key that failed.
  const auto refused = fail(ServiceError::Validation);
  for (const auto& [key, value] : text_filters(given)) {
    if (!value->has_value()) continue;
    const std::string& text = **value;
    // A filter the definition does not take is refused, not silently dropped.
    if (!definition.accepts_filter(key)) return refused;
    if (core::trim_white_space(text).empty()) return refused;
    // The limit is in bytes, not characters: 128 bytes hold 64 two-byte Arabic letters.
    if (text.size() > kMaxFilterValueBytes) return refused;
  }
  if (given.year && !definition.accepts_filter("year")) return refused;
  if (given.contractType && !is_one_of(*given.contractType, kContractTypes)) return refused;

  std::optional<std::chrono::sys_days> from;
  std::optional<std::chrono::sys_days> to;
  // Runs the same check over both date bounds and writes each parsed day into `from` or `to`.
  for (auto [text, day] : {std::pair{&given.dateFrom, &from}, std::pair{&given.dateTo, &to}}) {
    if (!text->has_value()) continue;
    if (!core::is_valid_date_key(**text)) return refused;
    const auto parsed = core::parse_date_key(**text);
    if (!parsed) return refused;
    *day = std::chrono::sys_days(*parsed);
  }
  // The period needs both bounds or neither; a single bound is refused.
  if (from.has_value() != to.has_value()) return refused;
  if (from && to) {
    // From 2024-01-01 to 2024-12-31 the span is 365 and passes. The same day gives 0 and passes,
    // while an end before the start is negative and is refused.
    const auto span = (*to - *from).count();
    if (span < 0 || span > kMaxReportSpanDays) return refused;
  }

  if (given.employeeStatus && !is_one_of(*given.employeeStatus, employees::kEmployeeStatuses)) return refused;
  if (given.status &&
      std::find(definition.statuses.begin(), definition.statuses.end(), *given.status) == definition.statuses.end()) {
    return refused;
  }

  Filters effective = given;
  // When the definition takes a year, a missing one defaults to the current report year and is
  // range-checked. Otherwise the year is cleared, so parameter ?10 is bound as null.
  if (definition.accepts_filter("year")) {
    const std::int64_t year = given.year.value_or(current_report_year());
    if (year < kMinReportYear || year > kMaxReportYear) return refused;
    effective.year = year;
  } else {
    effective.year.reset();
  }
  return effective;
}

}  // namespace

Result<ReportPreview, ServiceError> prepare_report_request(database::Connection& connection, const std::string& user_id,
                                                           const Request& request, RunMode mode) {
  auto definition = find_report(connection, user_id, request.code);
  if (!definition) return fail(definition.error());
  // The export right is checked only in export mode, and only after the report itself has been
  // allowed.
  if (mode == RunMode::Export) {
    if (auto allowed = access::require_active_permission(connection, user_id, "reports.export"); !allowed) {
      return fail(allowed.error());
    }
  }
  if (request.language != "fr" && request.language != "ar") return fail(ServiceError::InvalidLanguage);
  // Pages count from 1, because the runner's offset is (page - 1) * pageSize.
  if (request.page < 1 || request.page > kMaxReportPage) return fail(ServiceError::Validation);
  if (request.pageSize < 1 || request.pageSize > kMaxReportPageSize) return fail(ServiceError::Validation);
  // The sort key must name one of the definition's columns; the runner then uses that column's
  // key, never the request's text.
  if (definition->find_column(request.sort) == nullptr) return fail(ServiceError::Validation);
  auto filters = effective_filters(definition.value(), request.filters);
  if (!filters) return fail(filters.error());
  return run_report_query(connection, request, definition.value(), filters.value(), mode);
}

Result<ReportPreview, ServiceError> preview_report(const database::Database& database, const std::string& user_id,
                                                   const Request& request) {
  // The preview opens its own connection, and a failure to connect is reported as DATABASE.
  auto connection = database::connect(database);
  if (!connection) return fail(ServiceError::Database);
  return prepare_report_request(connection.value().connection, user_id, request, RunMode::Preview);
}

}  // namespace tavrel::reporting
