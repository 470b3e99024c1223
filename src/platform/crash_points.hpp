#pragma once

// Crash tests of a test driver (never armed by the application): the process kills itself with
// SIGKILL at a chosen fallible operation of the file layer, as a power cut or a killed process
// would stop it there.

#include <cstdint>

namespace tavrel::platform {

// Counts the file layer's fallible operations from this call; the `operation`-th (1-based) kills
// the process before it runs. disarm_file_faults (file_system.hpp) ends it.
void arm_crash_at(std::uint64_t operation);

}  // namespace tavrel::platform
