#pragma once

// Assembly of the application core, shared by the desktop window and the headless driver: the
// process-wide states, the setup hook and the invoke handler. Only the shell services differ.
//
//   app::AppContext context(loop, shell);            // Session, BackupRuntime, ImportRuntime
//   if (auto ok = app::setup_app(context, hooks); !ok) { /* one stderr line, exit 101 */ }
//   app::handle_invoke(context, name, body, respond); // on the main thread, for every IPC call
//
// `respond` is called exactly once per call: synchronous commands answer before handle_invoke
// returns; asynchronous ones answer later, posted to the main thread through the EventLoop.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/result.hpp"
#include "app/shell_services.hpp"
#include "app/states.hpp"
#include "database/database.hpp"

namespace tavrel::commands {
class CommandTable;
}

namespace tavrel::app {

class WorkerPool;

// Everything a command can reach: the registered states, the shell services and the runtime.
class AppContext {
 public:
  // Uses the application's full command table unless another is given (tests).
  AppContext(EventLoop& loop, ShellServices& shell, const commands::CommandTable* table = nullptr);
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  EventLoop& loop;
  ShellServices& shell;

  // Registered empty at assembly, in this order.
  Session session;
  BackupRuntime backup_runtime;
  ImportRuntime import_runtime;

  // Registered by the setup hook: the installation identity, then the database.
  std::optional<InstallationIdentity> installation;
  std::optional<db::Database> database;

  const commands::CommandTable& commands;

  // The async runtime, started on first use.
  WorkerPool& workers();

 private:
  std::once_flag workers_started_;
  std::unique_ptr<WorkerPool> workers_;
};

// What the setup hook needs of a window shell; the headless driver passes none.
struct WindowHooks {
  std::function<bool()> has_web_view;           // a web view already exists (a wrong configuration)
  std::function<Status()> create_main_window;   // builds the main window from the configuration
};

inline constexpr const char* kDeferredWindowRequired = "Browser storage cleanup requires deferred window creation.";

// The one-time set-up, on the main thread before any window exists: opens the database (instance
// lock, restore recovery, migrations, stale-session purge), purges the web view's legacy storage,
// builds the installation identity, registers it and the database, and creates the main window
// when `window` is given. Any failure aborts the start-up with its text.
Status setup_app(AppContext& context, const WindowHooks* window = nullptr);

// The invoke handler: the restart command, then the maintenance gate, the session gate and the
// dispatcher. Answers every call exactly once through `respond`, including the shell's
// "Command {name} not found" for a name no command has.
void handle_invoke(AppContext& context, const std::string& name, InvokeBody body, InvokeResponder respond);

// The shell's answer to a call that no command handles.
InvokeAnswer command_not_found(const std::string& name);

// The one line written to standard error when the start-up fails (exit status 101 follows).
inline constexpr int kStartupFailureExitStatus = 101;
std::string startup_failure_line(const std::string& error_text);

}  // namespace tavrel::app
