/*
 * Converts file failure codes into the report commands' ServiceError. Codes are matched against a
 * fixed table, and a read errno is first turned into a code text.
 */
#include "reporting/service_errors.hpp"

#include <array>
#include <utility>

#include "files/file_errors.hpp"

namespace tavrel::reporting {

ServiceError service_error_from_file_code(std::string_view code) {
  // Read and path codes are in the table; every other text falls through to the write error below.
  static constexpr std::array<std::pair<std::string_view, ServiceError>, 6> kCodes{{
      {files::kFileNotFound, ServiceError::FileNotFound},
      {files::kFilePermissionDenied, ServiceError::FilePermissionDenied},
      {files::kFileInUse, ServiceError::FileInUse},
      {files::kFileExists, ServiceError::FileExists},
      {files::kInvalidPath, ServiceError::InvalidPath},
      {files::kFileReadError, ServiceError::FileReadError},
  }};
  // The scan is linear and the first exact match wins.
  for (const auto& [text, error] : kCodes) {
    if (text == code) return error;
  }
  return ServiceError::FileWriteError;
}

ServiceError service_error_from_read_error(int error) {
  // The errno is mapped in the read direction, so it yields read-side code texts.
  return service_error_from_file_code(files::map_file_error(error, files::FileDirection::Read));
}

}  // namespace tavrel::reporting
