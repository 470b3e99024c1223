#pragma once

// The main loop of the headless driver: tasks posted from any thread, and standard input, served
// on the main thread.

#include <deque>
#include <functional>
#include <mutex>

#include "invoke/shell_services.hpp"

namespace tavrel::app {

class DriverLoop final : public invoke::EventLoop {
 public:
  DriverLoop();
  ~DriverLoop() override;
  DriverLoop(const DriverLoop&) = delete;
  DriverLoop& operator=(const DriverLoop&) = delete;

  void post(std::function<void()> task) override;

  // Runs the tasks posted so far.
  void run_posted();
  // The descriptor that becomes readable when a task is posted.
  int wake_fd() const { return wake_read_; }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  int wake_read_ = -1;
  int wake_write_ = -1;
};

}  // namespace tavrel::app
