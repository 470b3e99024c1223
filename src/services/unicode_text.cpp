/*
 * Unicode helpers that walk UTF-8 text one code point at a time through decode_at and test each
 * against the White_Space set or the control ranges. Trimming and collapsing work on byte offsets
 * taken from that walk, so multi-byte characters are copied whole. Lower-casing is handed to ICU.
 */
#include "services/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>


namespace tavrel::services {

namespace {

struct Decoded {
  char32_t code_point;
  // At least 1; a malformed or truncated sequence yields 1, so every loop that adds it moves
  // forward.
  std::size_t length;  // bytes taken by the code point
};

// Decodes the code point starting at `pos`. Malformed bytes count as one byte each
// (they never reach here from JSON, but the walk must still end).
Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 1;
  char32_t value = lead;
  // The lead byte sets the sequence length, and its high marker bits are masked off. For example,
  // 0xC3 gives length 2 and value 0x03.
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    value = lead & 0x07U;
  } else if (lead >= 0xE0) {
    length = 3;
    value = lead & 0x0FU;
  } else if (lead >= 0xC0) {
    length = 2;
    value = lead & 0x1FU;
  }
  // A lone ASCII byte, or a sequence cut off by the end of the text, is returned as its lead byte
  // alone.
  if (length == 1 || pos + length > text.size()) return {lead, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0U) != 0x80U) return {lead, 1};
    // Each continuation byte adds 6 bits. For 0xC3 0xA9: (0x03 << 6) | 0x29 = 0xE9, which is
    // U+00E9, length 2.
    value = (value << 6) | (next & 0x3FU);
  }
  return {value, length};
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// `begin` is the offset of the first non-space code point, and `end` is the offset just past the
// last one. For "  ab " that gives begin 2 and end 4, so the result is "ab". Text of only
// White_Space returns empty.
std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (!is_white_space(d.code_point)) {
      if (!seen) begin = pos;
      seen = true;
      end = pos + d.length;
    }
    pos += d.length;
  }
  if (!seen) return {};
  return std::string(text.substr(begin, end - begin));
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (is_white_space(d.code_point)) {
      pending_space = !out.empty();
    } else {
      if (pending_space) out.push_back(' ');
      pending_space = false;
      out.append(text.substr(pos, d.length));
    }
    pos += d.length;
  }
  return out;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode_at(text, pos).length) ++count;
  return count;
}

bool has_control_character(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    // Tab, line feed and carriage return are below U+0020, so they count as control characters
    // here.
    if (d.code_point < 0x20 || (d.code_point >= 0x7F && d.code_point <= 0x9F)) return true;
    pos += d.length;
  }
  return false;
}

std::string full_lowercase(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale avoids language-specific rules. Full mapping can turn one code point into
  // several, so the result may be longer than the input.
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace tavrel::services
