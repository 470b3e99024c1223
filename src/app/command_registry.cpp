/*
 * Builds the application's command table on the first call and hands back that same table on every
 * later call; it holds the app-info command plus whatever each subsystem's registration function
 * adds.
 */
#include "app/command_registry.hpp"

#include "access/access_commands.hpp"
#include "attendance/attendance_commands.hpp"
#include "backup/backup_commands.hpp"
#include "core/json.hpp"
#include "employees/employees_commands.hpp"
#include "import/import_commands.hpp"
#include "invoke/command_table.hpp"
#include "leave/leave_commands.hpp"
#include "organisation/organisation_commands.hpp"
#include "reporting/reporting_commands.hpp"

namespace tavrel::app {

namespace {

// The application's identity as the about and settings screens show it. Takes no argument,
// ignores any it is given, and cannot fail.
Result<Json> get_app_info() {
  // The name, version and environment are fixed here in the code; nothing is read from
  // configuration.
  Json info = Json::object();
  info["name"] = "Tavrel Orvanta";
  info["version"] = "1.0.0";
  info["environment"] = "Production";
  return info;
}

}  // namespace

const invoke::CommandTable& all_commands() {
  // A function-local static set up by an immediately invoked lambda, so the table is constructed
  // once, and C++ makes that first construction thread-safe.
  static const invoke::CommandTable table = [] {
    invoke::CommandTable built;
    built.add_sync("get_app_info", invoke::params(), get_app_info);
    access::register_access_commands(built);
    backup::register_backup_commands(built);
    organisation::register_organisation_commands(built);
    employees::register_employees_commands(built);
    reporting::register_reporting_commands(built);
    import::register_import_commands(built);
    attendance::register_attendance_commands(built);
    leave::register_leave_commands(built);
    return built;
  }();
  return table;
}

}  // namespace tavrel::app
