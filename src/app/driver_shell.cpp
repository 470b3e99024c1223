/*
 * Shell services for the headless driver: file dialogs take answers queued by
 * queue_dialog_answers, opened paths collect until take_opened removes them, and one mutex guards
 * both lists so callers on different threads can share them.
 */
#include "app/driver_shell.hpp"

#include "platform/process.hpp"

namespace tavrel::app {

void DriverShell::queue_dialog_answers(std::vector<std::optional<std::string>> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& answer : answers) dialog_answers_.push_back(std::move(answer));
}

// The swap hands over the list and leaves it empty, so each path is returned once.
std::vector<std::string> DriverShell::take_opened() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> taken;
  taken.swap(opened_);
  return taken;
}

std::optional<std::vector<std::string>> DriverShell::show_file_dialog(const invoke::FileDialogRequest& /*request*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (dialog_answers_.empty()) return std::nullopt;  // an empty queue cancels the dialog
  auto answer = std::move(dialog_answers_.front());
  dialog_answers_.pop_front();
  // A queued empty answer cancels only that dialog; a path comes back as a one-item selection.
  if (!answer) return std::nullopt;
  return std::vector<std::string>{std::move(*answer)};
}

Status DriverShell::open_with_default_application(const std::string& path_or_uri) {
  std::lock_guard<std::mutex> lock(mutex_);
  opened_.push_back(path_or_uri);
  return {};
}

void DriverShell::show_message(const std::string& /*title*/, const std::string& /*message*/) {}

// Every confirmation is refused.
bool DriverShell::confirm(const std::string& /*title*/, const std::string& /*message*/) { return false; }

Status DriverShell::restart() {
  // Input not yet read stays in the pipe for the new image.
  Status replaced = platform::reexecute_self(argv_);
  // Any return from the re-execution is reported as a failure with the error text it carries.
  return fail(std::string("Unable to restart: ") + replaced.error());
}

}  // namespace tavrel::app
