#include "platform/clock.hpp"

namespace tavrel::platform {

const Clock& clock() {
  static const SystemClock system_clock;
  return system_clock;
}

}  // namespace tavrel::platform
