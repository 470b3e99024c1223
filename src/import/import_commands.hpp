#pragma once

#include "invoke/command_table.hpp"

namespace tavrel::import {

// select_import_file, cancel_import and configure_import: asynchronous, each reads the session id
// before its work item starts.
void register_import_commands(invoke::CommandTable& table);

}  // namespace tavrel::import
