#pragma once

namespace tavrel::commands {

class CommandTable;

// get_company, update_company, save_company_logo; list_/get_/create_/update_/archive_/restore_
// department and position, get_departments_dropdown, get_positions_dropdown; get_display_image.
void register_organisation_commands(CommandTable& table);

}  // namespace tavrel::commands
