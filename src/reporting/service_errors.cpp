#include "reporting/service_errors.hpp"

#include <array>
#include <utility>

#include "files/file_errors.hpp"

namespace tavrel::reporting {

ServiceError service_error_from_file_code(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, ServiceError>, 6> kCodes{{
      {native_files::kFileNotFound, ServiceError::FileNotFound},
      {native_files::kFilePermissionDenied, ServiceError::FilePermissionDenied},
      {native_files::kFileInUse, ServiceError::FileInUse},
      {native_files::kFileExists, ServiceError::FileExists},
      {native_files::kInvalidPath, ServiceError::InvalidPath},
      {native_files::kFileReadError, ServiceError::FileReadError},
  }};
  for (const auto& [text, error] : kCodes) {
    if (text == code) return error;
  }
  return ServiceError::FileWriteError;
}

ServiceError service_error_from_read_error(int error) {
  return service_error_from_file_code(native_files::map_file_error(error, native_files::FileDirection::Read));
}

}  // namespace tavrel::reporting
