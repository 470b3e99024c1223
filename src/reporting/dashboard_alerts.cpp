/*
 * Turns query rows and counts into dashboard alert records and their JSON, and picks the
 * quick-action routes allowed by a permission set. Deadline rows come from the scoped deadline
 * query; other alerts are appended by kind and count.
 */
#include "reporting/dashboard_alerts.hpp"

#include <array>
#include <utility>

#include "database/column_reads.hpp"
#include "reporting/dashboard_queries.hpp"

namespace tavrel::reporting {

namespace {

struct QuickAction {
  std::string_view permission;
  std::string_view route;
};

// Listed in the order the routes are returned; each is kept only when its permission is held.
constexpr std::array<QuickAction, 4> kQuickActions = {{
    {"employees.create", "/employees/new"},
    {"attendance.view", "/attendance"},
    {"leave.read", "/leaves"},
    {"absence.read", "/absences"},
}};

}  // namespace

DashboardAlert deadline_item_from_row(const database::Statement& row, std::string_view reference_date) {
  DashboardAlert item;
  const std::string contract_id = database::read_text(row, 0);
  item.dueDate = database::read_text(row, 2);
  // The prefix keeps contract ids apart from the kind-named ids that push_dashboard_alert gives.
  item.id = "contract:" + contract_id;
  item.kind = "contract";
  // Byte order of date keys is date order; a prefix counts as the smaller text.
  item.severity = item.dueDate < reference_date ? "CRITICAL" : "WARNING";
  item.employeeName = database::read_optional_text(row, 1);
  item.count = 1;
  item.entityId = contract_id;
  item.actionRoute = "/contracts";
  return item;
}

std::vector<DashboardAlert> query_deadlines(database::Connection& connection, const DashboardScope& scope) {
  auto statement = prepare_scoped(connection, scope, kDeadlineSelect);
  std::vector<DashboardAlert> items;
  while (statement.step()) items.push_back(deadline_item_from_row(statement, scope.referenceDate));
  return items;
}

void push_dashboard_alert(std::vector<DashboardAlert>& alerts, std::string_view kind, std::int64_t count,
                          std::string_view route, std::string_view reference_date) {
  // Zero and negative counts add nothing, so an empty category leaves no alert.
  if (count < 1) return;
  DashboardAlert alert;
  // Summary alerts carry no entity or employee name; their due date is the reference day.
  alert.id = std::string(kind);
  alert.kind = std::string(kind);
  alert.severity = "WARNING";
  alert.count = count;
  alert.dueDate = std::string(reference_date);
  alert.actionRoute = std::string(route);
  alerts.push_back(std::move(alert));
}

std::vector<std::string> dashboard_quick_actions(const PermissionSet& permissions) {
  std::vector<std::string> routes;
  for (const auto& action : kQuickActions) {
    if (holds(permissions, action.permission)) routes.emplace_back(action.route);
  }
  return routes;
}

Json alerts_json(const std::vector<DashboardAlert>& alerts) {
  Json out = Json::array();
  for (const auto& alert : alerts) {
    Json item = Json::object();
    item["id"] = alert.id;
    item["kind"] = alert.kind;
    item["severity"] = alert.severity;
    item["count"] = alert.count;
    item["entityId"] = optional_json(alert.entityId);
    item["employeeName"] = optional_json(alert.employeeName);
    item["dueDate"] = alert.dueDate;
    item["actionRoute"] = alert.actionRoute;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace tavrel::reporting
