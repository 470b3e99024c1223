#pragma once

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace tavrel::platform {

// Name of the identifier file in the configuration folder.
inline constexpr const char* kInstallationIdFile = "installation-id";

// The installation identifier: a random UUID created once in `config_dir` (folder 0700, file 0600,
// created exclusively and never followed through a link), then read back on every start. It never
// lives in the database, so a copied database or a restored backup does not clone it.
// The folder is the one the data protection keeps its key in and is made private the same way
// (group and other access taken away). Fails when the folder or the file is unsafe (a link,
// another owner; a file with group or world access) or the file does not hold one lower-case UUID.
Result<std::string> load_or_create_installation_id(const std::filesystem::path& config_dir);

// True for 36 characters of lower-case hexadecimal UUID text (8-4-4-4-12).
bool is_uuid_text(const std::string& text);

}  // namespace tavrel::platform
