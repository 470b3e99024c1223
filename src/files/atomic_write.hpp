#pragma once

// The file layer's atomic replacement (platform/atomic_write.hpp) with its failures as the file
// layer's error codes.

#include <string_view>

#include "core/result.hpp"
#include "platform/atomic_write.hpp"

namespace tavrel::files {

// Failures are the write-direction codes of map_file_error; the temporary file never stays behind
// (unless removing it fails too).
Status write_file_atomically(std::string_view target, std::string_view bytes,
                             const platform::AtomicWriteOptions& options = {});

}  // namespace tavrel::files
