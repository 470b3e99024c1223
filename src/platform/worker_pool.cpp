#include "platform/worker_pool.hpp"

#include <algorithm>

namespace tavrel::platform {

WorkerPool::WorkerPool(std::size_t threads) {
  if (threads == 0) threads = std::max<std::size_t>(kMinimumThreads, std::thread::hardware_concurrency());
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  std::deque<std::function<void()>> discarded;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    discarded.swap(queue_);
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
  // Destroyed here, outside the lock: their owners answer as for an abnormal end.
  discarded.clear();
}

void WorkerPool::submit(std::function<void()> item) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      queue_.push_back(std::move(item));
      item = nullptr;
    }
  }
  if (item) {
    item = nullptr;  // refused while stopping: discarded
    return;
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      item();
    } catch (...) {
      // The item's owner reports the abnormal end; the pool thread lives on.
    }
  }
}

}  // namespace tavrel::platform
