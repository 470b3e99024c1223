#pragma once

// A command harness for the import wizard: a signed-in user holding both import permissions, a
// monotonic clock the test moves, files written under the harness's folder and chosen through
// the queued open-file dialog.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "platform/monotonic_clock.hpp"
#include "support/command_harness.hpp"

namespace tavrel::test_support {

class ManualMonotonicClock final : public platform::MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override {
    return start_ + std::chrono::seconds(offset_.load());
  }
  void advance(std::chrono::seconds by) { offset_ += by.count(); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> offset_{0};
};

// The application's commands, the shared test commands and these import ones:
//  - test_import_throw_under_lock {userId}: takes the import lock and throws while holding it;
//  - test_import_mapping {userId, mapping}: answers the mapping argument as decoded;
//  - test_import_table {userId, token}: the staged table, {headers, rows} with each cell's text
//    ("#" before the text of a cell that came from a number or date), or null without a table.
const invoke::CommandTable& import_test_commands();

class ImportHarness {
 public:
  ImportHarness();

  // Writes `bytes` to a file named `name` in the harness's folder; answers its path.
  std::filesystem::path write_file(const std::string& name, const std::string& bytes);
  // select_import_file with the dialog answering `chosen` (null: closed without a choice).
  invoke::InvokeAnswer select(const std::optional<std::string>& chosen, const std::string& entity = "employees");
  // Writes the file, selects it and answers the token (the selection must succeed).
  std::string stage(const std::string& name, const std::string& bytes, const std::string& entity = "employees");
  invoke::InvokeAnswer configure(const std::string& token, const std::string& sheet,
                                 const std::string& delimiter = ";");
  invoke::InvokeAnswer cancel(const std::string& token);
  // The staged table as test_import_table answers it.
  Json table(const std::string& token);
  // The import error code of `bytes` staged as `name` and read with `sheet` (or "" when it is read);
  // "select:CODE" when the selection itself refuses it.
  std::string read_outcome(const std::string& name, const std::string& bytes, const std::string& sheet,
                           const std::string& delimiter = ";");

  CommandHarness harness;
  std::shared_ptr<ManualMonotonicClock> clock = std::make_shared<ManualMonotonicClock>();
  SignedInUser user;

 private:
  int next_file_ = 0;
};

// The error value of an answer as text ("<ok>" for a success, the dump of a non-text error).
std::string error_text(const invoke::InvokeAnswer& answer);

}  // namespace tavrel::test_support
