#pragma once

// A small writer of the one ZIP form backups use: every member stored (method 0) with a ZIP64
// extra field carrying both sizes in its local header, the date 1980-01-01 00:00:00, Unix mode
// 0o100644, a UTF-8 name (flagged when not plain ASCII), no directory member and no comment. The
// ZIP64 end records are added once there are 65,535 members or more (0xFFFF in the plain end
// record is the ZIP64 marker) or an offset or size reaches 0xFFFFFFFF. A member's CRC-32 and sizes
// are patched into its local header once its data is written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace tavrel::backup {

class StoredZipWriter {
 public:
  // Writes through `fd` (not owned) from its current end, which must be offset 0 of an empty file.
  explicit StoredZipWriter(int fd) : fd_(fd) {}

  // INVALID for a name that breaks the archive path rule or while a member is open; STORAGE when
  // the header cannot be written.
  Result<void, BackupError> begin_member(std::string_view name);
  // Appends data to the open member. STORAGE on a write failure.
  Result<void, BackupError> write(std::string_view bytes);
  // Patches the member's CRC-32 and sizes into its local header. STORAGE on a write failure.
  Result<void, BackupError> end_member();
  // Writes the central directory and the end records. INVALID while a member is open; STORAGE on
  // a write failure.
  Result<void, BackupError> finish();

  std::uint64_t members() const { return members_; }

 private:
  struct OpenMember {
    std::string name;
    std::uint64_t header_offset = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
  };

  Result<void, BackupError> append(std::string_view bytes);

  int fd_;
  std::uint64_t offset_ = 0;
  std::uint64_t members_ = 0;
  bool member_open_ = false;
  OpenMember member_;
  std::string central_directory_;
};

}  // namespace tavrel::backup
