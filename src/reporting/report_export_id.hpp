#pragma once

// The syntax check of an export id as a client sends it.

#include <string_view>

namespace tavrel::reporting {

// Whether `text` is a UUID in one of its four text forms: 32 hexadecimal digits, the hyphenated
// 36-character form, that form in braces, or "urn:uuid:" followed by it (digits in either case).
bool is_uuid_text(std::string_view text);

}  // namespace tavrel::reporting
