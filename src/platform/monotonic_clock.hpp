#pragma once

// The monotonic clock, behind an interface so that expiry can be tested by moving time instead of
// sleeping. The state that needs it holds one (the system's by default); tests hand in their own.

#include <chrono>

namespace tavrel::platform {

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};

class SteadyClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace tavrel::platform
