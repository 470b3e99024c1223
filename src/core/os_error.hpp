#pragma once

#include <string>
#include <system_error>

namespace tavrel::core {

// The system's own text for an errno value.
inline std::string os_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

}  // namespace tavrel::core

// Named without a qualifier in every subsystem.
namespace tavrel {
using core::os_error_text;
}  // namespace tavrel
