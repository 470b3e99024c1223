#pragma once

// The start-up of the application, shared by the desktop window and the headless driver: the
// assembled context (every subsystem's commands, the access subsystem's command guard) and the
// one-time setup hook. Only the shell services differ.
//
//   app::Application context(loop, shell);           // Session, BackupRuntime, ImportRuntime
//   if (auto ok = app::setup_app(context, hooks); !ok) { /* one stderr line, exit 101 */ }
//   invoke::handle_invoke(context, name, body, respond); // on the main thread, for every IPC call

#include <functional>
#include <string>

#include "core/result.hpp"
#include "invoke/invoke_handler.hpp"

namespace tavrel::app {

// The application's context: the full command table unless another is given (tests), and the
// command guard as the session gate.
class Application : public invoke::AppContext {
 public:
  Application(invoke::EventLoop& loop, invoke::ShellServices& shell, const invoke::CommandTable* table = nullptr);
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
Status setup_app(invoke::AppContext& context, const WindowHooks* window = nullptr);

// The one line written to standard error when the start-up fails (exit status 101 follows).
inline constexpr int kStartupFailureExitStatus = 101;
std::string startup_failure_line(const std::string& error_text);

}  // namespace tavrel::app
