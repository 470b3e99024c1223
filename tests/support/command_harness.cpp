/*
 * Drives the application's command layer in-process for tests: a ManualLoop stands in for the
 * event loop, a ScriptedShell for the desktop shell, and CommandHarness ties both to an
 * app::Application over a temporary database. A call passes a name and JSON text to handle_invoke,
 * then pumps the loop until the answer callback fires. The answer's text is read back into its
 * value, then wrapped as {"ok":…} or {"err":…}. The user-level helpers (call, value, error) first
 * make the user's session current and add its id as userId. The SQL helpers each open a fresh
 * connection to the same database.
 */
#include "support/command_harness.hpp"

#include <stdexcept>

#include "support/seed.hpp"
#include "support/sql.hpp"
#include "support/test_commands.hpp"

namespace tavrel::test_support {

// The push happens under the lock and the notify after it, so a pumping thread that wakes always
// finds the task queued.
void ManualLoop::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
}

// Tasks run on the calling thread, one at a time in posting order, and `done` is checked before
// each one. When the deadline passes with the queue empty, the result is whatever `done()` says at
// that moment.
bool ManualLoop::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate guards against spurious wakeups. On timeout, wait_until returns false only
      // if the queue is still empty.
      if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return done();
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs outside the lock, so it may post further tasks without deadlocking.
    task();
  }
  return true;
}

// The request is recorded, then `on_dialog` runs outside the lock so it can script answers itself.
// The next queued answer is then consumed. Both an empty queue and a queued nullopt mean the
// dialog was cancelled, and a queued path comes back as a one-element list.
std::optional<std::vector<std::string>> ScriptedShell::show_file_dialog(const invoke::FileDialogRequest& request) {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(mutex);
    dialog_requests.push_back(request);
    hook = on_dialog;
  }
  if (hook) hook();
  std::lock_guard<std::mutex> lock(mutex);
  if (dialog_answers.empty()) return std::nullopt;
  auto answer = std::move(dialog_answers.front());
  dialog_answers.pop_front();
  if (!answer) return std::nullopt;
  return std::vector<std::string>{*answer};
}

Status ScriptedShell::open_with_default_application(const std::string& path_or_uri) {
  std::lock_guard<std::mutex> lock(mutex);
  opened.push_back(path_or_uri);
  return {};
}

void ScriptedShell::show_message(const std::string&, const std::string&) {}
// Every confirmation is refused.
bool ScriptedShell::confirm(const std::string&, const std::string&) { return false; }

Status ScriptedShell::restart() {
  std::lock_guard<std::mutex> lock(mutex);
  ++restarts;
  return {};
}

// A null `table` selects the application commands plus the test commands.
CommandHarness::CommandHarness(const invoke::CommandTable* table)
    : context(loop, shell, table != nullptr ? table : &commands_with_test_commands()) {
  // The database lives in the "data" folder of this harness's own temporary root, so each harness
  // starts empty.
  context.database = open_database_or_throw(root / "data");
  context.installation = invoke::InstallationIdentity{std::string("4f7a1c2e-9b3d-4e5f-8a6b-1c2d3e4f5a6b")};
}

namespace {

// The answer with its written text read back into `value`, as the page reads it.
invoke::InvokeAnswer read_back(invoke::InvokeAnswer answer) {
  if (!answer.text.empty()) answer.value = Json::parse(answer.text);
  return answer;
}

}  // namespace

invoke::InvokeAnswer CommandHarness::invoke(const std::string& name, const std::string& json_args) {
  std::optional<invoke::InvokeAnswer> answer;
  // The callback may fire on another thread, so the answer slot is guarded by this local mutex.
  std::mutex mutex;
  invoke::handle_invoke(context, name, invoke::InvokeBody{invoke::InvokeBody::Kind::Json, json_args},
                        [&](invoke::InvokeAnswer given) {
                          std::lock_guard<std::mutex> lock(mutex);
                          answer = std::move(given);
                        });
  const bool answered = loop.pump_until(
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return answer.has_value();
      },
      std::chrono::seconds(30));
  // The 30-second limit turns a command that never answers into an exception instead of a hung
  // test.
  if (!answered) throw std::runtime_error("no answer from " + name);
  return read_back(std::move(*answer));
}

// The loop is not pumped here, so only an answer given before handle_invoke returns counts; a
// deferred answer throws.
invoke::InvokeAnswer CommandHarness::invoke_raw(const std::string& name, const std::string& bytes) {
  std::optional<invoke::InvokeAnswer> answer;
  invoke::handle_invoke(context, name, invoke::InvokeBody{invoke::InvokeBody::Kind::Raw, bytes},
                        [&](invoke::InvokeAnswer given) { answer = std::move(given); });
  if (!answer) throw std::runtime_error("no answer from " + name);
  return read_back(std::move(*answer));
}

namespace {

Json as_wire(invoke::InvokeAnswer answer) {
  Json line = Json::object();
  // A failed answer goes under "err" and a successful one under "ok", with the value moved in
  // unchanged.
  line[answer.ok ? "ok" : "err"] = std::move(answer.value);
  return line;
}

}  // namespace

Json CommandHarness::wire_answer(const std::string& name, const Json& args) { return as_wire(invoke(name, args)); }

std::string CommandHarness::wire(const std::string& name, const std::string& json_args) {
  return as_wire(invoke(name, json_args)).dump();
}

Json CommandHarness::call(const SignedInUser& user, const std::string& name, Json args) {
  set_session(user.session_id);
  args["userId"] = user.user_id;
  return wire_answer(name, args);
}

Json CommandHarness::value(const SignedInUser& user, const std::string& name, Json args) {
  Json answer = call(user, name, std::move(args));
  // ADD_FAILURE records the failure without stopping the test, which then continues with a null
  // value.
  if (!answer.contains("ok")) ADD_FAILURE() << name << " failed: " << answer.dump();
  return answer.value("ok", Json());
}

Json CommandHarness::error(const SignedInUser& user, const std::string& name, Json args) {
  Json answer = call(user, name, std::move(args));
  if (!answer.contains("err")) ADD_FAILURE() << name << " succeeded: " << answer.dump();
  return answer.value("err", Json());
}

SignedInUser CommandHarness::sign_in(const std::vector<std::string>& codes, const std::string& role_name) {
  auto connection = connect();
  auto& sql = connection.connection;
  // The counter gives each sign-in distinct names: the first call makes "user1" in "Role 1", the
  // second "user2" in "Role 2".
  const int n = ++next_user_;
  SignedInUser user =
      seed_signed_in_user(sql, role_name.empty() ? "Role " + std::to_string(n) : role_name, "user" + std::to_string(n));
  // Every code becomes a grant on the new role; an empty list makes a user with no permissions.
  for (const auto& code : codes) seed_grant(sql, user.role_id, code);
  set_session(user.session_id);
  return user;
}

void CommandHarness::set_session(std::optional<std::string> session_id) {
  if (!invoke::set_current_session(context.session, std::move(session_id))) {
    throw std::runtime_error("the session lock is broken");
  }
}

database::DbConnection CommandHarness::connect() {
  auto connection = database::connect(*context.database);
  if (!connection) throw std::runtime_error("connect failed: " + connection.error());
  return std::move(connection).value();
}

void CommandHarness::exec(const std::string& sql) {
  auto connection = connect();
  connection.connection.exec(sql);
}

std::vector<std::string> CommandHarness::rows(const std::string& sql) {
  auto connection = connect();
  return test_support::rows(connection.connection, sql);
}

std::string CommandHarness::one(const std::string& sql) {
  auto found = rows(sql);
  // The "<no row>" text stands in for an empty result so tests can compare strings directly.
  return found.empty() ? "<no row>" : found.front();
}

}  // namespace tavrel::test_support
