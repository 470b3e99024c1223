#pragma once

// The sized, limited SHA-256 of a backup file on disk, streamed in blocks (platform/sha256.hpp).

#include <cstdint>
#include <string_view>

#include "backup/manifest.hpp"
#include "core/errors.hpp"
#include "core/result.hpp"

namespace tavrel::backup {

// Sizes and hashes the regular file at `path` in blocks of 65,536 bytes, giving the Entry {label,
// size, digest}. Fails with LIMIT as soon as more than `limit` bytes have been read, and with
// STORAGE when the file cannot be opened (links are not followed; only regular files) or read.
Result<Entry, BackupError> hash_file_limited(std::string_view path, std::string_view label, std::uint64_t limit);

}  // namespace tavrel::backup
