#pragma once

// A value behind a mutex whose lock breaks for good when a holder ends abnormally while holding it
// (an exception leaves the locked section). Later callers are told the lock is unusable and answer
// with their own refusal text ("Session indisponible.", "IMPORT_BUSY", {"code":"BUSY"}).

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace tavrel::core {

template <typename T>
class Guarded {
 public:
  // Exclusive access to the value. Destroyed while an exception unwinds, it breaks the lock.
  class Access {
   public:
    Access(Access&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
    Access& operator=(Access&&) = delete;
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    ~Access() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) owner_->broken_ = true;
    }

    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class Guarded;
    Access(Guarded* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}

    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Takes the lock; empty when the lock is broken.
  std::optional<Access> lock() {
    std::unique_lock<std::mutex> held(mutex_);
    if (broken_) return std::nullopt;
    return Access(this, std::move(held));
  }

  // Breaks the lock, as a holder that ended abnormally would. For tests and diagnostics.
  void mark_broken() {
    std::lock_guard<std::mutex> held(mutex_);
    broken_ = true;
  }

  bool is_broken() {
    std::lock_guard<std::mutex> held(mutex_);
    return broken_;
  }

 private:
  std::mutex mutex_;
  T value_{};
  bool broken_ = false;
};

}  // namespace tavrel::core
