#pragma once

// The slow tier: loops that try every point (or many random ones) run whole only when
// TAVREL_SLOW_TESTS=1 (scripts/backup-slow-tests.sh); the regular run tries a sample.

#include <cstdlib>
#include <string_view>

namespace tavrel::test_support {

inline bool slow_tier() {
  const char* flag = std::getenv("TAVREL_SLOW_TESTS");
  return flag != nullptr && std::string_view(flag) == "1";
}

}  // namespace tavrel::test_support
