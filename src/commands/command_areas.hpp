#pragma once

// One registration function per command area (src/commands/<area>.cpp). Add the new area's line
// here and in all_commands() (command_areas.cpp).

namespace tavrel::commands {

class CommandTable;

// get_app_info, get_installation_id.
void register_core_commands(CommandTable& table);
// get_backup_history.
void register_backup_commands(CommandTable& table);

// list_users, get_roles, create_user, update_user, delete_user.
void register_users_commands(CommandTable& table);

// get_permissions_catalog, list_roles, mutate_role.
void register_roles_commands(CommandTable& table);

// reset_user_password, change_required_password.
void register_recovery_commands(CommandTable& table);

// login, logout, restore_session, get_user_permissions.
void register_auth_commands(CommandTable& table);

// check_app_initialized, complete_initial_setup.
void register_setup_commands(CommandTable& table);

// get_company, update_company, save_company_logo.
void register_company_commands(CommandTable& table);

// prepare_admin_recovery, recover_admin_key, provision_recovery_key, and the six support-recovery
// commands (create_recovery_request, save_recovery_request, inspect_support_recovery,
// inspect_support_recovery_file, prepare_support_recovery, use_support_recovery).
void register_account_recovery_commands(CommandTable& table);

// list_departments, get_department, create_department, update_department, archive_department,
// restore_department, get_departments_dropdown.
void register_department_commands(CommandTable& table);

// list_positions, get_position, create_position, update_position, archive_position,
// restore_position, get_positions_dropdown.
void register_position_commands(CommandTable& table);

// get_display_image.
void register_display_image_commands(CommandTable& table);

}  // namespace tavrel::commands
