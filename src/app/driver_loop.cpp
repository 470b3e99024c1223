/*
 * A self-pipe loop: post queues a task under the mutex and writes one byte to wake whoever watches
 * wake_fd, and run_posted empties the pipe, then runs the queued tasks on its own thread.
 */
#include "app/driver_loop.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace tavrel::app {

DriverLoop::DriverLoop() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("Unable to create the event loop.");
  wake_read_ = fds[0];
  wake_write_ = fds[1];
}

DriverLoop::~DriverLoop() {
  ::close(wake_read_);
  ::close(wake_write_);
}

void DriverLoop::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  const char byte = 1;
  // A full pipe already wakes the loop; nothing is lost when this write fails.
  [[maybe_unused]] ssize_t written = ::write(wake_write_, &byte, 1);
}

void DriverLoop::run_posted() {
  char drain[256];
  // Draining before the swap means a task posted after it leaves a fresh byte and wakes the loop
  // again.
  while (::read(wake_read_, drain, sizeof drain) > 0) {
  }
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready.swap(tasks_);
  }
  for (auto& task : ready) task();
}

}  // namespace tavrel::app
