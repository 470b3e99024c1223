#pragma once

namespace tavrel::invoke {
class CommandTable;
}  // namespace tavrel::invoke

namespace tavrel::access {

// get_installation_id; check_app_initialized, complete_initial_setup; login, logout, restore_session,
// get_user_permissions; list_users, get_roles, create_user, update_user, delete_user;
// get_permissions_catalog, list_roles, mutate_role; reset_user_password, change_required_password;
// prepare_admin_recovery, recover_admin_key, provision_recovery_key, create_recovery_request,
// save_recovery_request, inspect_support_recovery, inspect_support_recovery_file,
// prepare_support_recovery, use_support_recovery.
void register_access_commands(invoke::CommandTable& table);

}  // namespace tavrel::access
