/*
 * Reads only the fixed-size records at the archive's tail, through read_exactly and le, and checks
 * that they describe one self-consistent layout before any ZIP reader gets the file. The end
 * record is read first. When the 20 bytes in front of it carry the ZIP64 locator signature, the
 * locator and the ZIP64 record replace the end record's 32-bit directory fields. Either way, the
 * central directory must end exactly where the next record begins.
 */
#include "backup/archive_structure.hpp"

#include <array>
#include <cstddef>

#include "backup/archive_format.hpp"
#include "files/file_entries.hpp"

namespace tavrel::backup {

namespace {

constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kLocatorBytes = 20;
constexpr std::size_t kZip64RecordBytes = 56;
constexpr std::uint64_t kLocatorEnd = kEndBytes + kLocatorBytes;             // 42
constexpr std::uint64_t kZip64RecordEnd = kLocatorEnd + kZip64RecordBytes;   // 98

// Decodes a little-endian integer of `width` bytes, walking from the last byte down: bytes {0x34,
// 0x12} with width 2 give 0x1234.
std::uint64_t le(const unsigned char* bytes, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

// Reads exactly `N` bytes at `offset`, or STORAGE.
template <std::size_t N>
Result<std::array<unsigned char, N>, BackupError> read_exactly(int fd, std::uint64_t offset) {
  std::array<unsigned char, N> bytes{};
  auto got = files::read_at(fd, offset, reinterpret_cast<char*>(bytes.data()), N);
  if (!got || *got != N) return fail(BackupError::Storage);
  return bytes;
}

}  // namespace

Result<CentralDirectory, BackupError> check_archive_structure(int fd, std::uint64_t length) {
  if (length > kMaxArchiveBytes) return fail(BackupError::Limit);
  if (length < kMinArchiveBytes) return fail(BackupError::Invalid);

  auto end = read_exactly<kEndBytes>(fd, length - kEndBytes);
  if (!end) return fail(end.error());
  const unsigned char* e = end->data();
  // The end record must name disk 0 for itself and for the directory, give the same entry count
  // for this disk and for the whole archive, and have a zero-length comment, which is what pins it
  // to the last 22 bytes.
  if (le(e, 4) != kEndSignature || le(e + 4, 2) != 0 || le(e + 6, 2) != 0 || le(e + 8, 2) != le(e + 10, 2) ||
      le(e + 20, 2) != 0) {
    return fail(BackupError::Invalid);
  }
  // The 32-bit directory size is at byte 12 and its offset at byte 16; a ZIP64 locator replaces
  // both below.
  CentralDirectory directory{le(e + 16, 4), le(e + 12, 4), false};

  bool has_locator = false;
  if (length >= kLocatorEnd) {
    auto locator = read_exactly<kLocatorBytes>(fd, length - kLocatorEnd);
    if (!locator) return fail(locator.error());
    const unsigned char* l = locator->data();
    if (le(l, 4) == kZip64LocatorSignature) {
      has_locator = true;
      const std::uint64_t record_offset = le(l + 8, 8);
      // The locator and the record must both be on disk 0 of a single disk, and the 56-byte record
      // must sit right before the locator, at length − 98.
      if (le(l + 4, 4) != 0 || le(l + 16, 4) != 1 || length < kZip64RecordEnd ||
          record_offset != length - kZip64RecordEnd) {
        return fail(BackupError::Invalid);
      }
      auto record = read_exactly<kZip64RecordBytes>(fd, record_offset);
      if (!record) return fail(record.error());
      const unsigned char* r = record->data();
      const std::uint64_t entries = le(r + 32, 8);
      const std::uint64_t size = le(r + 40, 8);
      const std::uint64_t offset = le(r + 48, 8);
      if (le(r, 4) != kZip64EndSignature || le(r + 4, 8) != kZip64RecordSize || le(r + 16, 4) != 0 ||
          le(r + 20, 4) != 0 || le(r + 24, 8) != entries || size > record_offset ||
          offset != record_offset - size) {
        return fail(BackupError::Invalid);
      }
      if (entries > kMaxMembers) return fail(BackupError::Limit);
      directory = CentralDirectory{offset, size, true};
    }
  }
  // Without ZIP64, the directory must end where the end record begins: a length of 1000 needs
  // offset + size = 978.
  if (!has_locator && directory.offset + directory.size != length - kEndBytes) return fail(BackupError::Invalid);

  if (directory.size > kMaxCentralDirectoryBytes) return fail(BackupError::Limit);
  if (directory.offset >= length) return fail(BackupError::Limit);
  return directory;
}

}  // namespace tavrel::backup
