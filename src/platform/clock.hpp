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

// The program's wall clock: the system clock, unless a ScopedClock has put another one in its
// place. Code whose timing tests must control takes a `const Clock&` (or a clock function) as a
// parameter where it can, else reads this.
const Clock& clock();

// Puts `replacement` in the place of the program's clock while it lives, for every thread (tests:
// a fixed or moving clock). `replacement` must outlive it; scopes nest.
class ScopedClock {
 public:
  explicit ScopedClock(const Clock& replacement);
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
  ~ScopedClock();

 private:
  const Clock* previous_;
};

}  // namespace tavrel::platform
