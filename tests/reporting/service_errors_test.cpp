// File failures as report errors: native-file codes by exact text, operating-system read errors
// through the read direction of the file-error mapping.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "reporting/service_errors.hpp"

namespace tavrel::reporting {
namespace {

// A file code must match its text exactly, with no case folding or trimming. Any other code,
// including FILE_TOO_LARGE, the empty text, a lowercase name or a trailing space, falls back to
// FileWriteError.
TEST(ReportServiceErrors, FileCodesAndReadErrors) {
  const std::vector<std::pair<std::string, ServiceError>> codes = {
      {"FILE_NOT_FOUND", ServiceError::FileNotFound},
      {"FILE_PERMISSION_DENIED", ServiceError::FilePermissionDenied},
      {"FILE_IN_USE", ServiceError::FileInUse},
      {"FILE_EXISTS", ServiceError::FileExists},
      {"INVALID_PATH", ServiceError::InvalidPath},
      {"FILE_READ_ERROR", ServiceError::FileReadError},
      {"FILE_WRITE_ERROR", ServiceError::FileWriteError},
      {"FILE_TOO_LARGE", ServiceError::FileWriteError},
      {"", ServiceError::FileWriteError},
      {"file_in_use", ServiceError::FileWriteError},
      {"FILE_NOT_FOUND ", ServiceError::FileWriteError},
  };
  for (const auto& [code, error] : codes) EXPECT_EQ(service_error_from_file_code(code), error) << code;

  // Each errno value used in a read maps to its own report error, and EIO maps to FileReadError
  // rather than the write fallback.
  const std::vector<std::pair<int, ServiceError>> errors = {
      {EBUSY, ServiceError::FileInUse},           {ENOENT, ServiceError::FileNotFound},
      {EACCES, ServiceError::FilePermissionDenied}, {EEXIST, ServiceError::FileExists},
      {EINVAL, ServiceError::InvalidPath},        {EIO, ServiceError::FileReadError},
  };
  for (const auto& [error, expected] : errors) EXPECT_EQ(service_error_from_read_error(error), expected) << error;
  // An error's code name is the upper-case text the page receives.
  EXPECT_EQ(code_name(ServiceError::Database), "DATABASE");
}

}  // namespace
}  // namespace tavrel::reporting
