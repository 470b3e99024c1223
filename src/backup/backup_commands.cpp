// Backup commands. get_backup_history is synchronous; the asynchronous backup, inspection and
// restore join this area with their bodies.

#include "backup/backup_access.hpp"
#include "backup/backup_commands.hpp"
#include "invoke/command_table.hpp"

namespace tavrel::commands {

void register_backup_commands(CommandTable& table) {
  table.add_sync("get_backup_history", params(database(), session(), text("userId")),
                 [](db::Database& database, app::Session& session, std::string user_id) {
                   return backup::get_backup_history(database, session, user_id);
                 });
}

}  // namespace tavrel::commands
