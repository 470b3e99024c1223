#pragma once

// "manifest.json": what a backup archive holds, written as one compact JSON object with 13 keys in
// a fixed order, and read back strictly (every key exactly once, no other key, exact types).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace tavrel::backup {

// One file of the archive: its member name, length and SHA-256 (64 lower-case hex digits).
struct Entry {
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;
};

struct Manifest {
  std::uint32_t backup_version = 0;
  std::string product_id;
  std::string backup_id;
  std::string created_at;
  std::string app_version;
  std::vector<std::string> schema_migrations;
  std::string company;
  std::string backup_type;
  std::string platform;
  Entry database;
  std::vector<Entry> files;
  std::uint64_t total_files = 0;
  std::uint64_t total_bytes = 0;
};

// The manifest as a JSON object with its snake_case keys in their fixed order (also the result of
// the backup commands).
Json manifest_to_json(const Manifest& manifest);

// The compact text of "manifest.json" (no spaces, no line break). INVALID when a text is not UTF-8.
Result<std::string, BackupError> write_manifest(const Manifest& manifest);

// Reads "manifest.json": one JSON object followed by nothing but spaces, tabs, carriage returns and
// line feeds; the 13 keys each exactly once and no other; texts, a 32-bit and two 64-bit unsigned
// integers (no sign, fraction or exponent), arrays of texts and of entries, each entry with exactly
// "path", "size" and "sha256". Anything else is INVALID.
Result<Manifest, BackupError> read_manifest(std::string_view bytes);

// An RFC 3339 date-time: "YYYY-MM-DD", then "T", "t" or a space, "hh:mm:ss" with an optional
// fraction, then "Z", "z" or "+hh:mm" / "-hh:mm"; the date must exist (leap years counted).
bool is_rfc3339_date_time(std::string_view text);

}  // namespace tavrel::backup
