#pragma once

// The running process itself.

#include <string>
#include <vector>

#include "core/result.hpp"

namespace tavrel::platform {

// Replaces the process image with a fresh start of the same program and arguments, keeping the
// process id and standard input, output and error. Every other descriptor of ours is close-on-exec,
// so the instance lock is free for the new image. Returns only on failure, with the system's text.
Status reexecute_self(const std::vector<std::string>& argv);

}  // namespace tavrel::platform
