#pragma once

namespace tavrel::commands {

class CommandTable;

// The reporting and dashboard commands: get_dashboard_overview, get_dashboard_trends and
// get_dashboard_stats.
void register_reporting_commands(CommandTable& table);

}  // namespace tavrel::commands
