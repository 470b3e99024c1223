/*
 * Writes an uncompressed ZIP archive front to back through a file descriptor. begin_member writes
 * a placeholder local header with CRC and size set to zero and records its offset. write appends
 * data and updates the running CRC-32 and size. end_member overwrites the placeholder in place
 * with the real values and adds a central record to an in-memory buffer. finish appends that
 * buffer, the ZIP64 end records when they are needed, and the plain end record. offset_ counts
 * bytes from zero, so every recorded offset assumes writing starts at the beginning of an empty
 * file.
 */
#include "backup/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "backup/archive_format.hpp"
#include "files/file_entries.hpp"
#include "platform/file_system.hpp"

namespace tavrel::backup {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;

constexpr std::uint16_t kVersionNeeded = 45;                    // ZIP64
constexpr std::uint16_t kVersionMadeBy = (3u << 8) | 45;        // Unix host, version 4.5
constexpr std::uint16_t kUtf8NameFlag = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kDosTime = 0;                            // 00:00:00
constexpr std::uint16_t kDosDate = 0x0021;                       // 1980-01-01
// Unix mode 0100644 (a regular file, rw-r--r--) goes in the high 16 bits of the external
// attributes.
constexpr std::uint32_t kRegularFileAttributes = 0100644u << 16;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kLocalZip64ExtraData = 16;               // both sizes
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint64_t kMax16 = 0xFFFF;
constexpr std::size_t kLocalHeaderFixedBytes = 30;

// ZIP fields are little-endian: put16(0x0201) appends byte 0x01 and then byte 0x02. Bits above the
// field's width are dropped.
void put16(std::string& out, std::uint64_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void put32(std::string& out, std::uint64_t value) {
  put16(out, value & 0xFFFF);
  put16(out, (value >> 16) & 0xFFFF);
}
void put64(std::string& out, std::uint64_t value) {
  put32(out, value & 0xFFFFFFFFu);
  put32(out, value >> 32);
}
// Any value of 0xFFFFFFFF or more becomes 0xFFFFFFFF, the marker that tells readers to look in the
// ZIP64 extra field. For example, 5,000,000,000 is written as 0xFFFFFFFF.
std::uint64_t clamp32(std::uint64_t value) { return std::min<std::uint64_t>(value, kMax32); }

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Bit 11 is set only when some byte is 0x80 or above, so all-ASCII names keep flags at 0.
std::uint16_t name_flags(std::string_view name) { return is_ascii(name) ? 0 : kUtf8NameFlag; }

// The local header: sizes 0xFFFFFFFF, the real ones in the ZIP64 extra field.
std::string local_header(std::string_view name, std::uint32_t crc, std::uint64_t size) {
  std::string out;
  // The header is 30 fixed bytes, the name, 4 bytes of extra-field id and length, and 16 bytes of
  // sizes.
  out.reserve(kLocalHeaderFixedBytes + name.size() + 4 + kLocalZip64ExtraData);
  put32(out, kLocalHeaderSignature);
  put16(out, kVersionNeeded);
  put16(out, name_flags(name));
  put16(out, kMethodStored);
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, crc);
  // Both 32-bit sizes are always the marker. This keeps the header the same length for the
  // placeholder and the final values, which is what lets end_member overwrite it in place.
  put32(out, kMax32);
  put32(out, kMax32);
  put16(out, name.size());
  // The extra field is 20 bytes: the 4-byte id and length, then the 16 bytes of data.
  put16(out, 4 + kLocalZip64ExtraData);
  out.append(name);
  put16(out, kZip64ExtraId);
  put16(out, kLocalZip64ExtraData);
  put64(out, size);  // uncompressed
  put64(out, size);  // compressed
  return out;
}

// A central record; the ZIP64 extra holds exactly the fields that do not fit in 32 bits.
void append_central_record(std::string& out, std::string_view name, std::uint32_t crc, std::uint64_t size,
                           std::uint64_t header_offset) {
  std::string extra;
  // The test uses >= rather than >, because a size equal to 0xFFFFFFFF would look like the marker
  // and must also move to the extra field.
  if (size >= kMax32) {
    put64(extra, size);
    put64(extra, size);
  }
  // The offset comes after the sizes, following the ZIP64 field order. For example, a 5 GiB member
  // at offset 100 gets a 16-byte extra field holding only the two sizes.
  if (header_offset >= kMax32) put64(extra, header_offset);
  std::string zip64;
  if (!extra.empty()) {
    put16(zip64, kZip64ExtraId);
    put16(zip64, extra.size());
    zip64 += extra;
  }
  put32(out, kCentralHeaderSignature);
  put16(out, kVersionMadeBy);
  put16(out, kVersionNeeded);
  put16(out, name_flags(name));
  put16(out, kMethodStored);
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, crc);
  put32(out, clamp32(size));
  put32(out, clamp32(size));
  put16(out, name.size());
  put16(out, zip64.size());
  put16(out, 0);  // comment length
  put16(out, 0);  // disk number start
  put16(out, 0);  // internal attributes
  put32(out, kRegularFileAttributes);
  put32(out, clamp32(header_offset));
  out.append(name);
  out += zip64;
}

}  // namespace

Result<void, BackupError> StoredZipWriter::append(std::string_view bytes) {
  if (!platform::write_all(fd_, bytes)) return fail(BackupError::Storage);
  // offset_ advances only after write_all succeeds. It is the position recorded for each header
  // and for the central directory.
  offset_ += bytes.size();
  return {};
}

Result<void, BackupError> StoredZipWriter::begin_member(std::string_view name) {
  if (member_open_) return fail(BackupError::Invalid);
  if (auto valid = validate_archive_path(name); !valid) return valid;
  // The header offset is captured before the placeholder is written. CRC and size start at 0,
  // which is also zlib's starting value for a running crc32.
  member_ = OpenMember{std::string(name), offset_, 0, 0};
  if (auto written = append(local_header(name, 0, 0)); !written) return written;
  // This is set only after the placeholder is written, so a failed begin leaves no member open.
  member_open_ = true;
  return {};
}

Result<void, BackupError> StoredZipWriter::write(std::string_view bytes) {
  if (!member_open_) return fail(BackupError::Invalid);
  if (auto written = append(bytes); !written) return written;
  // zlib's crc32 takes at most 4 GiB a call; blocks are far smaller, but stay general.
  while (!bytes.empty()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
    member_.crc = static_cast<std::uint32_t>(
        ::crc32(member_.crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(chunk)));
    bytes.remove_prefix(chunk);
    // size counts the bytes passed to crc32, which are the same bytes appended above.
    member_.size += chunk;
  }
  return {};
}

Result<void, BackupError> StoredZipWriter::end_member() {
  if (!member_open_) return fail(BackupError::Invalid);
  // The header is rewritten at its recorded offset rather than at the current end of the data.
  if (!files::write_at(fd_, member_.header_offset, local_header(member_.name, member_.crc, member_.size))) {
    return fail(BackupError::Storage);
  }
  // The central record is built now but reaches the file only in finish, after all member data.
  append_central_record(central_directory_, member_.name, member_.crc, member_.size, member_.header_offset);
  ++members_;
  member_open_ = false;
  return {};
}

Result<void, BackupError> StoredZipWriter::finish() {
  if (member_open_) return fail(BackupError::Invalid);
  const std::uint64_t directory_offset = offset_;
  const std::uint64_t directory_size = central_directory_.size();
  std::string tail = std::move(central_directory_);
  // clear() leaves the moved-from buffer in a known empty state.
  central_directory_.clear();
  // ZIP64 records are needed once the plain end record's 16-bit count or 32-bit size or offset
  // would reach its marker. That happens at 65,535 members, or at a directory offset or size of
  // 0xFFFFFFFF.
  const bool zip64 = members_ >= kMax16 || directory_offset >= kMax32 || directory_size >= kMax32;
  if (zip64) {
    // The ZIP64 end record starts right after the central directory, and the locator written after
    // it points back to that position.
    const std::uint64_t record_offset = directory_offset + directory_size;
    put32(tail, kZip64EndSignature);
    put64(tail, kZip64RecordSize);
    put16(tail, kVersionMadeBy);
    put16(tail, kVersionNeeded);
    put32(tail, 0);  // this disk
    put32(tail, 0);  // disk of the central directory
    put64(tail, members_);
    put64(tail, members_);
    put64(tail, directory_size);
    put64(tail, directory_offset);
    put32(tail, kZip64LocatorSignature);
    put32(tail, 0);  // disk of the ZIP64 record
    put64(tail, record_offset);
    put32(tail, 1);  // total disks
  }
  put32(tail, kEndSignature);
  put16(tail, 0);
  put16(tail, 0);
  // Counts of 65,535 or more are written as 0xFFFF, which sends readers to the ZIP64 record
  // written above.
  put16(tail, std::min(members_, kMax16));
  put16(tail, std::min(members_, kMax16));
  put32(tail, clamp32(directory_size));
  put32(tail, clamp32(directory_offset));
  put16(tail, 0);  // no comment
  return append(tail);
}

}  // namespace tavrel::backup
