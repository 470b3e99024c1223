#pragma once

// The one way a file is replaced atomically: a temporary file beside the target is written and
// synced, renamed over (or onto) the target, and the folder is synced. Readers see the old file or
// the new one, never a mixture, and a crash leaves no half-written target. Every step goes through
// the file layer (platform/file_system.hpp), so its fault injection reaches each of them.

#include <sys/types.h>

#include <string_view>

#include "core/result.hpp"

namespace tavrel::platform {

enum class ReplaceMode {
  Replace,    // an existing target is replaced
  NoReplace,  // an existing target makes the write fail (EEXIST)
};

struct AtomicWriteOptions {
  ReplaceMode replace = ReplaceMode::Replace;
  mode_t mode = 0600;  // what the application writes is private to its user
};

// Fails with the errno of the step that failed (EINVAL for a path holding a NUL byte or naming no
// file). The temporary file never stays behind (unless removing it fails too). A failure of the
// last step (syncing the folder) leaves the complete new target in place.
Result<void, int> replace_file_atomically(std::string_view target, std::string_view bytes,
                                          const AtomicWriteOptions& options = {});

}  // namespace tavrel::platform
