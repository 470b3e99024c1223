#pragma once

// The async runtime of the command layer: a fixed pool of worker threads (at least four, whatever
// the core count). Command tasks and their work items both run here; a task never waits on a pool
// thread for another pool item: it hands its work item over with a continuation instead.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrel::platform {

class WorkerPool {
 public:
  static constexpr std::size_t kMinimumThreads = 4;

  explicit WorkerPool(std::size_t threads = 0);  // 0: max(4, hardware threads)
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Stops the threads after the running items; items still queued are discarded (destroyed
  // without running).
  ~WorkerPool();

  // Queues `item` to run on a pool thread. An exception escaping the item is swallowed here:
  // callers wrap their items so that such an end is reported as the command's abnormal end.
  void submit(std::function<void()> item);

  std::size_t thread_count() const { return threads_.size(); }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tavrel::platform
