#pragma once

// Commands that exist only in tests, registered beside the application's own in the test binary
// and in the testing driver `tavrel-ipc-testing` (tests/drivers). Their names begin with "test_".

#include "invoke/command_table.hpp"

namespace tavrel::test_support {

// test_mark_restart_pending   sync: "userId"; marks a restart pending (as a completed restore does)
// test_arm_sqlite_crash       sync: "userId", "at" i64; the at-th database file write kills the driver
// test_sqlite_operations      sync: "userId" -> database file writes counted since the arming
// test_echo_text              sync: "userId" text, "value" text -> the value
// test_async_echo             async: "userId" text, "value" text -> the value
// test_async_throw            async: "userId" text; the work item throws (abnormal end: DATABASE)
// test_async_sleep            async: "userId" text, "ms" i64 -> "ms" after sleeping that long
// test_async_text_throw       async with text errors: the work item throws ("IMPORT_INVALID_FILE")
// test_count_operations       sync: "userId" -> the running operations counted while it runs
// test_sync_throw             sync: "userId" text; the body throws
// test_dialog                 async: shows an open dialog -> the chosen path or null
// test_open                   async: "path" -> opens it with the default application
void register_test_commands(invoke::CommandTable& table);

// The application's commands plus the test commands.
const invoke::CommandTable& commands_with_test_commands();

}  // namespace tavrel::test_support
