#pragma once

// Text rules shared by sign-in and setup: Unicode white-space trimming and code-point counts.

#include <cstddef>
#include <string_view>

namespace tavrel::security {

// `text` without the characters of the Unicode White_Space property at both ends.
// Bytes that are not valid UTF-8 are never trimmed.
std::string_view trim_unicode_whitespace(std::string_view text);

// The number of Unicode code points in `text` (UTF-8). An invalid byte sequence counts as one
// code point per unit the decoder steps over, so the count is never below the true length.
std::size_t count_code_points(std::string_view text);

}  // namespace tavrel::security
