#include "invoke/invoke_handler.hpp"

#include "core/errors.hpp"
#include "platform/worker_pool.hpp"
#include "invoke/command_table.hpp"
#include "invoke/decoding.hpp"

namespace tavrel::invoke {

namespace {

constexpr const char* kRestartCommand = "restart_after_restore";
constexpr const char* kInvalidRequest = "Requête invalide.";

InvokeAnswer forbidden() { return InvokeAnswer{false, coded_error("FORBIDDEN")}; }
InvokeAnswer backup_busy() { return InvokeAnswer{false, coded_error(database::kBackupBusy)}; }

// The session gate: the current session id, a JSON body, a working connection and the command
// guard. The failure's text never leaves the handler.
Status session_gate(AppContext& context, const Call& call) {
  auto session_id = read_current_session(context.session);
  if (!session_id) return fail(std::move(session_id).error());
  if (!call.args) return fail(std::string(kInvalidRequest));
  auto connection = database::connect(*context.database);
  if (!connection) return fail(std::move(connection).error());
  return context.authorize(connection.value().connection, session_id.value(), call.command, *call.args);
  // The connection closes here, ending its counted operation.
}

}  // namespace

AppContext::AppContext(EventLoop& event_loop, ShellServices& shell_services, const CommandTable& table,
                       CommandAuthorizer authorize_command)
    : loop(event_loop), shell(shell_services), commands(table), authorize(std::move(authorize_command)) {}

AppContext::~AppContext() = default;

platform::WorkerPool& AppContext::workers() {
  std::call_once(workers_started_, [this] { workers_ = std::make_unique<platform::WorkerPool>(); });
  return *workers_;
}

InvokeAnswer command_not_found(const std::string& name) {
  return InvokeAnswer{false, Json("Command " + name + " not found")};
}

void handle_invoke(AppContext& context, const std::string& name, InvokeBody body, InvokeResponder respond) {
  Responder responder(std::move(respond));

  // 1. The restart after a restore, before any gate.
  if (name == kRestartCommand) {
    if (context.database && context.database->maintenance->is_restart_pending()) {
      if (context.shell.restart()) return;  // the new image takes over; this call gets no answer
      // The process could not be replaced: the call is answered instead of left hanging.
      responder.error(coded_error(BackupError::Storage));
      return;
    }
    responder.error(coded_error(BackupError::Forbidden));
    return;
  }

  // 2. The database state exists before any window, hence before any call.
  if (!context.database) {
    responder.answer(forbidden());
    return;
  }

  // 3. Maintenance gate: one counted operation until the dispatcher returns.
  std::optional<database::OperationGuard> guard;
  if (name != "create_backup" && name != "restore_backup") {
    auto begun = context.database->maintenance->begin_operation();
    if (!begun) {
      responder.answer(backup_busy());
      return;
    }
    guard.emplace(std::move(begun).value());
  }

  Call call;
  call.command = name;
  call.responder = responder;
  if (body.kind == InvokeBody::Kind::Json) call.args = parse_arguments(body.data, &call.duplicate_keys);
  // A JSON body that is not valid JSON is refused like a raw one.
  if (body.kind == InvokeBody::Kind::Json && !call.args) {
    responder.answer(forbidden());
    return;
  }

  // 4. Session gate.
  if (!session_gate(context, call)) {
    responder.answer(forbidden());
    return;
  }

  // 5. Dispatch.
  const auto* entry = context.commands.find(name);
  if (entry == nullptr) {
    responder.answer(command_not_found(name));
    return;
  }
  try {
    entry->serve(context, std::move(call));
  } catch (...) {
    // A wrapper answers its own failures; this only covers a failure to start a task.
    responder.error(message_error(kOperationFailed));
  }
  // 6. The guard is given back here, as the dispatcher returns.
}

}  // namespace tavrel::invoke
