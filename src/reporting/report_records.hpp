#pragma once

// A report request as the screens send it, and one run's result as it goes back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "invoke/decoding.hpp"
#include "reporting/report_definitions.hpp"

namespace tavrel::reporting {

// The filter values of a request. Every key is optional (null is absent); an unknown key is refused.
struct Filters {
  std::optional<std::string> contractType;
  std::optional<std::string> dateFrom;
  std::optional<std::string> dateTo;
  std::optional<std::string> employeeId;
  std::optional<std::string> departmentId;
  std::optional<std::string> positionId;
  std::optional<std::string> employeeStatus;
  std::optional<std::string> status;
  std::optional<std::string> leaveTypeId;
  std::optional<std::string> periodId;
  std::optional<std::int64_t> year;

  static constexpr std::string_view kRecordName = "Filters";
  static constexpr bool kRefuseUnknownKeys = true;
  static void describe(invoke::RecordFields<Filters>& f);
};

// One report request. Every key is required; an unknown key is refused.
struct Request {
  std::string code;
  Filters filters;
  std::uint32_t page = 0;
  std::uint32_t pageSize = 0;
  std::string sort;
  bool descending = false;
  std::string language;

  static constexpr std::string_view kRecordName = "Request";
  static constexpr bool kRefuseUnknownKeys = true;
  static void describe(invoke::RecordFields<Request>& f);
};

// The total of one totalled column over every matching row, as exact decimal text.
struct ReportTotal {
  std::string key;
  std::string value;
};

struct ReportRow {
  std::string id;
  std::optional<std::string> employee_id;
  std::vector<std::string> cells;  // one per definition column, in column order
};

struct ReportPreview {
  ReportDefinition definition;
  Filters filters;  // the effective filters
  std::string generated_at;
  std::uint64_t total = 0;
  std::vector<ReportTotal> totals;
  std::vector<ReportRow> rows;
  std::uint32_t page = 0;
  std::uint32_t page_size = 0;
};

// All eleven filter keys in declared order, an absent value as null.
Json to_json(const Filters& filters);
Json to_json(const ReportPreview& preview);

}  // namespace tavrel::reporting
