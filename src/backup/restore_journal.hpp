#pragma once

// The journal of a restore and the strict removal the restore and its recovery share. The journal
// names the restore's operation folder under "backup-recovery" and records which of the three items
// (database file, "assets", "reports") the data directory held before the swap.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/result.hpp"

namespace tavrel::backup {

inline constexpr const char* kRecoveryFolderName = "backup-recovery";
inline constexpr const char* kPreparedJournalName = "prepared.json";
inline constexpr const char* kCommitMarkerName = "committed.json";
inline constexpr const char* kOldFolderName = "old";
inline constexpr const char* kNewFolderName = "new";
inline constexpr const char* kSafetyFolderName = "safety";
inline constexpr std::string_view kCommitMarker = "true";
inline constexpr std::uint32_t kJournalVersion = 1;
// A journal holds at most this many bytes.
inline constexpr std::size_t kMaxJournalBytes = 16'384;

// The three items a restore swaps, in their fixed order.
inline constexpr std::array<const char*, 3> kRestoreItems = {"tavrel-orvanta.db", "assets", "reports"};

struct Journal {
  std::uint32_t version = kJournalVersion;
  std::string id;
  std::array<bool, 3> existed{};
};

// Whether `text` is a UUID written in hyphenated lower-case form.
bool is_canonical_uuid(std::string_view text);

// The compact JSON text of a journal; INVALID when it cannot be encoded.
Result<std::string, BackupError> encode_journal(const Journal& journal);
// Reads a journal: one object with exactly "version", "id" and "existed" (three booleans), then
// nothing but white space. Fails on anything else (the version is not checked here).
Result<Journal, BackupError> read_journal(std::string_view bytes);

// Creates `path` (never over an existing entry), writes `bytes` whole, flushes and closes it.
Result<void, BackupError> write_new_file_durably(const std::filesystem::path& path, std::string_view bytes);
// write_new_file_durably of the journal's compact text.
Result<void, BackupError> write_journal(const std::filesystem::path& path, const Journal& journal);

// The operation folder "backup-recovery/<id>" of `data_dir`: RECOVERY for an id that is not a
// canonical UUID, STORAGE when either folder cannot be read (missing included), INVALID when either
// is not a plain folder.
Result<std::filesystem::path, BackupError> resolve_operation_dir(const std::filesystem::path& data_dir,
                                                                 std::string_view id);

// Removes a file or a whole folder tree when present: RECOVERY for a symbolic link (nothing is
// removed), INVALID for a folder that is a mount point, STORAGE when the removal fails.
Result<void, BackupError> remove_path_strict(const std::filesystem::path& path);

// Whether the entry is there, links followed: false only when the system says it is missing
// (ENOENT, ENOTDIR); STORAGE when its attributes cannot be read for any other reason.
Result<bool, BackupError> item_exists(const std::filesystem::path& path);

}  // namespace tavrel::backup
