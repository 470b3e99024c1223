#pragma once

// The raw checks of a backup archive's end, made before any ZIP reader parses it: one disk, no
// comment, the end record as the last 22 bytes, and the ZIP64 record and locator, when present,
// exactly in front of it with the central directory right before them.

#include <cstdint>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace tavrel::backup {

struct CentralDirectory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool zip64 = false;
};

// Checks the end records of the archive open on `fd`, `length` bytes long, reading at most 98
// bytes. LIMIT for a file above 16 GiB + 80 MiB, 100,003 or more ZIP64 entries, a central directory
// above 64 MiB or one that starts beyond the file; STORAGE when the file cannot be read; INVALID for
// every other breach.
Result<CentralDirectory, BackupError> check_archive_structure(int fd, std::uint64_t length);

}  // namespace tavrel::backup
