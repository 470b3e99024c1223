#pragma once

// Calls commands in-process exactly as the window's bridge does: a name and a JSON text (or raw
// bytes) into handle_invoke, the answer back. The application runs on a fresh temporary data
// directory with a small shell whose dialogs answer from a queue.
//
//   test_support::CommandHarness harness;                       // all commands
//   auto signed_in = harness.sign_in({"employees.view"});       // a seeded user and session
//   auto answer = harness.invoke("get_app_info", "{}");         // {ok, value}

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/application.hpp"
#include "invoke/shell_services.hpp"
#include "invoke/command_table.hpp"
#include "support/seed.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::test_support {

// The error answers that command tests compare with.
inline const Json kForbidden = {{"code", "FORBIDDEN"}};
inline const Json kValidation = {{"code", "VALIDATION"}};

// An object's keys in their order.
inline std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// An event loop whose posted tasks run when the test pumps it.
class ManualLoop final : public invoke::EventLoop {
 public:
  void post(std::function<void()> task) override;
  // Runs posted tasks until `done` holds or `timeout` passes; returns `done()`.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

// Shell services for in-process tests: dialogs answered from a queue, opened files recorded,
// restarts counted.
class ScriptedShell final : public invoke::ShellServices {
 public:
  std::optional<std::vector<std::string>> show_file_dialog(const invoke::FileDialogRequest& request) override;
  Status open_with_default_application(const std::string& path_or_uri) override;
  void show_message(const std::string& title, const std::string& message) override;
  bool confirm(const std::string& title, const std::string& message) override;
  Status restart() override;

  std::mutex mutex;
  std::deque<std::optional<std::string>> dialog_answers;
  // Every dialog request, in order; `on_dialog` (when set) runs as a dialog is shown, before it
  // answers, on the thread that asked.
  std::vector<invoke::FileDialogRequest> dialog_requests;
  std::function<void()> on_dialog;
  std::vector<std::string> opened;
  int restarts = 0;
};

class CommandHarness {
 public:
  // `table` defaults to the application's commands plus the test commands.
  explicit CommandHarness(const invoke::CommandTable* table = nullptr);

  // Calls the command with a JSON argument text and waits for its answer; a written result is
  // read back into the answer's value.
  invoke::InvokeAnswer invoke(const std::string& name, const std::string& json_args);
  invoke::InvokeAnswer invoke(const std::string& name, const Json& args) { return invoke(name, args.dump()); }
  invoke::InvokeAnswer invoke_raw(const std::string& name, const std::string& bytes);
  // The answer as the wire carries it: {"ok":…} or {"err":…}, as JSON or dumped.
  Json wire_answer(const std::string& name, const Json& args);
  std::string wire(const std::string& name, const std::string& json_args);

  // A call by `user`, whose session becomes the current one and whose id is added as userId:
  // the answer as the wire carries it, its value (a test failure when it is an error, then null),
  // or its error (a test failure when it succeeds, then null).
  Json call(const SignedInUser& user, const std::string& name, Json args = Json::object());
  Json value(const SignedInUser& user, const std::string& name, Json args = Json::object());
  Json error(const SignedInUser& user, const std::string& name, Json args = Json::object());

  // A user of a new role holding `codes` (role named `role_name`), with a live session that
  // becomes the current one.
  SignedInUser sign_in(const std::vector<std::string>& codes = {}, const std::string& role_name = "");
  // Sets the current session id (none: signed out).
  void set_session(std::optional<std::string> session_id);

  database::DbConnection connect();
  // SQL on a connection of its own: a statement run, every row (columns joined by "|", NULL
  // written as "NULL"), or the first row ("<no row>" when there is none).
  void exec(const std::string& sql);
  std::vector<std::string> rows(const std::string& sql);
  std::string one(const std::string& sql);
  std::uint64_t active_operations() { return context.database->maintenance->active_operations(); }

  TempDir root;
  ManualLoop loop;
  ScriptedShell shell;
  app::Application context;

 private:
  int next_user_ = 0;
};

// A command test on a harness of its own, with its calls and SQL at hand.
class CommandFixture : public ::testing::Test {
 protected:
  Json call(const SignedInUser& user, const std::string& name, Json args = Json::object()) {
    return harness_.call(user, name, std::move(args));
  }
  Json value(const SignedInUser& user, const std::string& name, Json args = Json::object()) {
    return harness_.value(user, name, std::move(args));
  }
  Json error(const SignedInUser& user, const std::string& name, Json args = Json::object()) {
    return harness_.error(user, name, std::move(args));
  }
  void exec(const std::string& sql) { harness_.exec(sql); }
  std::vector<std::string> rows(const std::string& sql) { return harness_.rows(sql); }
  std::string one(const std::string& sql) { return harness_.one(sql); }

  CommandHarness harness_;
};

}  // namespace tavrel::test_support
