/*
 * Provides Unicode helpers over UTF-8 text, built on ICU's UTF-8 macros and character properties.
 * Each walker steps one code point at a time with U8_NEXT or U8_PREV, which yields a negative
 * value for an ill-formed sequence. is_white_space_unit treats that value as not white space, and
 * has_control_character sees it as below 0x20. Case mapping takes an ASCII fast path and otherwise
 * converts through icu::UnicodeString with the root locale's full mappings, so the result can
 * change length, as "ß" uppercases to "SS".
 */
#include "core/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tavrel::core {

namespace {

const std::uint8_t* bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// Whether every byte is ASCII: the full case mappings of these characters are the ASCII ones.
bool is_ascii_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ICU's decoder answers a negative value for a byte sequence that is not valid UTF-8.
bool is_white_space_unit(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

bool is_valid_utf8(std::string_view text) {
  // Indices are 32-bit signed, so a text longer than INT32_MAX bytes is reported as not valid.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes(text), i, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool is_white_space(char32_t c) { return is_white_space_unit(static_cast<UChar32>(c)); }

std::string_view trim_white_space(std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(bytes(text), next, length, c);
    // Trimming stops at the first code point that is not white space, including an ill-formed
    // sequence.
    if (!is_white_space_unit(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c = 0;
    // U8_PREV never steps back before `begin`, so an all-white text ends with begin == end ==
    // length and an empty result.
    U8_PREV(bytes(text), begin, previous, c);
    if (!is_white_space_unit(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string collapse_white_space(std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (std::int32_t pos = 0; pos < length;) {
    const std::int32_t start = pos;
    UChar32 c = 0;
    U8_NEXT(bytes(text), pos, length, c);
    if (is_white_space_unit(c)) {
      // The flag is set only once something has been written, so leading runs are dropped. A
      // trailing run is never flushed. For example, "  a\t\n b " becomes "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    // The code point's original bytes are copied, so ill-formed sequences pass through unchanged.
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(pos - start)));
  }
  return out;
}

std::size_t code_point_count(std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  std::size_t count = 0;
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes(text), i, length, c);
    // Each ill-formed sequence that U8_NEXT steps over counts as one code point.
    ++count;
  }
  return count;
}

bool has_control_character(std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes(text), i, length, c);
    // This catches the C0 controls (tab and newline included), DEL, and the C1 controls 0x80 to
    // 0x9F. A negative value from an ill-formed sequence is also below 0x20 and counts as a
    // control.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

std::string full_lowercase(std::string_view text) {
  // For pure ASCII the byte-wise mapping equals the full mapping, which avoids the ICU conversion.
  if (is_ascii_text(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale applies no language-specific rules, such as the Turkish dotted I.
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string full_uppercase(std::string_view text) {
  if (is_ascii_text(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace tavrel::core
