#pragma once

// The one list of the application's commands: every subsystem registers its own here.

namespace tavrel::invoke {
class CommandTable;
}

namespace tavrel::app {

// The application's full command table, built once.
const invoke::CommandTable& all_commands();

}  // namespace tavrel::app
