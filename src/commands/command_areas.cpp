/*
 * Builds the one command table on first use, by calling every area's registration function in a
 * fixed order, and returns that same table on every later call.
 */
#include "commands/command_areas.hpp"

#include "commands/command_table.hpp"

namespace tavrel::commands {

const CommandTable& all_commands() {
  // A function-local static is initialised exactly once, and the language makes that thread-safe.
  static const CommandTable table = [] {
    CommandTable built;
    register_core_commands(built);
    register_account_recovery_commands(built);
    register_users_commands(built);
    register_roles_commands(built);
    register_recovery_commands(built);
    register_backup_commands(built);
    register_auth_commands(built);
    register_setup_commands(built);
    register_company_commands(built);
    register_department_commands(built);
    register_position_commands(built);
    register_display_image_commands(built);
    return built;
  }();
  return table;
}

}  // namespace tavrel::commands
