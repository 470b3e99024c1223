/*
 * Encodes, parses and durably writes the restore journal, and supplies the folder checks and the
 * strict removal that the restore and its recovery share. The journal text is compact JSON with
 * exactly three keys, and read_journal accepts only that shape. Anything else is RECOVERY, so a
 * damaged journal stops the recovery instead of being guessed at. write_journal goes through
 * write_new_file_durably, which never overwrites and syncs both the file and its folder.
 * resolve_operation_dir and remove_path_strict look at entries without following links before
 * acting on them.
 */
#include "backup/restore_journal.hpp"

#include "core/json.hpp"
#include "files/file_entries.hpp"
#include "platform/file_system.hpp"

namespace tavrel::backup {

namespace {

bool is_hex_lower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The trailing text after the object: only space, tab, line feed and carriage return.
bool only_white_space(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

}  // namespace

// Positions 8, 13, 18 and 23 must be hyphens and the other 32 characters lower-case hex digits, so
// upper case, braces or a missing hyphen fail. Version and variant digits are not checked.
bool is_canonical_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !is_hex_lower(text[i])) return false;
  }
  return true;
}

Result<std::string, BackupError> encode_journal(const Journal& journal) {
  // Any library exception while building or dumping the object becomes INVALID instead of
  // escaping.
  try {
    Json object = Json::object();
    object["version"] = journal.version;
    object["id"] = journal.id;
    object["existed"] = Json::array({journal.existed[0], journal.existed[1], journal.existed[2]});
    return object.dump();
  } catch (const Json::exception&) {
    return fail(BackupError::Invalid);
  }
}

Result<Journal, BackupError> read_journal(std::string_view bytes) {
  // One object, then white space only: the object ends at the last closing brace.
  const std::size_t open = bytes.find_first_not_of(" \t\n\r");
  // Leading white space is allowed, but an empty text or anything else before the brace is
  // RECOVERY.
  if (open == std::string_view::npos || bytes[open] != '{') return fail(BackupError::Recovery);
  std::size_t close = bytes.find_last_of('}');
  // Text after the last brace must be white space only, so "{...}x" fails here, before any
  // parsing.
  if (close == std::string_view::npos || !only_white_space(bytes.substr(close + 1))) {
    return fail(BackupError::Recovery);
  }
  Json value;
  std::size_t keys = 0;
  try {
    // The callback counts the keys of the top-level object, so a repeated key is seen.
    value = Json::parse(bytes.substr(0, close + 1), [&](int depth, Json::parse_event_t event, Json&) {
      if (depth == 1 && event == Json::parse_event_t::key) ++keys;
      return true;
    });
  } catch (const Json::exception&) {
    return fail(BackupError::Recovery);
  }
  // The parsed object keeps one value per key, so a repeated key shows only in the count.
  // {"version":1,"id":"a","id":"b","existed":[...]} gives keys 4 and size 3, and fails.
  if (!value.is_object() || keys != 3 || value.size() != 3) return fail(BackupError::Recovery);
  const auto version = value.find("version");
  const auto id = value.find("id");
  const auto existed = value.find("existed");
  if (version == value.end() || id == value.end() || existed == value.end()) return fail(BackupError::Recovery);
  // A negative number is not unsigned, and 4294967296 or more is refused, so the narrowing cast
  // below is exact.
  if (!version->is_number_unsigned() || version->get<std::uint64_t>() > UINT32_MAX) return fail(BackupError::Recovery);
  if (!id->is_string() || !existed->is_array() || existed->size() != 3) return fail(BackupError::Recovery);
  Journal journal;
  journal.version = static_cast<std::uint32_t>(version->get<std::uint64_t>());
  journal.id = id->get<std::string>();
  for (std::size_t i = 0; i < 3; ++i) {
    // Each entry must be a real boolean, so 0 or "true" fails.
    if (!(*existed)[i].is_boolean()) return fail(BackupError::Recovery);
    journal.existed[i] = (*existed)[i].get<bool>();
  }
  return journal;
}

Result<void, BackupError> write_new_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  // Creation fails on an existing entry, so a journal or marker already there is never replaced.
  auto file = files::create_new_file(path.native(), platform::kPrivateFileMode);
  if (!file) return fail(BackupError::Storage);
  if (!platform::write_all(file->get(), bytes)) return fail(BackupError::Storage);
  // The contents reach the disk before the folder is synced, so a durable name never points at
  // unwritten data.
  if (!platform::sync_file(file->get())) return fail(BackupError::Storage);
  file->reset();
  // Syncing the parent makes the new name itself survive a crash.
  if (!platform::sync_directory(path.parent_path().native())) return fail(BackupError::Storage);
  return {};
}

Result<void, BackupError> write_journal(const std::filesystem::path& path, const Journal& journal) {
  auto text = encode_journal(journal);
  if (!text) return fail(text.error());
  return write_new_file_durably(path, text.value());
}

Result<std::filesystem::path, BackupError> resolve_operation_dir(const std::filesystem::path& data_dir,
                                                                 std::string_view id) {
  // The id becomes a path component, so only a canonical UUID is accepted and a text like "../x"
  // cannot reach outside backup-recovery.
  if (!is_canonical_uuid(id)) return fail(BackupError::Recovery);
  const std::filesystem::path root = data_dir / kRecoveryFolderName;
  const std::filesystem::path operation = root / std::string(id);
  for (const auto& folder : {root, operation}) {
    // Links are not followed, so a link in place of either folder is not a Directory and gives
    // INVALID.
    auto info = files::entry_info_no_follow(folder.native());
    if (!info || info->kind == files::EntryKind::Missing) return fail(BackupError::Storage);
    if (info->kind != files::EntryKind::Directory) return fail(BackupError::Invalid);
  }
  return operation;
}

Result<bool, BackupError> item_exists(const std::filesystem::path& path) {
  // Links are followed here, unlike the no-follow lookups used elsewhere in this file.
  auto info = files::entry_info(path.native());
  if (!info) return fail(BackupError::Storage);
  return info->kind != files::EntryKind::Missing;
}

Result<void, BackupError> remove_path_strict(const std::filesystem::path& path) {
  // Looked up both ways: `present` follows links to learn whether anything is there, while `entry`
  // describes the name itself.
  auto present = files::entry_info(path.native());
  auto entry = files::entry_info_no_follow(path.native());
  if (!entry) return fail(BackupError::Storage);
  // A link (dangling or not) stands for something else: it is left for support to look at.
  if (entry->kind == files::EntryKind::SymbolicLink) return fail(BackupError::Recovery);
  // This test comes after the link test, so a dangling link still reports RECOVERY rather than
  // passing as missing. A missing entry succeeds without a folder sync.
  if (!present) return fail(BackupError::Storage);
  if (present->kind == files::EntryKind::Missing) return {};
  if (entry->kind == files::EntryKind::Directory) {
    // A folder on another file system than its parent is a mount point.
    auto parent = files::entry_info(path.parent_path().native());
    if (!parent) return fail(BackupError::Storage);
    if (parent->device != entry->device) return fail(BackupError::Invalid);
    if (!files::remove_tree(path.native())) return fail(BackupError::Storage);
  } else if (!platform::remove_file(path.native())) {
    return fail(BackupError::Storage);
  }
  // The parent is synced so that the removal is durable before the caller moves anything into that
  // place.
  if (!platform::sync_directory(path.parent_path().native())) return fail(BackupError::Storage);
  return {};
}

}  // namespace tavrel::backup
