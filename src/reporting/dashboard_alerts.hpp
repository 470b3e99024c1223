#pragma once

// What the dashboard tells the user to look at next: contract deadlines and follow-up alerts share
// one record so that the home screen lists them together, and the quick actions the user may open.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "database/sqlite.hpp"
#include "reporting/dashboard_context.hpp"

namespace tavrel::reporting {

struct DashboardAlert {
  std::string id;
  std::string kind;
  std::string severity;
  std::int64_t count = 0;
  std::optional<std::string> entityId;
  std::optional<std::string> employeeName;
  std::string dueDate;
  std::string actionRoute;
};

inline constexpr std::size_t kMaxDeadlineItems = 20;

// One deadline item from a row (contract id, employee name, end date). Throws database::SqliteError on a
// value of the wrong kind.
DashboardAlert deadline_item_from_row(const database::Statement& row, std::string_view reference_date);

// The deadline items of the scope (throws database::SqliteError).
std::vector<DashboardAlert> query_deadlines(database::Connection& connection, const DashboardScope& scope);

// Appends the alert of `kind` when `count` is at least 1.
void push_dashboard_alert(std::vector<DashboardAlert>& alerts, std::string_view kind, std::int64_t count,
                          std::string_view route, std::string_view reference_date);

// The routes of the quick actions the user may open, in their fixed order.
std::vector<std::string> dashboard_quick_actions(const PermissionSet& permissions);

Json alerts_json(const std::vector<DashboardAlert>& alerts);

}  // namespace tavrel::reporting
