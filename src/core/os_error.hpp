#pragma once

#include <string>
#include <system_error>

namespace tavrel {

// The system's own text for an errno value.
inline std::string os_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

}  // namespace tavrel
