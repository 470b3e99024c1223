// The display-image command: an employee's photo, or without an employee the company logo, as a
// data URL the web view shows directly.

#include "commands/command_areas.hpp"
#include "commands/command_table.hpp"
#include "services/display_image.hpp"

namespace tavrel::commands {

void register_display_image_commands(CommandTable& table) {
  table.add_sync("get_display_image", params(text("userId"), optional_text("employeeId"), database()),
                 [](std::string user_id, std::optional<std::string> employee_id, db::Database& database) {
                   return services::get_display_image(database, user_id, employee_id);
                 });
}

}  // namespace tavrel::commands
