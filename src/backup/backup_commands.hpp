#pragma once

namespace tavrel::commands {

class CommandTable;

// get_backup_history.
void register_backup_commands(CommandTable& table);

}  // namespace tavrel::commands
