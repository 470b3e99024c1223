#pragma once

namespace tavrel::invoke {
class CommandTable;
}

namespace tavrel::leave {

// Leave types, leave requests and their decisions, entitlements and balances, absences.
void register_leave_commands(invoke::CommandTable& table);

}  // namespace tavrel::leave
