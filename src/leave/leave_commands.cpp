// Commands of leave and absences: decoding of their arguments and the calls into the services.

#include "leave/leave_commands.hpp"

#include "invoke/command_table.hpp"

namespace tavrel::leave {

namespace {

// Leave types, the filing of requests and their queries.
void register_request_commands(commands::CommandTable& table) { (void)table; }

// Decisions on requests, entitlements and balances, absences.
void register_decision_commands(commands::CommandTable& table) { (void)table; }

}  // namespace

void register_leave_commands(commands::CommandTable& table) {
  register_request_commands(table);
  register_decision_commands(table);
}

}  // namespace tavrel::leave
