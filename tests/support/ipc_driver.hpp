#pragma once

// Runs the headless driver `tavrel-ipc` as a child process with its XDG folders under a test
// folder, writes protocol lines to it and reads its answers.
//
//   test_support::TempDir root;
//   test_support::IpcDriver driver(root.path());
//   Json answer = driver.call("get_app_info", Json::object());   // {"id":1,"ok":{...}}
//   EXPECT_EQ(driver.finish(), 0);

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace tavrel::test_support {

// The path of the built driver, and of the driver with the test-only commands (test_commands.hpp).
std::filesystem::path ipc_driver_path();
std::filesystem::path testing_driver_path();

// The four XDG variables pointing at folders under `root` ("data", "config", "cache", "state").
std::map<std::string, std::string> xdg_environment(const std::filesystem::path& root);

// Another user to run the driver as (a test running as root that needs an unprivileged process).
struct RunAs {
  uid_t uid;
  gid_t gid;
};
// The exit status of a driver that could not take the identity asked for, or could not be run
// under it (its file out of that user's reach).
inline constexpr int kRunAsRefused = 126;

// How the driver's standard streams are handed to it, for starts other than the usual one.
struct DriverStreams {
  bool input_closed = false;  // standard input closed instead of a pipe
  // The standard input and output pipes marked non-blocking, the output pipe at its smallest
  // capacity (a page), which a few answers fill.
  bool non_blocking = false;
};

class IpcDriver {
 public:
  // Starts the driver with the XDG folders under `root` and `extra_env` added to the environment,
  // as `run_as` when given.
  // With `input_file`, standard input is that file (opened for reading) instead of a pipe, and
  // send_line is not available.
  explicit IpcDriver(const std::filesystem::path& root, std::map<std::string, std::string> extra_env = {},
                     const std::filesystem::path& program = ipc_driver_path(),
                     std::optional<RunAs> run_as = std::nullopt,
                     const std::optional<std::filesystem::path>& input_file = std::nullopt,
                     DriverStreams streams = {});
  IpcDriver(const IpcDriver&) = delete;
  IpcDriver& operator=(const IpcDriver&) = delete;
  ~IpcDriver();

  // Writes one line (a line feed is added).
  void send_line(const std::string& line);
  // Writes `text` as it is (part of a line, or several lines).
  void send_text(const std::string& text);
  // Sends {"id":N,"cmd":command,"args":args} with the next id and returns that id.
  std::int64_t send(const std::string& command, const Json& args);
  // Sends with the next id and waits for the answer of that id (answers of other ids are kept).
  Json call(const std::string& command, const Json& args);
  // The answer line with this id; throws std::runtime_error after `timeout`.
  Json wait_for(const Json& id, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // The next answer line in arrival order, or nothing after `timeout`.
  std::optional<Json> next_answer(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  // Closes standard input and waits for the process; returns its exit status (or 128 + signal).
  int finish(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Everything the process wrote on standard error so far (complete after finish()).
  std::string stderr_text();
  pid_t pid() const { return pid_; }

 private:
  bool read_more(std::chrono::steady_clock::time_point deadline);
  void drain_stderr();

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::string out_buffer_;
  std::string err_buffer_;
  std::vector<Json> pending_;
  std::int64_t next_id_ = 1;
  std::optional<int> exit_status_;
};

// Runs the driver once with `input` on standard input and waits for it to end.
struct DriverRun {
  int exit_status = -1;
  std::vector<Json> answers;
  std::string stderr_text;
};
// How the input reaches the driver: through a pipe, or as a regular file.
enum class DriverInput { Pipe, File };
DriverRun run_ipc_driver(const std::filesystem::path& root, const std::string& input,
                         std::map<std::string, std::string> extra_env = {},
                         const std::filesystem::path& program = ipc_driver_path(),
                         std::optional<RunAs> run_as = std::nullopt, DriverInput kind = DriverInput::Pipe);

// The value of an answer; throws std::runtime_error with the answer when it is an error.
Json ok_of(const Json& answer);

// A fresh installation set up through the driver (the "Atlas" company, administrator "admin" with
// `password`) and signed in with a remembered session.
struct DriverSignIn {
  std::string user_id;
  std::string session_id;
};
DriverSignIn set_up_and_sign_in(IpcDriver& driver, const std::string& password);

}  // namespace tavrel::test_support
