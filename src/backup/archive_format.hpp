#pragma once

// The backup archive as a format: member names, the limits every writer and reader keeps, and the
// rule every member path satisfies. One ZIP file: "manifest.json", then the database, then one
// stored member per managed file in the manifest's order.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace tavrel::backup {

// The signatures and sizes of a ZIP archive's end records.
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::uint64_t kZip64RecordSize = 44;  // no extensible data

inline constexpr std::string_view kManifestMember = "manifest.json";
inline constexpr std::string_view kDatabaseMember = "database/tavrel-orvanta.db";
inline constexpr std::string_view kArchiveExtension = ".tavrel-backup";
inline constexpr std::string_view kAssetsPrefix = "assets/";
inline constexpr std::string_view kReportsPrefix = "reports/";

inline constexpr std::uint32_t kBackupVersion = 1;
inline constexpr std::string_view kProductId = "tavrel-orvanta";
inline constexpr std::string_view kBackupType = "FULL";
inline constexpr std::string_view kAppVersion = "1.0.0";
// A format constant the archives carry; the verification ignores it.
inline constexpr std::string_view kPlatform = "windows";

// Limits, in bytes unless named otherwise.
inline constexpr std::uint64_t kMaxManagedFiles = 100'000;
inline constexpr std::uint64_t kMaxMembers = kMaxManagedFiles + 2;
inline constexpr std::uint64_t kMaxManagedFileBytes = 536'870'912;
inline constexpr std::uint64_t kMaxDatabaseBytes = 8'589'934'592;
inline constexpr std::uint64_t kMaxTotalBytes = 17'179'869'184;
inline constexpr std::uint64_t kMaxArchiveBytes = 17'263'755'264;
inline constexpr std::uint64_t kMinArchiveBytes = 22;
inline constexpr std::uint64_t kMaxCentralDirectoryBytes = 67'108'864;
inline constexpr std::uint64_t kMaxManifestBytes = 16'777'216;
inline constexpr std::uint64_t kMaxCompressionRatio = 1'000;
inline constexpr std::int64_t kMaxSchemaObjects = 512;
inline constexpr std::size_t kMaxPathBytes = 512;
inline constexpr std::size_t kMaxComponentBytes = 128;

// Files are hashed, copied and extracted in blocks of this size.
inline constexpr std::size_t kBlockBytes = 65'536;

// The member path rule: 1 to 512 bytes of UTF-8; no colon, backslash or control character
// (U+0000..U+001F, U+007F..U+009F); "/"-separated components of 1 to 128 bytes that are not "."
// or "..", do not end in a space or a full stop, hold none of < > " | ? * and whose stem is no
// Windows device name (archives travel between systems). Every breach is INVALID.
Result<void, BackupError> validate_archive_path(std::string_view path);

// The path rule, and the path begins with "assets/" or "reports/".
Result<void, BackupError> validate_managed_path(std::string_view path);

}  // namespace tavrel::backup
