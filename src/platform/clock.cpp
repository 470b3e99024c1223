/*
 * Keeps the program's clock in one atomic pointer, where null means the system clock, so any
 * thread can read it while a test swaps it.
 */
#include "platform/clock.hpp"

#include <atomic>

namespace tavrel::platform {

namespace {

std::atomic<const Clock*> replaced_clock{nullptr};

}  // namespace

const Clock& clock() {
  static const SystemClock system_clock;
  const Clock* replacement = replaced_clock.load(std::memory_order_acquire);
  return replacement != nullptr ? *replacement : system_clock;
}

// exchange returns the displaced clock, which the destructor puts back, so nested scopes must end
// in reverse order.
ScopedClock::ScopedClock(const Clock& replacement)
    : previous_(replaced_clock.exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { replaced_clock.store(previous_, std::memory_order_release); }

}  // namespace tavrel::platform
