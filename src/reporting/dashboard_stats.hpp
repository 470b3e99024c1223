#pragma once

// Four head counts of the organisation: all employees, active employees, active departments and
// active positions. Synchronous; its failures are plain texts.

#include <cstdint>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::reporting {

struct DashboardStats {
  std::int64_t totalEmployees = 0;
  std::int64_t activeEmployees = 0;
  std::int64_t totalDepartments = 0;
  std::int64_t totalPositions = 0;
};

Json stats_json(const DashboardStats& stats);

// The text of `connect` when it fails, "Unable to complete the requested operation." when a count
// fails (the remaining counts are not run).
Result<DashboardStats> get_dashboard_stats(const database::Database& database);

}  // namespace tavrel::reporting
