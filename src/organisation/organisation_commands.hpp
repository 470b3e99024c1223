#pragma once

namespace tavrel::invoke {
class CommandTable;
}  // namespace tavrel::invoke

namespace tavrel::organisation {

// get_company, update_company, save_company_logo; list_/get_/create_/update_/archive_/restore_
// department and position, get_departments_dropdown, get_positions_dropdown; get_display_image.
void register_organisation_commands(invoke::CommandTable& table);

}  // namespace tavrel::organisation
