#pragma once

// What the core needs of the desktop shell. The GTK window implements these; the headless
// driver answers dialogs from a queue and records "open with default application" calls.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tavrel::invoke {

// Runs work on the thread of the event loop (the main thread).
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Queues `task` to run on the main thread; callable from any thread.
  virtual void post(std::function<void()> task) = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; matched in any letter case
};

struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;  // proposed folder or file name
  bool multiple = false;                    // open: several files
  bool directory = false;                   // open: a folder
};

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // Shows a native open or save dialog and waits for the answer. Callable from any thread except
  // the main thread (a blocking task posts to the main loop and waits). Empty when cancelled.
  virtual std::optional<std::vector<std::string>> show_file_dialog(const FileDialogRequest& request) = 0;

  // Opens a file or an address with the desktop's default application (never through a shell).
  virtual Status open_with_default_application(const std::string& path_or_uri) = 0;

  // Non-blocking message box and blocking yes/no box.
  virtual void show_message(const std::string& title, const std::string& message) = 0;
  virtual bool confirm(const std::string& title, const std::string& message) = 0;

  // Re-executes the process in place (after a restore). Does not return on success.
  virtual Status restart() = 0;
};

// The body of an IPC call: JSON text of the arguments, or raw bytes.
struct InvokeBody {
  enum class Kind { Json, Raw };
  Kind kind = Kind::Json;
  std::string data;  // JSON text, or the raw bytes
};

// The answer to one IPC call: a JSON value, or an error value (a JSON string or {"code":…}).
// The command layer writes a command's result as JSON text once and hands on that text alone
// (`text`, with `value` left null); the window's bridge and the driver put it into their envelopes
// as it is. Other answers (errors, the shell's own) carry their small value, written on the way out.
struct InvokeAnswer {
  bool ok = true;
  Json value;
  std::string text{};  // the value already written, when not empty

  // Appends the value as JSON text (invalid UTF-8 in an unwritten value becomes U+FFFD).
  void append_value_text(std::string& out) const {
    if (!text.empty()) {
      out += text;
      return;
    }
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
};

// Called exactly once per call, from any thread; the shell delivers it on the main loop.
using InvokeResponder = std::function<void(InvokeAnswer)>;

}  // namespace tavrel::invoke
