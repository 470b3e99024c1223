#pragma once

// The invoke handler and the context every command can reach: the process-wide states, the shell
// services, the command table and the runtime. The application assembles it (app/application.hpp)
// with its full command table and the access subsystem's command guard:
//
//   invoke::handle_invoke(context, name, body, respond); // on the main thread, for every IPC call
//
// `respond` is called exactly once per call: synchronous commands answer before handle_invoke
// returns; asynchronous ones answer later, posted to the main thread through the EventLoop.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "invoke/shell_services.hpp"
#include "invoke/states.hpp"
#include "database/database.hpp"
#include "database/sqlite.hpp"
#include "invoke/decoding.hpp"

namespace tavrel::invoke {
class CommandTable;
}

namespace tavrel::platform {
class WorkerPool;
}  // namespace tavrel::platform

namespace tavrel::invoke {

// The session gate's decision: whether the current session (absent when nobody is signed in) may run
// `command` with these arguments. The failure's text never leaves the handler.
using CommandAuthorizer =
    std::function<Status(database::Connection& connection, const std::optional<std::string>& session_id,
                         std::string_view command, const ArgsJson& args)>;

// Everything a command can reach: the registered states, the shell services and the runtime.
class AppContext {
 public:
  AppContext(EventLoop& loop, ShellServices& shell, const CommandTable& table, CommandAuthorizer authorize);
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
  std::optional<database::Database> database;

  const CommandTable& commands;
  const CommandAuthorizer authorize;

  // The async runtime, started on first use.
  platform::WorkerPool& workers();

 private:
  std::once_flag workers_started_;
  std::unique_ptr<platform::WorkerPool> workers_;
};

// The invoke handler: the restart command, then the maintenance gate, the session gate and the
// dispatcher. Answers every call exactly once through `respond`, including the shell's
// "Command {name} not found" for a name no command has.
void handle_invoke(AppContext& context, const std::string& name, InvokeBody body, InvokeResponder respond);

// The shell's answer to a call that no command handles.
InvokeAnswer command_not_found(const std::string& name);

}  // namespace tavrel::invoke
