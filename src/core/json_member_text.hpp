#pragma once

#include <optional>
#include <string_view>

namespace tavrel::app {

// The text of the value of the top-level member `key` of `object_text`, exactly as written
// (the last one when the key is written twice, as a JSON reader keeps it), or nothing when the
// object has no such member. `object_text` must already be known to hold one well-formed JSON
// object (a leading UTF-8 byte-order mark allowed), as the line parser has checked.
std::optional<std::string_view> member_text(std::string_view object_text, std::string_view key);

}  // namespace tavrel::app
