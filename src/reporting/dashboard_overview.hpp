#pragma once

// The home dashboard in one answer: workforce, the reference day's attendance, leave, absences,
// overtime of the month, contract deadlines, department headcount, alerts and quick actions. Each
// section is computed only for a holder of its permission and fails on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "reporting/dashboard_alerts.hpp"
#include "reporting/dashboard_context.hpp"

namespace tavrel::reporting {

inline constexpr std::size_t kMaxAttendanceDetails = 12;
inline constexpr std::size_t kMaxLeaveDetails = 8;
inline constexpr std::size_t kMaxDepartmentRows = 200;

struct WorkforceSummary {
  std::int64_t total = 0;
  std::int64_t active = 0;
  std::int64_t inactive = 0;
  std::int64_t hired = 0;
};

struct AttendanceDetail {
  std::string employeeId;
  std::string employeeName;
  std::optional<std::string> department;
  std::string status;
  std::optional<std::string> checkIn;
  std::optional<std::string> checkOut;
  std::int64_t lateMinutes = 0;
  std::int64_t expectedMinutes = 0;
};

struct AttendanceSummary {
  std::int64_t present = 0;
  std::int64_t absent = 0;
  std::int64_t late = 0;
  std::int64_t onLeave = 0;
  std::int64_t rest = 0;
  std::int64_t unresolved = 0;
  std::int64_t withoutSummary = 0;
  std::int64_t recorded = 0;
  std::vector<AttendanceDetail> details;
};

struct LeaveDetail {
  std::string id;
  std::string employeeName;
  std::string typeFr;
  std::string typeAr;
  std::string start;
  std::string end;
  std::int64_t minutes = 0;
};

struct LeaveSummary {
  std::int64_t current = 0;
  std::int64_t pending = 0;
  std::int64_t upcoming = 0;
  std::int64_t inPeriod = 0;
  std::vector<LeaveDetail> details;
};

struct AbsenceSummary {
  std::int64_t total = 0;
  std::int64_t justified = 0;
  std::int64_t unjustified = 0;
  std::int64_t requiringJustification = 0;
  std::int64_t previousTotal = 0;
};

struct DepartmentHeadcount {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::int64_t active = 0;
  std::int64_t total = 0;
};

// A section left empty (std::nullopt) was not computed: the user lacks its permission.
struct DashboardOverview {
  DashboardScope scope;
  std::optional<Section<WorkforceSummary>> workforce;
  std::optional<Section<AttendanceSummary>> attendance;
  std::optional<Section<LeaveSummary>> leave;
  std::optional<Section<AbsenceSummary>> absence;
  std::optional<Section<std::int64_t>> overtime;
  std::optional<Section<std::vector<DashboardAlert>>> deadlines;
  std::vector<DashboardAlert> alerts;
  std::vector<DepartmentHeadcount> departments;
  std::vector<std::string> actions;
};

// The body on an open connection.
Result<DashboardOverview, ServiceError> dashboard_overview_body(database::Connection& connection,
                                                                std::string_view user_id,
                                                                const DashboardFilters& filters);

// The command: its own connection (DATABASE when it cannot be opened), the body, the JSON answer.
Result<Json, ServiceError> get_dashboard_overview(const database::Database& database, const std::string& user_id,
                                                  const DashboardFilters& filters);

Json overview_json(const DashboardOverview& overview);

}  // namespace tavrel::reporting
