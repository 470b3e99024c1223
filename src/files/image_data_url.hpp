#pragma once

// Stored pictures (employee photos, the company logo) as data URLs the web view shows directly.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrel::files {

inline constexpr const char* kImageUnavailable = "Image indisponible.";

// `stored_path` is absolute or relative to `data_dir`; the picture must lie inside the folder
// "assets" of `data_dir` once every link is resolved. Answers "data:image/png;base64,…" for a
// ".png", "data:image/jpeg;base64,…" for ".jpg"/".jpeg"; the bytes are not inspected.
// Failures: "Image indisponible." or the texts of validate_source_file.
Result<std::string> image_data_url(std::string_view data_dir, std::string_view stored_path);
// The same data URL appended to `out` (left as it was on failure), with room for one more
// character after it.
Status append_image_data_url(std::string& out, std::string_view data_dir, std::string_view stored_path);

// Standard base64 with padding and no line breaks.
std::string base64_encode(std::string_view bytes);
// The same text appended to `out`, written in place.
void append_base64(std::string& out, std::string_view bytes);

}  // namespace tavrel::files
