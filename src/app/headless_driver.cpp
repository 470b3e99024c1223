#include "app/headless_driver.hpp"

#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.hpp"
#include "core/json.hpp"
#include "core/json_member_text.hpp"
#include "app/driver_loop.hpp"
#include "app/driver_shell.hpp"
#include "app/request_line.hpp"
#include "core/errors.hpp"

namespace tavrel::app {
namespace {

constexpr std::size_t kMaxLineBytes = 64 * 1024 * 1024;

// Writes the parts one after the other, in one system call when the pipe takes them.
void write_all(std::initializer_list<std::string_view> parts) {
  std::vector<iovec> pending;
  for (std::string_view part : parts) {
    if (!part.empty()) pending.push_back(iovec{const_cast<char*>(part.data()), part.size()});
  }
  std::size_t first = 0;
  while (first < pending.size()) {
    ssize_t written = ::writev(STDOUT_FILENO, pending.data() + first, static_cast<int>(pending.size() - first));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // standard output is gone; nothing left to tell
    auto left = static_cast<std::size_t>(written);
    while (first < pending.size() && left >= pending[first].iov_len) left -= pending[first++].iov_len;
    if (left > 0) {
      pending[first].iov_base = static_cast<char*>(pending[first].iov_base) + left;
      pending[first].iov_len -= left;
    }
  }
}

// {"id":ID,"ok":VALUE} or {"id":ID,"err":VALUE}; a value the command layer has written already
// goes out as it is.
void write_answer(const Json& id, const InvokeAnswer& answer) {
  std::string head = "{\"id\":" + id.dump(-1, ' ', false, Json::error_handler_t::replace) +
                     (answer.ok ? ",\"ok\":" : ",\"err\":");
  if (!answer.text.empty()) {
    write_all({head, answer.text, "}\n"});
    return;
  }
  answer.append_value_text(head);
  write_all({head, "}\n"});
}

void write_answer(const Json& id, bool ok, const Json& value) { write_answer(id, InvokeAnswer{ok, value, {}}); }

// Reads one line from standard input, one byte at a time. Empty at end of input.
std::optional<std::string> read_line() {
  std::string line;
  for (;;) {
    char byte;
    ssize_t count = ::read(STDIN_FILENO, &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (line.empty()) return std::nullopt;
      return line;  // a last line without its line feed
    }
    if (byte == '\n') return line;
    if (line.size() < kMaxLineBytes) line.push_back(byte);
  }
}

std::optional<std::string> decode_base64(const std::string& text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

class Driver {
 public:
  Driver(DriverLoop& loop, DriverShell& shell, AppContext& context)
      : loop_(loop), shell_(shell), context_(context) {}

  int run() {
    bool input_open = true;
    while (input_open || outstanding_ > 0) {
      pollfd fds[2] = {{loop_.wake_fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      const nfds_t count = input_open ? 2 : 1;
      if (::poll(fds, count, -1) < 0) {
        if (errno == EINTR) continue;
        return 1;
      }
      if (fds[0].revents != 0) loop_.run_posted();
      if (input_open && fds[1].revents != 0) {
        auto line = read_line();
        if (!line) {
          input_open = false;
          continue;
        }
        serve_line(*line);
      }
    }
    return 0;
  }

 private:
  void serve_line(const std::string& text) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) return;  // blank line
    // A line that is not a request is refused as the handler refuses an argument text it cannot
    // read, under the line's id when that can be read.
    auto request = read_request_line(text);
    if (!request.object) {
      write_answer(request.id, false, coded_error("FORBIDDEN"));
      return;
    }
    const Json& id = request.id;
    const auto line = &*request.object;

    if (line->contains("dialog")) {
      const Json& answers = (*line)["dialog"];
      std::vector<std::optional<std::string>> queued;
      bool valid = answers.is_array();
      if (valid) {
        for (const auto& answer : answers) {
          if (answer.is_string()) {
            queued.emplace_back(answer.get<std::string>());
          } else if (answer.is_null()) {
            queued.emplace_back(std::nullopt);
          } else {
            valid = false;
          }
        }
      }
      if (!valid) {
        write_answer(id, false, Json("invalid dialog answers"));
        return;
      }
      shell_.queue_dialog_answers(std::move(queued));
      write_answer(id, true, nullptr);
      return;
    }
    if (line->contains("opened")) {
      Json opened = Json::array();
      for (auto& path : shell_.take_opened()) opened.push_back(std::move(path));
      write_answer(id, true, opened);
      return;
    }

    auto command = line->find("cmd");
    if (command == line->end() || !command->is_string()) {
      write_answer(id, false, coded_error("FORBIDDEN"));
      return;
    }
    InvokeBody body;
    if (auto raw = line->find("raw"); raw != line->end()) {
      auto bytes = raw->is_string() ? decode_base64(raw->get<std::string>()) : std::nullopt;
      if (!bytes) {
        write_answer(id, false, Json("invalid raw body"));
        return;
      }
      body.kind = InvokeBody::Kind::Raw;
      body.data = std::move(*bytes);
    } else {
      // The arguments go on as they were written, as the window's bridge hands them over, so
      // that the command's own reading (repeated keys, number forms) sees what the caller sent.
      body.kind = InvokeBody::Kind::Json;
      if (line->contains("args")) {
        const auto args = member_text(text, "args");
        body.data = args ? std::string(*args) : line->at("args").dump();
      } else {
        body.data = "{}";
      }
    }

    ++outstanding_;
    // Answers are delivered on this (main) thread: synchronous ones at once, asynchronous ones
    // through the loop.
    handle_invoke(context_, command->get<std::string>(), std::move(body), [this, id](InvokeAnswer answer) {
      write_answer(id, answer);
      --outstanding_;
    });
  }

  DriverLoop& loop_;
  DriverShell& shell_;
  AppContext& context_;
  std::size_t outstanding_ = 0;
};

}  // namespace

int run_headless_driver(int argc, char** argv, const commands::CommandTable* table,
                        const std::function<void(AppContext&)>& after_setup) {
  ::signal(SIGPIPE, SIG_IGN);
  try {
    if (sodium_init() < 0) {
      const std::string line = startup_failure_line("Unable to initialise the cryptographic library.") + "\n";
      std::fputs(line.c_str(), stderr);
      return kStartupFailureExitStatus;
    }
    DriverLoop loop;
    DriverShell shell(std::vector<std::string>(argv, argv + argc));
    Application context(loop, shell, table);
    if (auto ready = setup_app(context); !ready) {
      const std::string line = startup_failure_line(ready.error()) + "\n";
      std::fputs(line.c_str(), stderr);
      return kStartupFailureExitStatus;
    }
    if (after_setup) after_setup(context);
    Driver driver(loop, shell, context);
    return driver.run();
  } catch (const std::exception& error) {
    const std::string line = "Unable to run Tavrel Orvanta: " + std::string(error.what()) + "\n";
    std::fputs(line.c_str(), stderr);
    return kStartupFailureExitStatus;
  }
}

}  // namespace tavrel::app
