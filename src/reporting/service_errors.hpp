#pragma once

// Conversions of file failures into the coded error of the report commands.

#include <string_view>

#include "core/errors.hpp"

namespace tavrel::reporting {

// A native-file code text, by exact, case-sensitive comparison; any text outside the six read and
// path codes ("FILE_WRITE_ERROR", "FILE_TOO_LARGE", "", "file_in_use" …) is FILE_WRITE_ERROR.
ServiceError service_error_from_file_code(std::string_view code);

// An operating-system error (errno) met while reading a file: its native-file code in the read
// direction, then the conversion above.
ServiceError service_error_from_read_error(int error);

}  // namespace tavrel::reporting
