#include "app/headless_driver.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// Whoever started the driver may have left a standard stream non-blocking (the flag belongs to the
// pipe's shared description): "would block" then means "not yet", never the end of a line or of
// the output. Waits until `fd` is ready for `events`; false when it cannot be waited on.
bool wait_until_ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (::poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// A standard descriptor found closed is opened on /dev/null, so that no descriptor the driver opens
// later (its wake pipe, the database) takes its number and is read or written as that stream.
void open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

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
    if (written < 0 && would_block(errno) && wait_until_ready(STDOUT_FILENO, POLLOUT)) continue;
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
void write_answer(const Json& id, const invoke::InvokeAnswer& answer) {
  std::string head = "{\"id\":" + id.dump(-1, ' ', false, Json::error_handler_t::replace) +
                     (answer.ok ? ",\"ok\":" : ",\"err\":");
  if (!answer.text.empty()) {
    write_all({head, answer.text, "}\n"});
    return;
  }
  answer.append_value_text(head);
  write_all({head, "}\n"});
}

void write_answer(const Json& id, bool ok, const Json& value) { write_answer(id, invoke::InvokeAnswer{ok, value, {}}); }

// Reads standard input one line at a time, in blocks, and never takes a byte past the line's end:
// whatever follows stays in standard input for the next line, or for the image that a restart
// puts in place of this one.
// - A pipe: the waiting bytes are copied, not taken, into a scratch pipe (tee(2)); the line's end is
//   looked for in the copy, then exactly the bytes up to it are read.
// - A regular file: a block is read at the current offset (pread(2)), and the offset moved to just
//   past the line's end.
// - Anything else (a terminal, a socket): one byte per read(2).
class LineReader {
 public:
  LineReader() {
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0) return;
    if (S_ISREG(status.st_mode)) {
      mode_ = Mode::File;
    } else if (S_ISFIFO(status.st_mode)) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) == 0) {
        scratch_read_ = fds[0];
        scratch_write_ = fds[1];
        mode_ = Mode::Pipe;
      }
    }
  }
  ~LineReader() {
    if (scratch_read_ >= 0) ::close(scratch_read_);
    if (scratch_write_ >= 0) ::close(scratch_write_);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its line feed; empty at end of input.
  std::optional<std::string> read_line() {
    std::string line;
    bool any = false;
    for (;;) {
      const ssize_t count = mode_ == Mode::Pipe ? next_from_pipe() : mode_ == Mode::File ? next_from_file()
                                                                                           : next_byte();
      if (count < 0) continue;  // the mode changed, or an interrupted call: try again
      if (count == 0) {
        if (!any) return std::nullopt;
        return line;  // a last line without its line feed
      }
      any = true;
      const std::string_view taken(block_.data(), static_cast<std::size_t>(count));
      const bool ends = taken.back() == '\n';
      const std::string_view text = ends ? taken.substr(0, taken.size() - 1) : taken;
      if (line.size() < kMaxLineBytes) line.append(text.substr(0, std::min(text.size(), kMaxLineBytes - line.size())));
      if (ends) return line;
    }
  }

 private:
  enum class Mode { Byte, Pipe, File };
  static constexpr std::size_t kBlock = 64 * 1024;

  // Each step takes bytes of standard input into block_ and answers how many (the last one is
  // the line feed when the line ends there): 0 at end of input, -1 to be called again.

  ssize_t next_byte() {
    const ssize_t count = ::read(STDIN_FILENO, block_.data(), 1);
    if (count < 0 && errno == EINTR) return -1;
    if (count < 0 && would_block(errno) && wait_until_ready(STDIN_FILENO, POLLIN)) return -1;
    return count < 0 ? 0 : count;
  }

  ssize_t next_from_pipe() {
    const ssize_t copied = ::tee(STDIN_FILENO, scratch_write_, kBlock, 0);
    if (copied < 0) {
      if (errno == EINTR) return -1;
      if (would_block(errno)) return wait_until_ready(STDIN_FILENO, POLLIN) ? -1 : 0;
      mode_ = Mode::Byte;  // tee(2) refused these descriptors: read byte by byte from here on
      return -1;
    }
    if (copied == 0) return 0;
    // The copy, to find the line's end; the scratch pipe is emptied each time.
    std::size_t have = 0;
    while (have < static_cast<std::size_t>(copied)) {
      const ssize_t count = ::read(scratch_read_, block_.data() + have, static_cast<std::size_t>(copied) - have);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        mode_ = Mode::Byte;  // cannot happen with a pipe of our own; nothing was taken yet
        return -1;
      }
      have += static_cast<std::size_t>(count);
    }
    const void* newline = std::memchr(block_.data(), '\n', have);
    const std::size_t wanted =
        newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - block_.data()) + 1 : have;
    // The same bytes, now taken from standard input (they are waiting there).
    std::size_t taken = 0;
    while (taken < wanted) {
      const ssize_t count = ::read(STDIN_FILENO, block_.data() + taken, wanted - taken);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && would_block(errno) && wait_until_ready(STDIN_FILENO, POLLIN)) continue;
      if (count <= 0) break;
      taken += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(taken);
  }

  ssize_t next_from_file() {
    const off_t offset = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (offset < 0) {
      mode_ = Mode::Byte;
      return -1;
    }
    const ssize_t count = ::pread(STDIN_FILENO, block_.data(), kBlock, offset);
    if (count < 0) {
      if (errno == EINTR) return -1;
      mode_ = Mode::Byte;
      return -1;
    }
    if (count == 0) return 0;
    const void* newline = std::memchr(block_.data(), '\n', static_cast<std::size_t>(count));
    const ssize_t wanted =
        newline != nullptr ? static_cast<const char*>(newline) - block_.data() + 1 : count;
    if (::lseek(STDIN_FILENO, offset + wanted, SEEK_SET) < 0) {
      mode_ = Mode::Byte;
      return -1;
    }
    return wanted;
  }

  Mode mode_ = Mode::Byte;
  int scratch_read_ = -1;
  int scratch_write_ = -1;
  std::array<char, kBlock> block_{};
};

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
  Driver(DriverLoop& loop, DriverShell& shell, invoke::AppContext& context)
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
        auto line = input_.read_line();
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
    invoke::InvokeBody body;
    if (auto raw = line->find("raw"); raw != line->end()) {
      auto bytes = raw->is_string() ? decode_base64(raw->get<std::string>()) : std::nullopt;
      if (!bytes) {
        write_answer(id, false, Json("invalid raw body"));
        return;
      }
      body.kind = invoke::InvokeBody::Kind::Raw;
      body.data = std::move(*bytes);
    } else {
      // The arguments go on as they were written, as the window's bridge hands them over, so
      // that the command's own reading (repeated keys, number forms) sees what the caller sent.
      body.kind = invoke::InvokeBody::Kind::Json;
      if (line->contains("args")) {
        const auto args = core::member_text(text, "args");
        body.data = args ? std::string(*args) : line->at("args").dump();
      } else {
        body.data = "{}";
      }
    }

    ++outstanding_;
    // Answers are delivered on this (main) thread: synchronous ones at once, asynchronous ones
    // through the loop.
    invoke::handle_invoke(context_, command->get<std::string>(), std::move(body),
                          [this, id](invoke::InvokeAnswer answer) {
                            write_answer(id, answer);
                            --outstanding_;
                          });
  }

  DriverLoop& loop_;
  DriverShell& shell_;
  invoke::AppContext& context_;
  LineReader input_;
  std::size_t outstanding_ = 0;
};

}  // namespace

int run_headless_driver(int argc, char** argv, const invoke::CommandTable* table,
                        const std::function<void(invoke::AppContext&)>& after_setup) {
  open_closed_standard_descriptors();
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
    // The driver's entry point: whatever escapes it is reported on standard error, not as an abort.
    const std::string line = "Unable to run Tavrel Orvanta: " + std::string(error.what()) + "\n";
    std::fputs(line.c_str(), stderr);
    return kStartupFailureExitStatus;
  }
}

}  // namespace tavrel::app
