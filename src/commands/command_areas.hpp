#pragma once

// One registration function per command area (src/commands/<area>.cpp). Add the new area's line
// here and in all_commands() (command_areas.cpp).

namespace tavrel::commands {

class CommandTable;

// get_app_info, get_installation_id.
void register_core_commands(CommandTable& table);

// prepare_admin_recovery, recover_admin_key, provision_recovery_key, and the six support-recovery
// commands (create_recovery_request, save_recovery_request, inspect_support_recovery,
// inspect_support_recovery_file, prepare_support_recovery, use_support_recovery).
void register_account_recovery_commands(CommandTable& table);

}  // namespace tavrel::commands
