#pragma once

#include "invoke/command_table.hpp"

namespace tavrel::reporting {

// Registers the report and dashboard commands.
void register_reporting_commands(invoke::CommandTable& table);

}  // namespace tavrel::reporting
