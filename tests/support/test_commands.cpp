/*
 * Registers test-only commands on top of the application's command table. They cover crash and
 * fault hooks, maintenance state, echoes, bodies that throw, sleeps and shell calls. Every handler
 * takes a userId parameter but ignores it. commands_with_test_commands builds, once, a copy of
 * all_commands with these added.
 */
#include "support/test_commands.hpp"

#include "app/command_registry.hpp"
#include "platform/crash_points.hpp"
#include "platform/file_system.hpp"
#include "support/sqlite_faults.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace tavrel::test_support {

using invoke::params;

void register_test_commands(invoke::CommandTable& table) {
  table.add_sync("test_mark_restart_pending", params(invoke::text("userId"), invoke::database()),
                 [](std::string, database::Database& database) -> Status {
                   database.maintenance->mark_restart_pending();
                   return {};
                 });
  // Crash tests: the N-th fallible file operation from here on kills the driver (0 disarms).
  table.add_sync("test_arm_crash", params(invoke::text("userId"), invoke::integer64("at")),
                 [](std::string, std::int64_t at) -> Status {
                   // At or below zero, at disarms the platform file faults. These are separate
                   // from the SQLite shim armed by test_arm_sqlite_crash.
                   if (at <= 0) {
                     platform::disarm_file_faults();
                   } else {
                     platform::arm_crash_at(static_cast<std::uint64_t>(at));
                   }
                   return {};
                 });
  // Crash tests of the database: the N-th write, sync or truncation of a database file from here on
  // kills the driver (0: only counts them); the count since then.
  table.add_sync("test_arm_sqlite_crash", params(invoke::text("userId"), invoke::integer64("at")),
                 [](std::string, std::int64_t at) -> Status {
                   install_sqlite_crash_points();
                   // A negative at is turned into 0 (count only) before the unsigned cast.
                   // Example: -5 becomes 0, not a huge unsigned number.
                   arm_sqlite_crash_at(at <= 0 ? 0 : static_cast<std::uint64_t>(at));
                   return {};
                 });
  table.add_sync("test_sqlite_operations", params(invoke::text("userId")), [](std::string) -> Result<std::int64_t> {
    // The count is cast to a signed 64-bit value, which is the type the command answers with.
    return static_cast<std::int64_t>(sqlite_file_operations());
  });
  table.add_sync("test_echo_text", params(invoke::text("userId"), invoke::text("value")),
                 [](std::string, std::string value) -> Result<std::string> { return value; });
  table.add_sync("test_count_operations", params(invoke::text("userId"), invoke::database()),
                 [](std::string, database::Database& database) -> Result<std::int64_t> {
                   return static_cast<std::int64_t>(database.maintenance->active_operations());
                 });
  // These bodies throw on purpose, so tests can watch how the invoke layer handles an exception
  // from a command body.
  table.add_sync("test_sync_throw", params(invoke::text("userId")),
                 [](std::string) -> Result<std::string> { throw std::runtime_error("body failure"); });
  // The async handlers take database_copy(), their own Database value, rather than a reference.
  table.add_async(
      "test_async_echo", ServiceError::Database,
      params(invoke::database_copy(), invoke::text("userId"), invoke::text("value")),
      [](database::Database, std::string, std::string value) -> Result<std::string, ServiceError> { return value; });
  table.add_async("test_async_throw", ServiceError::Database, params(invoke::database_copy(), invoke::text("userId")),
                  [](database::Database, std::string) -> Result<std::string, ServiceError> {
                    throw std::runtime_error("work item failure");
                  });
  // This one passes a text code in place of a ServiceError or BackupError value, so that form of
  // add_async is exercised as well.
  table.add_async("test_async_text_throw", std::string("IMPORT_INVALID_FILE"),
                  params(invoke::database_copy(), invoke::text("userId")),
                  [](database::Database, std::string) -> Result<std::string> { throw std::runtime_error("failure"); });
  table.add_async("test_async_sleep", ServiceError::Database, params(invoke::text("userId"), invoke::integer64("ms")),
                  [](std::string, std::int64_t ms) -> Result<std::int64_t, ServiceError> {
                    // The sleep blocks whatever runs the handler for ms milliseconds; returning ms
                    // lets a test see which call finished.
                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                    return ms;
                  });
  table.add_async("test_dialog", BackupError::Storage, params(invoke::app_handle(), invoke::text("userId")),
                  [](invoke::AppContext& app, std::string) -> Result<std::optional<std::string>, BackupError> {
                    invoke::FileDialogRequest request;
                    request.title = "test";
                    auto chosen = app.shell.show_file_dialog(request);
                    // A cancelled dialog (nullopt) and an empty selection both give an empty
                    // optional. Otherwise the first chosen path is returned.
                    if (!chosen || chosen->empty()) return std::optional<std::string>{};
                    return std::optional<std::string>(chosen->front());
                  });
  table.add_async("test_open", BackupError::Storage,
                  params(invoke::app_handle(), invoke::text("userId"), invoke::text("path")),
                  [](invoke::AppContext& app, std::string, std::string path) -> Result<void, BackupError> {
                    auto opened = app.shell.open_with_default_application(path);
                    // Any failure to open is reported as BackupError::Storage; the Status from the
                    // shell is not passed on.
                    if (!opened) return fail(BackupError::Storage);
                    return {};
                  });
}

const invoke::CommandTable& commands_with_test_commands() {
  // A function-local static starts only once, even with concurrent callers. The reference returned
  // stays valid for the rest of the program.
  static const invoke::CommandTable table = [] {
    invoke::CommandTable built = app::all_commands();
    register_test_commands(built);
    return built;
  }();
  return table;
}

}  // namespace tavrel::test_support
