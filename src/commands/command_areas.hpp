#pragma once

// One registration function per command area (src/commands/<area>.cpp). Add the new area's line
// here and in all_commands() (command_areas.cpp).

namespace tavrel::commands {

class CommandTable;

// get_app_info, get_installation_id.
void register_core_commands(CommandTable& table);

// Owner-key recovery, provision of a new owner key, support recovery.
void register_recovery_commands(CommandTable& table);

}  // namespace tavrel::commands
