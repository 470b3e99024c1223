// Commands of reporting and the dashboard: argument decoding and registration; the work is done by
// the services of this folder.

#include "reporting/reporting_commands.hpp"

#include <string>
#include <utility>

#include "invoke/command_table.hpp"
#include "reporting/dashboard_context.hpp"
#include "reporting/dashboard_overview.hpp"
#include "reporting/dashboard_stats.hpp"
#include "reporting/dashboard_trends.hpp"

namespace tavrel::commands {

namespace {
void register_dashboard_commands(CommandTable& table);
}  // namespace

void register_reporting_commands(CommandTable& table) {
  register_dashboard_commands(table);
}

// ---- dashboard --------------------------------------------------------------------------------
// get_dashboard_overview and get_dashboard_trends (asynchronous, {userId, filters}, coded errors)
// and get_dashboard_stats (synchronous, no arguments, plain-text errors).

namespace {

void register_dashboard_commands(CommandTable& table) {
  using reporting::DashboardFilters;
  table.add_async("get_dashboard_overview", ServiceError::Database,
                  params(database_copy(), text("userId"), record<DashboardFilters>("filters")),
                  [](db::Database database, std::string user_id, DashboardFilters filters) {
                    return reporting::get_dashboard_overview(database, user_id, filters);
                  });
  table.add_async("get_dashboard_trends", ServiceError::Database,
                  params(database_copy(), text("userId"), record<DashboardFilters>("filters")),
                  [](db::Database database, std::string user_id, DashboardFilters filters) {
                    return reporting::get_dashboard_trends(database, user_id, filters);
                  });
  table.add_sync("get_dashboard_stats", params(database()), [](db::Database& database) -> Result<Json> {
    auto stats = reporting::get_dashboard_stats(database);
    if (!stats) return fail(std::move(stats).error());
    return reporting::stats_json(stats.value());
  });
}

}  // namespace

}  // namespace tavrel::commands
