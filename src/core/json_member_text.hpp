#pragma once

#include <optional>
#include <string_view>

namespace tavrel::core {

// The text of the value of the top-level member `key` of `object_text`, exactly as written
// (the last one when the key is written twice, as a JSON reader keeps it), or nothing when the
// object has no such member. On one well-formed JSON object (a leading UTF-8 byte-order mark
// allowed) the answer is exact. Any other text is read only as far as its top-level members keep
// their shape, never past its end, and the value found may itself be broken: read it before use.
std::optional<std::string_view> member_text(std::string_view object_text, std::string_view key);

}  // namespace tavrel::core
