#pragma once

// The shell services of the desktop window: native file dialogs, message and yes/no boxes,
// "open with default application" and restart. Under `--automation` dialogs are answered and
// opened files recorded through the automation seam instead.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "invoke/shell_services.hpp"
#include "shell/automation_seam.hpp"
#include "shell/gtk_event_loop.hpp"

namespace tavrel::shell {

using DialogPaths = std::optional<std::vector<std::string>>;

class GtkShellServices final : public invoke::ShellServices {
 public:
  // `argv`: the command line the process was started with (restart runs it again).
  // `seam`: set under `--automation` only.
  GtkShellServices(GtkEventLoop& loop, std::vector<std::string> argv, std::unique_ptr<AutomationSeam> seam);
  ~GtkShellServices() override;

  // The window dialogs and boxes belong to (may be null).
  void set_parent(GtkWindow* parent);

  // Main thread: shows the dialog without blocking and calls `done` with the answer.
  void run_file_dialog(const invoke::FileDialogRequest& request, std::function<void(DialogPaths)> done);
  // Main thread: shows a yes/no box without blocking and calls `done` with the answer.
  void run_confirm(const std::string& title, const std::string& message, std::function<void(bool)> done);

  std::optional<std::vector<std::string>> show_file_dialog(const invoke::FileDialogRequest& request) override;
  Status open_with_default_application(const std::string& path_or_uri) override;
  void show_message(const std::string& title, const std::string& message) override;
  bool confirm(const std::string& title, const std::string& message) override;
  Status restart() override;

  // Under `--automation`, notes a navigation or new window the window refused; else nothing.
  void note_refused_navigation(const std::string& uri);

 private:
  Status launch_default(const std::string& path_or_uri);

  GtkEventLoop& loop_;
  std::vector<std::string> argv_;
  std::unique_ptr<AutomationSeam> seam_;
  GtkWindow* parent_ = nullptr;
};

}  // namespace tavrel::shell
