#pragma once

#include <functional>
#include <thread>

#include "invoke/shell_services.hpp"

namespace tavrel::shell {

// The GLib main loop of the main thread, as the core sees it.
class GtkEventLoop final : public invoke::EventLoop {
 public:
  // Constructed on the main thread, which it remembers.
  GtkEventLoop();

  // Queues `task` on the default main context; callable from any thread. A task that never runs
  // (the loop has ended) is dropped without being called.
  void post(std::function<void()> task) override;

  // True on the thread that runs the main loop.
  static bool on_main_thread();

 private:
  static std::thread::id main_thread_;
};

}  // namespace tavrel::shell
