#pragma once

// The short codes that the native-file helpers answer instead of the platform's messages.

#include <string>

namespace tavrel::files {

inline constexpr const char* kFileNotFound = "FILE_NOT_FOUND";
inline constexpr const char* kFilePermissionDenied = "FILE_PERMISSION_DENIED";
inline constexpr const char* kFileExists = "FILE_EXISTS";
inline constexpr const char* kFileInUse = "FILE_IN_USE";
inline constexpr const char* kFileTooLarge = "FILE_TOO_LARGE";
inline constexpr const char* kInvalidPath = "INVALID_PATH";
inline constexpr const char* kFileReadError = "FILE_READ_ERROR";
inline constexpr const char* kFileWriteError = "FILE_WRITE_ERROR";

enum class FileDirection { Read, Write };

// Maps an errno value to one code. "In use" comes first (a busy file or a lock held elsewhere);
// then not found, permission denied, already exists and invalid input; anything else (an over-long
// name included) is a read or write error by direction.
std::string map_file_error(int error, FileDirection direction);

}  // namespace tavrel::files
