#pragma once

namespace tavrel::invoke {
class CommandTable;
}  // namespace tavrel::invoke

namespace tavrel::backup {

// get_backup_history, create_backup, inspect_backup and restore_backup.
void register_backup_commands(invoke::CommandTable& table);

}  // namespace tavrel::backup
