#pragma once

#include <chrono>

namespace tavrel::platform {

// The wall clock, behind an interface so that tests can move time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

// The system clock. Code whose timing tests must control takes a `const Clock&` (or a clock
// function) as a parameter instead of calling this.
const Clock& clock();

}  // namespace tavrel::platform
