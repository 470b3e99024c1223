/*
 * Checks a client's text against the UUID text forms by length: each accepted length selects one
 * form, and the three non-simple forms share one check of the hyphenated core.
 */
#include "reporting/report_export_id.hpp"

#include <cstddef>

namespace tavrel::reporting {

namespace {

constexpr std::size_t kSimpleUuidLength = 32;
constexpr std::size_t kHyphenatedUuidLength = 36;
constexpr std::size_t kBracedUuidLength = 38;
constexpr std::string_view kUrnPrefix = "urn:uuid:";

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_hyphenated_uuid(std::string_view text) {
  if (text.size() != kHyphenatedUuidLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Hyphens sit at offsets 8, 13, 18 and 23, leaving groups of 8, 4, 4, 4 and 12 hexadecimal
    // digits.
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? text[i] != '-' : !is_hex(text[i])) return false;
  }
  return true;
}

}  // namespace

bool is_uuid_text(std::string_view text) {
  if (text.size() == kSimpleUuidLength) {
    for (const char c : text) {
      if (!is_hex(c)) return false;
    }
    return true;
  }
  if (text.size() == kBracedUuidLength) {
    return text.front() == '{' && text.back() == '}' && is_hyphenated_uuid(text.substr(1, kHyphenatedUuidLength));
  }
  if (text.size() == kUrnPrefix.size() + kHyphenatedUuidLength) {
    return text.substr(0, kUrnPrefix.size()) == kUrnPrefix && is_hyphenated_uuid(text.substr(kUrnPrefix.size()));
  }
  // Every other length, 36 included, lands here, and only 36 can pass.
  return is_hyphenated_uuid(text);
}

}  // namespace tavrel::reporting
