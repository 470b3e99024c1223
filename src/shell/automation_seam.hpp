#pragma once

// What `--automation` changes for the end-to-end tests: file dialogs take their answers from the
// file named by TAVREL_TEST_DIALOGS (one JSON value per line: a path, a list of paths, or null;
// consumed in order, each consumed line removed from the file), "open with default application"
// calls are appended, one per line, to the file named by TAVREL_TEST_OPENED, and the addresses
// of refused navigations and new windows to the file named by TAVREL_TEST_REFUSED (so that a
// test can wait for a refusal instead of waiting a while and seeing nothing happen).

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tavrel::shell {

class AutomationSeam {
 public:
  AutomationSeam(std::optional<std::filesystem::path> dialogs, std::optional<std::filesystem::path> opened,
                 std::optional<std::filesystem::path> refused = std::nullopt);
  // Reads TAVREL_TEST_DIALOGS, TAVREL_TEST_OPENED and TAVREL_TEST_REFUSED.
  static std::unique_ptr<AutomationSeam> from_environment();

  // The next queued answer; empty (cancelled) when the queue is empty or names no path.
  Result<std::optional<std::vector<std::string>>> next_dialog_answer();
  Status record_opened(const std::string& path_or_uri);
  Status record_refused(const std::string& uri);

 private:
  std::mutex mutex_;
  std::optional<std::filesystem::path> dialogs_;
  std::optional<std::filesystem::path> opened_;
  std::optional<std::filesystem::path> refused_;
};

}  // namespace tavrel::shell
