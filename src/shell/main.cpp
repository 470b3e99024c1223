// tavrel-orvanta: the desktop application. A GTK 3 window whose WebKitGTK web view shows the
// embedded front end; every IPC call of the page goes to the core's invoke handler.
//
//   tavrel-orvanta [--automation]
//
// `--automation` lets WebDriver (WebKitWebDriver) drive the window and answers file dialogs from
// the test seam (TAVREL_TEST_DIALOGS / TAVREL_TEST_OPENED). A start-up failure writes one line
// on standard error and exits with status 101.

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "core/result.hpp"
#include "platform/paths.hpp"
#include "shell/automation_seam.hpp"
#include "shell/gtk_event_loop.hpp"
#include "shell/gtk_shell_services.hpp"
#include "shell/main_window.hpp"
#include "shell/shell_config.hpp"

namespace {

using namespace tavrel;

[[noreturn]] void fail_startup(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(app::kStartupFailureExitStatus);
}

Result<shell::WebDataFolders> web_data_folders() {
  auto local = platform::local_data_directory();
  if (!local) return fail(local.error());
  auto cache = platform::cache_directory();
  if (!cache) return fail(cache.error());
  return shell::WebDataFolders{*local / "webkit", *cache / "webkit"};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
  }

  auto config = shell::build_shell_config();
  if (!config) fail_startup(config.error());

  g_set_prgname(config->package_name.c_str());
  g_set_application_name(config->product_name.c_str());
  if (!gtk_init_check(&argc, &argv)) fail_startup("Unable to run Tavrel Orvanta: the display cannot be opened");

  shell::GtkEventLoop loop;
  shell::GtkShellServices services(loop, arguments,
                                   automation ? shell::AutomationSeam::from_environment() : nullptr);

  // The core: the process-wide states, the setup hook and the invoke handler.
  app::Application context(loop, services);
  const shell::InvokeHandler invoke = [&context](const std::string& name, invoke::InvokeBody body,
                                                 invoke::InvokeResponder respond) {
    invoke::handle_invoke(context, name, std::move(body), std::move(respond));
  };

  std::unique_ptr<shell::MainWindow> window;
  app::WindowHooks hooks;
  hooks.has_web_view = [&window] { return window != nullptr; };
  hooks.create_main_window = [&]() -> Status {
    auto folders = web_data_folders();
    if (!folders) return fail(folders.error());
    window = std::make_unique<shell::MainWindow>(*config, config->windows.front(), *folders, automation, loop, services,
                                                 invoke);
    window->on_closed([] { gtk_main_quit(); });
    return window->open();
  };

  // The setup hook runs once the loop has started, before any window exists.
  int status = 0;
  loop.post([&] {
    if (auto ready = app::setup_app(context, &hooks); !ready) {
      std::fprintf(stderr, "%s\n", app::startup_failure_line(ready.error()).c_str());
      status = app::kStartupFailureExitStatus;
      gtk_main_quit();
    }
  });
  gtk_main();

  // Nothing to clean up: the operating system releases every handle with the process.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
