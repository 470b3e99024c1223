/*
 * Runs the `tavrel-ipc` program as a forked child with piped standard streams and an environment
 * built from the parent's, with the XDG folders and any extra variables overriding it. Requests go
 * out as one JSON line each, carrying an increasing id. Replies are read back into a byte buffer
 * and split on line feeds. Replies that arrive before the one being awaited are set aside in
 * `pending_`, where next_answer and wait_for find them. Standard error is drained whenever it is
 * readable, and finish closes standard input, reaps the process and collects all remaining output.
 * run_ipc_driver wraps one whole run, and set_up_and_sign_in performs first-time setup and a login
 * through the protocol.
 */
#include "support/ipc_driver.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tavrel::test_support {

namespace {

// The result is clamped at zero because poll treats a negative timeout as an infinite wait; a
// passed deadline therefore becomes a non-blocking check.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// A normal exit gives its code, and a death by signal gives 128 plus the signal number, as shells
// report it (SIGKILL, signal 9, gives 137). Any other status gives -1.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::filesystem::path ipc_driver_path() { return std::filesystem::path(TAVREL_BINARY_DIR) / "tavrel-ipc"; }
std::filesystem::path testing_driver_path() {
  return std::filesystem::path(TAVREL_BINARY_DIR) / "tavrel-ipc-testing";
}

std::map<std::string, std::string> xdg_environment(const std::filesystem::path& root) {
  return {{"XDG_DATA_HOME", (root / "data").string()},
          {"XDG_CONFIG_HOME", (root / "config").string()},
          {"XDG_CACHE_HOME", (root / "cache").string()},
          {"XDG_STATE_HOME", (root / "state").string()}};
}

IpcDriver::IpcDriver(const std::filesystem::path& root, std::map<std::string, std::string> extra_env,
                     const std::filesystem::path& program_path, std::optional<RunAs> run_as,
                     const std::optional<std::filesystem::path>& input_file, DriverStreams streams) {
  // A driver that ended must fail the write, not kill the test process.
  ::signal(SIGPIPE, SIG_IGN);
  // The merge has three layers: inherited variables, then the XDG folders, then `extra_env`, with
  // later layers replacing earlier keys.
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    auto equals = text.find('=');
    if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (auto& [key, value] : xdg_environment(root)) env[key] = value;
  for (auto& [key, value] : extra_env) env[key] = value;
  std::vector<std::string> env_lines;
  for (auto& [key, value] : env) env_lines.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& line : env_lines) envp.push_back(line.data());
  envp.push_back(nullptr);
  std::string program = program_path.string();
  // The argument vector holds only the program name.
  std::vector<char*> argv{program.data(), nullptr};

  int in[2], out[2], err[2];
  // O_CLOEXEC keeps these descriptors out of the executed program. dup2 clears the flag on the
  // standard descriptors it fills, so those stay open.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // The output pipe shrinks to one page, so the child fills it after a few answers unless the test
  // reads them.
  if (streams.non_blocking) ::fcntl(out[1], F_SETPIPE_SZ, 4096);
  int file_input = -1;
  if (input_file) {
    file_input = ::open(input_file->c_str(), O_RDONLY | O_CLOEXEC);
    if (file_input < 0) throw std::runtime_error("cannot open the input file");
  }
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // This branch runs in the child, from the stream setup through the exec.
  if (pid_ == 0) {
    ::dup2(file_input >= 0 ? file_input : in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    if (streams.input_closed) ::close(STDIN_FILENO);
    if (streams.non_blocking) {
      for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // The order matters: supplementary groups and the gid must be dropped while the process still
    // has root, because they cannot be changed once setuid gives root up.
    if (run_as && (::setgroups(0, nullptr) != 0 || ::setgid(run_as->gid) != 0 || ::setuid(run_as->uid) != 0)) {
      ::_exit(kRunAsRefused);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(run_as ? kRunAsRefused : 127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  stdin_fd_ = in[1];
  // With a file as input, the parent has nothing to write, so the pipe's write end is closed and
  // any later send_text throws.
  if (file_input >= 0) {
    ::close(file_input);
    ::close(stdin_fd_);
    stdin_fd_ = -1;
  }
  stdout_fd_ = out[0];
  stderr_fd_ = err[0];
  ::fcntl(stderr_fd_, F_SETFL, O_NONBLOCK);
}

// A child that finish never reaped is killed and waited for, so no zombie outlives the driver.
IpcDriver::~IpcDriver() {
  if (!exit_status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  for (int fd : {stdin_fd_, stdout_fd_, stderr_fd_}) {
    if (fd >= 0) ::close(fd);
  }
}

void IpcDriver::send_line(const std::string& line) { send_text(line + "\n"); }

// Partial writes resume at the offset reached, and EINTR retries. With SIGPIPE ignored, writing to
// a child that has ended returns an error, which becomes an exception.
void IpcDriver::send_text(const std::string& text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    ssize_t written = ::write(stdin_fd_, text.data() + offset, text.size() - offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("the driver's standard input is closed");
    offset += static_cast<std::size_t>(written);
  }
}

std::int64_t IpcDriver::send(const std::string& command, const Json& args) {
  // Ids start at 1 and increase by one per send.
  const std::int64_t id = next_id_++;
  Json line = Json::object();
  line["id"] = id;
  line["cmd"] = command;
  line["args"] = args;
  send_line(line.dump());
  return id;
}

Json IpcDriver::call(const std::string& command, const Json& args) { return wait_for(Json(send(command, args))); }

// Standard error is non-blocking, so the loop stops once the pipe is empty (read returns -1) or
// closed (read returns 0).
void IpcDriver::drain_stderr() {
  char buffer[4096];
  for (;;) {
    ssize_t count = ::read(stderr_fd_, buffer, sizeof buffer);
    if (count <= 0) return;
    err_buffer_.append(buffer, static_cast<std::size_t>(count));
  }
}

// Returns true only when stdout bytes were appended. A timeout, end of file or read error returns
// false. Standard error is drained along the way so the child never blocks on a full stderr pipe.
bool IpcDriver::read_more(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollfd fds[2] = {{stdout_fd_, POLLIN, 0}, {stderr_fd_, POLLIN, 0}};
    int ready = ::poll(fds, 2, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (fds[1].revents != 0) drain_stderr();
    if (fds[0].revents == 0) continue;
    char buffer[65536];
    ssize_t count = ::read(stdout_fd_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    out_buffer_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }
}

// Answers set aside by wait_for come out first, then complete lines from the buffer. A zero
// timeout returns only what is already buffered or readable at once.
std::optional<Json> IpcDriver::next_answer(std::chrono::milliseconds timeout) {
  if (!pending_.empty()) {
    Json first = pending_.front();
    pending_.erase(pending_.begin());
    return first;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto newline = out_buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = out_buffer_.substr(0, newline);
      out_buffer_.erase(0, newline + 1);
      // A line that is not JSON makes Json::parse throw.
      return Json::parse(line);
    }
    if (!read_more(deadline)) return std::nullopt;
  }
}

Json IpcDriver::wait_for(const Json& id, std::chrono::milliseconds timeout) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if ((*it)["id"] == id) {
      Json found = *it;
      pending_.erase(it);
      return found;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto newline = out_buffer_.find('\n');
    if (newline != std::string::npos) {
      Json line = Json::parse(out_buffer_.substr(0, newline));
      out_buffer_.erase(0, newline + 1);
      // Lines with another id, or with no id at all, are kept in `pending_` in arrival order.
      if (line.contains("id") && line["id"] == id) return line;
      pending_.push_back(std::move(line));
      continue;
    }
    if (!read_more(deadline)) {
      throw std::runtime_error("no answer with id " + id.dump() + " from tavrel-ipc; stderr: " + stderr_text());
    }
  }
}

int IpcDriver::finish(std::chrono::milliseconds timeout) {
  if (exit_status_) return *exit_status_;
  if (stdin_fd_ >= 0) {
    ::close(stdin_fd_);
    stdin_fd_ = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // WNOHANG lets the loop keep reading the pipes between checks, so a child blocked on a full
    // pipe can still finish.
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_status_ = decode_status(status);
      break;
    }
    // Past the deadline, the child is killed and its status decoded; death by SIGKILL gives 137.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      exit_status_ = decode_status(status);
      break;
    }
    // Keep the pipes flowing while waiting.
    read_more(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  }
  // Output the child wrote just before exiting is read until a 100 ms window passes with nothing
  // new.
  while (read_more(std::chrono::steady_clock::now() + std::chrono::milliseconds(100))) {
  }
  drain_stderr();
  return *exit_status_;
}

std::string IpcDriver::stderr_text() {
  drain_stderr();
  return err_buffer_;
}

DriverRun run_ipc_driver(const std::filesystem::path& root, const std::string& input,
                         std::map<std::string, std::string> extra_env, const std::filesystem::path& program,
                         std::optional<RunAs> run_as, DriverInput kind) {
  std::optional<std::filesystem::path> input_file;
  if (kind == DriverInput::File) {
    input_file = root / "driver-input.txt";
    std::ofstream(*input_file, std::ios::binary) << input;
  }
  IpcDriver driver(root, std::move(extra_env), program, run_as, input_file);
  DriverRun run;
  // A trailing line feed is dropped because send_line adds one, so "a\n" and "a" both send "a\n".
  // Empty input sends nothing and just closes standard input.
  if (kind == DriverInput::Pipe && !input.empty()) {
    try {
      std::string text = input;
      if (text.back() == '\n') text.pop_back();
      driver.send_line(text);
    } catch (const std::runtime_error&) {
      // The driver ended before reading its input (a start-up failure).
    }
  }
  // The answers are collected only after finish, so they include output produced up to the child's
  // exit.
  run.exit_status = driver.finish();
  while (auto answer = driver.next_answer(std::chrono::milliseconds(0))) run.answers.push_back(*answer);
  run.stderr_text = driver.stderr_text();
  return run;
}

Json ok_of(const Json& answer) {
  if (!answer.contains("ok")) throw std::runtime_error(answer.dump());
  return answer["ok"];
}

DriverSignIn set_up_and_sign_in(IpcDriver& driver, const std::string& password) {
  const Json setup{{"language", "fr"},    {"companyName", "Atlas"}, {"city", "Casablanca"},
                   {"phone", "0522000000"}, {"email", nullptr},     {"fullName", "Amina Berrada"},
                   {"username", "admin"},  {"password", password}};
  ok_of(driver.call("complete_initial_setup", Json{{"input", setup}}));
  const Json login =
      ok_of(driver.call("login", Json{{"username", "admin"}, {"password", password}, {"rememberMe", true}}));
  // Both fields are read from the login answer, and get<std::string> throws if either is missing
  // or not a string.
  return {login["user"]["id"].get<std::string>(), login["sessionId"].get<std::string>()};
}

}  // namespace tavrel::test_support
