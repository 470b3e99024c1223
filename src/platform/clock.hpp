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

// The clock used by the program; tests may swap it through set_clock_for_tests
// only in builds that define TAVREL_TESTING (release builds have no override).
const Clock& clock();

}  // namespace tavrel::platform
