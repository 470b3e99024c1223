/*
 * Converts a Manifest to and from JSON. Writing builds an ordered JSON object and dumps it
 * compactly. Reading parses with a depth limit, demands exactly the known key set, then pulls each
 * member with a type and range check, and the whole read fails on the first mismatch. A checker
 * for RFC 3339 date-time text sits alongside.
 */
#include "backup/manifest.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "core/strict_json.hpp"

namespace tavrel::backup {

namespace {

// The manifest nests three levels (object, "files", entry); anything deeper is refused early.
constexpr std::size_t kMaxJsonDepth = 4;

using Node = StrictJsonNode;

// Fails when the key is absent, is not an unsigned integer, or is above max; out is written only
// on success.
bool read_unsigned(const Node& object, std::string_view key, std::uint64_t max, std::uint64_t& out) {
  const Node* value = object.find(key);
  if (value == nullptr || value->kind != Node::Kind::Unsigned || value->unsigned_integer > max) return false;
  out = value->unsigned_integer;
  return true;
}

// These are the exact key sets the reader demands; kManifestKeys lists the same 13 keys, in the
// same order, that manifest_to_json writes.
constexpr std::array<std::string_view, 3> kEntryKeys{"path", "size", "sha256"};
constexpr std::array<std::string_view, 13> kManifestKeys{
    "backup_version", "product_id", "backup_id", "created_at", "app_version", "schema_migrations", "company",
    "backup_type",    "platform",   "database",  "files",      "total_files", "total_bytes"};

bool read_entry(const Node& node, Entry& out) {
  if (!has_exactly_keys(node, kEntryKeys)) return false;
  return read_text_member(node, "path", out.path) &&
         read_unsigned(node, "size", std::numeric_limits<std::uint64_t>::max(), out.size) &&
         read_text_member(node, "sha256", out.sha256);
}

Json entry_to_json(const Entry& entry) {
  Json json = Json::object();
  json["path"] = entry.path;
  json["size"] = entry.size;
  json["sha256"] = entry.sha256;
  return json;
}

// Reads count decimal digits starting at position at into out. It fails when the text is too short
// or any character is not a digit; for example, "0a" fails at its second character.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2000 is a leap year because it is divisible by 400, while 1900 is not, being
  // divisible by 100 but not by 400, so February 1900 allows only 28 days.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // month must be from 1 to 12; the caller checks this before calling.
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // digits checks its own bounds, so a text shorter than 4 characters fails there before the size
  // test.
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return false;
  if (!digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return false;
  }
  // A second value of 60 is accepted to allow a leap second.
  if (hour > 23 || minute > 59 || second > 60) return false;
  std::size_t at = 19;
  // The optional fraction needs at least one digit after the point, so a "." on its own fails.
  if (at < text.size() && text[at] == '.') {
    const std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return false;
  }
  const std::string_view offset = text.substr(std::min(at, text.size()));
  if (offset == "Z" || offset == "z") return true;
  int offset_hour = 0, offset_minute = 0;
  // Whatever follows the time and fraction must be exactly one zone: "Z", "z", or six characters
  // such as "+05:30". An empty or longer tail fails.
  return offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && digits(offset, 1, 2, offset_hour) &&
         offset[3] == ':' && digits(offset, 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

Json manifest_to_json(const Manifest& manifest) {
  Json json = Json::object();
  json["backup_version"] = manifest.backup_version;
  json["product_id"] = manifest.product_id;
  json["backup_id"] = manifest.backup_id;
  json["created_at"] = manifest.created_at;
  json["app_version"] = manifest.app_version;
  json["schema_migrations"] = manifest.schema_migrations;
  json["company"] = manifest.company;
  json["backup_type"] = manifest.backup_type;
  json["platform"] = manifest.platform;
  json["database"] = entry_to_json(manifest.database);
  Json files = Json::array();
  for (const Entry& entry : manifest.files) files.push_back(entry_to_json(entry));
  json["files"] = std::move(files);
  json["total_files"] = manifest.total_files;
  json["total_bytes"] = manifest.total_bytes;
  return json;
}

Result<std::string, BackupError> write_manifest(const Manifest& manifest) {
  try {
    // dump(-1) gives no indentation, and the strict error handler throws on a string that is not
    // valid UTF-8, which becomes INVALID.
    return manifest_to_json(manifest).dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception&) {
    return fail(BackupError::Invalid);
  }
}

Result<Manifest, BackupError> read_manifest(std::string_view bytes) {
  const std::optional<Node> root = parse_strict_json(bytes, kMaxJsonDepth);
  // After this check all 13 keys are present exactly once, and the unchecked find dereferences
  // below rely on that.
  if (!root || !has_exactly_keys(*root, kManifestKeys)) return fail(BackupError::Invalid);

  Manifest manifest;
  std::uint64_t version = 0;
  // The value is read into 64 bits but bounded by the 32-bit maximum, so the cast below cannot
  // truncate.
  if (!read_unsigned(*root, "backup_version", std::numeric_limits<std::uint32_t>::max(), version)) {
    return fail(BackupError::Invalid);
  }
  manifest.backup_version = static_cast<std::uint32_t>(version);
  if (!read_text_member(*root, "product_id", manifest.product_id) ||
      !read_text_member(*root, "backup_id", manifest.backup_id) ||
      !read_text_member(*root, "created_at", manifest.created_at) ||
      !read_text_member(*root, "app_version", manifest.app_version) ||
      !read_text_member(*root, "company", manifest.company) ||
      !read_text_member(*root, "backup_type", manifest.backup_type) ||
      !read_text_member(*root, "platform", manifest.platform)) {
    return fail(BackupError::Invalid);
  }

  const Node* versions = root->find("schema_migrations");
  if (versions->kind != Node::Kind::Array) return fail(BackupError::Invalid);
  for (const Node& item : versions->values) {
    // Every element must be a string, and a single non-string element fails the whole read.
    if (item.kind != Node::Kind::String) return fail(BackupError::Invalid);
    manifest.schema_migrations.push_back(item.text);
  }

  if (!read_entry(*root->find("database"), manifest.database)) return fail(BackupError::Invalid);
  const Node* files = root->find("files");
  if (files->kind != Node::Kind::Array) return fail(BackupError::Invalid);
  manifest.files.reserve(files->values.size());
  for (const Node& item : files->values) {
    Entry entry;
    if (!read_entry(item, entry)) return fail(BackupError::Invalid);
    manifest.files.push_back(std::move(entry));
  }

  constexpr std::uint64_t kAnyCount = std::numeric_limits<std::uint64_t>::max();
  if (!read_unsigned(*root, "total_files", kAnyCount, manifest.total_files) ||
      !read_unsigned(*root, "total_bytes", kAnyCount, manifest.total_bytes)) {
    return fail(BackupError::Invalid);
  }
  return manifest;
}

}  // namespace tavrel::backup
