#pragma once

// The shell services of the headless driver: dialogs answered from a queue, "open with default
// application" recorded, restart by re-executing the driver in place.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "invoke/shell_services.hpp"

namespace tavrel::app {

class DriverShell final : public invoke::ShellServices {
 public:
  explicit DriverShell(std::vector<std::string> argv) : argv_(std::move(argv)) {}

  // Answers for the next dialogs, consumed in order: a path, or nothing (cancelled).
  void queue_dialog_answers(std::vector<std::optional<std::string>> answers);
  // The files handed to "open with default application" since the last call.
  std::vector<std::string> take_opened();

  std::optional<std::vector<std::string>> show_file_dialog(const invoke::FileDialogRequest& request) override;
  Status open_with_default_application(const std::string& path_or_uri) override;
  void show_message(const std::string& title, const std::string& message) override;
  bool confirm(const std::string& title, const std::string& message) override;
  Status restart() override;

 private:
  std::vector<std::string> argv_;
  std::mutex mutex_;
  std::deque<std::optional<std::string>> dialog_answers_;
  std::vector<std::string> opened_;
};

}  // namespace tavrel::app
