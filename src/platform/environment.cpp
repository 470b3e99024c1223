/*
 * Copies the variable's value, so the caller keeps it even if the environment later changes.
 */
#include "platform/environment.hpp"

#include <cstdlib>

namespace tavrel::platform {

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace tavrel::platform
