#pragma once

// The one way a file is replaced atomically: a temporary file beside the target is written and
// synced, renamed over (or onto) the target, and the folder is synced. Readers see the old file or
// the new one, never a mixture, and a crash leaves no half-written target.

#include <sys/types.h>

#include <string_view>

#include "core/result.hpp"

namespace tavrel::native_files {

enum class ReplaceMode {
  Replace,    // an existing target is replaced
  NoReplace,  // an existing target makes the write fail with "FILE_EXISTS"
};

struct AtomicWriteOptions {
  ReplaceMode replace = ReplaceMode::Replace;
  mode_t mode = 0600;  // managed files are private to their user
};

// Failures are the write-direction codes of map_file_error; the temporary file never stays behind
// (unless removing it fails too).
Status write_file_atomically(std::string_view target, std::string_view bytes, const AtomicWriteOptions& options = {});

}  // namespace tavrel::native_files
