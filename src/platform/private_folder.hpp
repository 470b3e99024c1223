#pragma once

#include <filesystem>

#include "core/result.hpp"
#include "platform/file_descriptor.hpp"

namespace tavrel::platform {

// Opens the application's private configuration folder without following a link, creating it
// (0700, with its missing parents) when it is missing. The folder must be a directory owned by
// the current user; any group or other access is taken away. Fails with an errno value.
Result<FileDescriptor, int> open_private_folder(const std::filesystem::path& folder);

}  // namespace tavrel::platform
