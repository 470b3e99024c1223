/*
 * Streams one file through SHA-256 block by block while counting its bytes, and stops with LIMIT
 * as soon as the running count passes the limit instead of after reading the whole file.
 */
#include "backup/file_hashing.hpp"

#include <vector>

#include "backup/archive_format.hpp"
#include "files/file_entries.hpp"
#include "platform/file_system.hpp"
#include "platform/sha256.hpp"

namespace tavrel::backup {

Result<Entry, BackupError> hash_file_limited(std::string_view path, std::string_view label, std::uint64_t limit) {
  auto file = files::open_for_reading(path);
  if (!file) return fail(BackupError::Storage);
  auto info = files::open_file_info(file->get());
  // The kind comes from the already opened descriptor, so the file that gets hashed is the one
  // that was checked.
  if (!info || info->kind != files::EntryKind::RegularFile) return fail(BackupError::Storage);

  platform::Sha256 hash;
  std::vector<char> block(kBlockBytes);
  std::uint64_t count = 0;
  for (;;) {
    auto got = files::read_block(file->get(), block.data(), block.size());
    if (!got) return fail(BackupError::Storage);
    if (*got == 0) break;
    count += *got;
    // The count is checked before the block is hashed: with a limit of 100, a block that brings
    // the count to 101 fails and is never hashed.
    if (count > limit) return fail(BackupError::Limit);
    hash.update(std::string_view(block.data(), *got));
  }
  return Entry{std::string(label), count, hash.finish_hex()};
}

}  // namespace tavrel::backup
