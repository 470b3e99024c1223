#pragma once

// Unicode rules for text typed by people (names, user names, recovery keys): White_Space trimming
// and collapsing, code-point counts, control characters and full lower-casing. Text is UTF-8; a
// byte sequence that is not valid UTF-8 is never taken for white space.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel::core {

// Whether `text` is well-formed UTF-8: no overlong form, surrogate, code point above U+10FFFF or
// cut sequence (exactly the texts the JSON writer accepts). A text over 2 GiB is refused.
bool is_valid_utf8(std::string_view text);

// True for the characters of Unicode's White_Space property.
bool is_white_space(char32_t c);

// `text` without the White_Space characters at both ends: a view into `text`, so keep `text`
// alive while the view is used. Bytes that are not valid UTF-8 are never trimmed.
std::string_view trim_white_space(std::string_view text);

// Every run of White_Space replaced by one space, leading and trailing runs removed.
std::string collapse_white_space(std::string_view text);

// The number of Unicode code points in `text`. An invalid byte sequence counts as one code point
// per unit the decoder steps over, so the count is never below the true length.
std::size_t code_point_count(std::string_view text);

// True when some code point is below U+0020 or in U+007F..U+009F, or when `text` holds a byte
// sequence that is not valid UTF-8.
bool has_control_character(std::string_view text);

// Full Unicode lower-casing (special casings included), locale-independent.
std::string full_lowercase(std::string_view text);

// Full Unicode upper-casing (special casings included, "ß" gives "SS"), locale-independent.
std::string full_uppercase(std::string_view text);

}  // namespace tavrel::core
