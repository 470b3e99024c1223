#pragma once

// Unicode helpers for names typed by people: White_Space trimming and collapsing,
// code-point counts and full lower-casing. Inputs are valid UTF-8 (the IPC layer
// only hands over text that parsed as JSON).

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel::services {

// True for the characters of Unicode's White_Space property.
bool is_white_space(char32_t c);

// The text without leading and trailing White_Space.
std::string trim_white_space(std::string_view text);

// Every run of White_Space replaced by one space, leading and trailing runs removed.
std::string collapse_white_space(std::string_view text);

// Number of Unicode scalar values (code points) in the text.
std::size_t code_point_count(std::string_view text);

// True when some code point is below U+0020 or in U+007F..U+009F.
bool has_control_character(std::string_view text);

// Full Unicode lower-casing (special casings included), locale-independent.
std::string full_lowercase(std::string_view text);

}  // namespace tavrel::services
