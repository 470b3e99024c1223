/*
 * Trims and measures UTF-8 text with ICU's U8_NEXT and U8_PREV macros. Positions and lengths are
 * int32, as those macros require.
 */
#include "security/unicode_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace tavrel::security {

namespace {

const std::uint8_t* bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// A malformed sequence decodes to a negative value, which is never white space, so trimming stops
// at it.
bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c = 0;
    // If the decoded character is not white space, begin stays at its first byte.
    U8_NEXT(bytes(text), next, length, c);
    if (!is_white_space(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c = 0;
    // Passing begin as the lower bound keeps the backward scan from stepping into the part already
    // trimmed at the front.
    U8_PREV(bytes(text), begin, previous, c);
    if (!is_white_space(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::size_t count_code_points(std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  std::size_t count = 0;
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // U8_NEXT always moves i forward by at least one byte, so the loop ends even on malformed
    // input.
    U8_NEXT(bytes(text), i, length, c);
    ++count;
  }
  return count;
}

}  // namespace tavrel::security
