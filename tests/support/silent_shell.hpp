#pragma once

// The two seams of the application for callers no person watches (benchmarks, fuzz targets): an
// event loop that runs each posted task at once, and shell services that show nothing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "invoke/shell_services.hpp"

namespace tavrel::test_support {

// Synchronous commands answer before handle_invoke returns; anything posted runs in place.
class InlineLoop final : public invoke::EventLoop {
 public:
  void post(std::function<void()> task) override { task(); }
};

// No dialog is picked, nothing is confirmed, opening and restarting succeed without doing anything.
class SilentShell final : public invoke::ShellServices {
 public:
  std::optional<std::vector<std::string>> show_file_dialog(const invoke::FileDialogRequest&) override {
    return std::nullopt;
  }
  Status open_with_default_application(const std::string&) override { return {}; }
  void show_message(const std::string&, const std::string&) override {}
  bool confirm(const std::string&, const std::string&) override { return false; }
  Status restart() override { return {}; }
};

}  // namespace tavrel::test_support
