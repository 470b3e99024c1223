#include "app/application.hpp"

#include "access/command_guard.hpp"
#include "app/command_registry.hpp"
#include "backup/restore_recovery.hpp"
#include "platform/installation_id.hpp"
#include "platform/legacy_web_storage.hpp"
#include "platform/paths.hpp"

namespace tavrel::app {

Application::Application(invoke::EventLoop& loop, invoke::ShellServices& shell, const invoke::CommandTable* table)
    : invoke::AppContext(loop, shell, table != nullptr ? *table : all_commands(), access::authorize_command) {}

Status setup_app(invoke::AppContext& context, const WindowHooks* window) {
  // 1. The purge below needs every web view to be created after it.
  if (window != nullptr && window->has_web_view && window->has_web_view()) {
    return fail(std::string(kDeferredWindowRequired));
  }
  // 2. The database: data directory, instance lock, restore recovery, migrations, session purge.
  auto data_dir = platform::data_directory();
  if (!data_dir) return fail(std::move(data_dir).error());
  auto database = database::open_database(data_dir.value(), backup::recover_interrupted_restore);
  if (!database) return fail(std::move(database).error());
  // 3-4. The web view's legacy local storage, while no web view can hold it.
  auto local_dir = platform::local_data_directory();
  if (!local_dir) return fail(std::move(local_dir).error());
  if (auto purged = platform::purge_legacy_web_storage(local_dir.value()); !purged) {
    return fail(std::move(purged).error());
  }
  // 5-6. One counted connection while the installation identity is built; it never fails the hook.
  invoke::InstallationIdentity identity;
  {
    auto connection = database::connect(database.value());
    if (!connection) return fail(std::move(connection).error());
    if (auto config_dir = platform::config_directory()) {
      if (auto id = platform::load_or_create_installation_id(config_dir.value())) identity.installation_id = id.value();
    }
  }
  // 7. Registered before any window exists, so no command can find them missing.
  context.installation = std::move(identity);
  context.database = std::move(database).value();
  // 8. The main window.
  if (window != nullptr && window->create_main_window) {
    if (auto created = window->create_main_window(); !created) return fail(std::move(created).error());
  }
  return {};
}

std::string startup_failure_line(const std::string& error_text) {
  std::string line = "Unable to run Tavrel Orvanta: setup failed: " + error_text;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace tavrel::app
