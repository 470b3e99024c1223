#pragma once

#include <chrono>

#include "platform/clock.hpp"

namespace tavrel::test_support {

// A wall clock standing still at one instant (put in place with platform::ScopedClock).
class FixedClock final : public platform::Clock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point instant) : instant_(instant) {}
  std::chrono::system_clock::time_point now() const override { return instant_; }

 private:
  std::chrono::system_clock::time_point instant_;
};

// 2025-06-10T23:30:00.250Z: late enough in the day to be the next day at UTC+1.
inline std::chrono::system_clock::time_point late_evening_instant() {
  using namespace std::chrono;
  return sys_days{year{2025} / 6 / 10} + hours{23} + minutes{30} + milliseconds{250};
}

}  // namespace tavrel::test_support
