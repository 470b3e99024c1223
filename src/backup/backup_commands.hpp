#pragma once

namespace tavrel::commands {

class CommandTable;

// get_backup_history, create_backup, inspect_backup and restore_backup.
void register_backup_commands(CommandTable& table);

}  // namespace tavrel::commands
