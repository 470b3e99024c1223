#pragma once

// The read frame shared by the two dashboard commands that take a user (overview and trends):
// the "filters" argument, the caller's permission set, the scope built from the filters and two
// settings, the SQL prefix that puts the scope and the employees in scope at every query's
// disposal, and the section shape in which each part of an answer reports its data or its failure.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"
#include "invoke/decoding.hpp"

namespace tavrel::reporting {

// The "filters" argument: four optional texts, taken unchanged (an empty text is given and empty).
// Object form: unknown keys ignored, null or missing means not given; array form: exactly four
// elements in this order, each null or a string.
struct DashboardFilters {
  std::optional<std::string> referenceDate;
  std::optional<std::string> month;
  std::optional<std::string> departmentId;
  std::optional<std::string> employeeStatus;

  static constexpr std::string_view kRecordName = "Filters";
  static void describe(invoke::RecordFields<DashboardFilters>& f) {
    f("referenceDate", &DashboardFilters::referenceDate)("month", &DashboardFilters::month)(
        "departmentId", &DashboardFilters::departmentId)("employeeStatus", &DashboardFilters::employeeStatus);
  }
};

// Bounds of the scope.
inline constexpr std::int64_t kMinDeadlineDays = 1;
inline constexpr std::int64_t kMaxDeadlineDays = 365;
inline constexpr int kMinMonthYear = 1901;
inline constexpr int kMaxMonthYear = 9998;
inline constexpr std::size_t kMaxDepartmentIdBytes = 128;
inline constexpr std::size_t kMonthBytes = 7;
inline constexpr std::string_view kDefaultTimezone = "Africa/Casablanca";
inline constexpr std::string_view kDefaultDeadlineDays = "30";

// The dates and bounds every dashboard query of one call works with.
struct DashboardScope {
  std::string referenceDate;
  std::string month;
  std::string start;
  std::string end;
  std::string previousStart;
  std::string previousEnd;
  std::optional<std::string> departmentId;
  std::optional<std::string> employeeStatus;
  std::string timezone;
  std::int64_t deadlineDays = 0;
};

Json scope_json(const DashboardScope& scope);

// The permission codes of the caller.
using PermissionSet = std::set<std::string, std::less<>>;

inline bool holds(const PermissionSet& permissions, std::string_view code) {
  return permissions.find(code) != permissions.end();
}

// FORBIDDEN unless the user exists and is active; DATABASE when a query fails.
Result<PermissionSet, ServiceError> load_dashboard_permissions(database::Connection& connection,
                                                               std::string_view user_id);

// The scope of one call; VALIDATION for bad filters, a bad "timezone" or "dashboard_deadline_days"
// setting; DATABASE when a setting cannot be read. Reads both settings on every call.
Result<DashboardScope, ServiceError> dashboard_context(database::Connection& connection,
                                                       const DashboardFilters& filters);

// "dashboard_deadline_days" as stored, read by the shared decimal reader (an optional sign and
// digits only) and kept within 64 bits; nothing otherwise. The range check is the caller's.
std::optional<std::int64_t> parse_deadline_days(std::string_view text);

// Put in front of every section query; ?1..?8 are the scope values (see bind_scope).
inline constexpr std::string_view kDashboardScopePrefix =
    "WITH scope AS (SELECT ?1 department,?2 status,?3 start,?4 end,?5 reference,?6 previous_start,?7 "
    "previous_end,?8 deadline), staff AS (SELECT e.* FROM employees e,scope s WHERE (s.department IS NULL OR "
    "e.department_id=s.department) AND (s.status IS NULL OR e.status=s.status)) ";

// Prepares the prefix followed by `select` and binds the eight scope values. Throws database::SqliteError
// (also when the statement does not have exactly eight parameters).
database::Statement prepare_scoped(database::Connection& connection, const DashboardScope& scope,
                                   std::string_view select);

// The single row of a count statement; throws when none comes back.
void step_single_row(database::Statement& statement);

// One section of an answer: its data, or nothing when its queries failed ("QUERY_FAILED").
template <typename T>
struct Section {
  std::optional<T> data;
};

// The section's JSON form {"data": …, "error": null|"QUERY_FAILED"}.
template <typename T, typename Write>
Json section_json(const Section<T>& section, Write write) {
  Json out = Json::object();
  if (section.data) {
    out["data"] = write(*section.data);
    out["error"] = nullptr;
  } else {
    out["data"] = nullptr;
    out["error"] = "QUERY_FAILED";
  }
  return out;
}

// Writes the two standard-error lines of a failed section.
void report_section_failure();

// Runs a section: nothing without the permission; else `compute()` (which may throw
// database::SqliteError) as its data, or a failed section with the two standard-error lines.
template <typename Compute>
auto run_section(const PermissionSet& permissions, std::string_view permission, Compute&& compute)
    -> std::optional<Section<decltype(compute())>> {
  using T = decltype(compute());
  if (!holds(permissions, permission)) return std::nullopt;
  try {
    return Section<T>{compute()};
  } catch (const database::SqliteError&) {
    report_section_failure();
    return Section<T>{std::nullopt};
  }
}

// The frame around the sections: registers dashboard_sum, begins the deferred transaction, and
// rolls it back on every way out that does not commit.
class DashboardReadFrame {
 public:
  explicit DashboardReadFrame(database::Connection& connection) : connection_(connection) {}
  DashboardReadFrame(const DashboardReadFrame&) = delete;
  DashboardReadFrame& operator=(const DashboardReadFrame&) = delete;
  ~DashboardReadFrame();

  // Registers dashboard_sum and runs "BEGIN DEFERRED"; DATABASE with the standard-error line.
  Result<void, ServiceError> begin();
  // "COMMIT"; DATABASE with the standard-error line (the transaction is rolled back).
  Result<void, ServiceError> commit();

 private:
  database::Connection& connection_;
};

}  // namespace tavrel::reporting
