#pragma once

namespace tavrel::commands {
class CommandTable;
}

namespace tavrel::leave {

// Leave types, leave requests and their decisions, entitlements and balances, absences.
void register_leave_commands(commands::CommandTable& table);

}  // namespace tavrel::leave
