/*
 * Writes JSON text straight into a string, matching what nlohmann's dump() produces.
 * append_json_string copies runs of printable ASCII and well-formed UTF-8 as they are and escapes
 * quotes, backslashes and control bytes. On the first ill-formed byte it discards its partial
 * output and hands the whole text to dump(). JsonWriter tracks only whether a comma must come
 * before the next value: each value call passes through before_value, openers and key() clear the
 * flag, and closers set it. Nesting is not checked, so callers must pair begin and end calls and
 * give each object member a key.
 */
#include "core/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace tavrel::core {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence that starts at `i` (lead byte >= 0x80), or 0 when
// the bytes there are not one: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const auto in = [](unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; };
  const unsigned char lead = byte(i);
  const std::size_t left = text.size() - i;
  // Leads C0 and C1 could only start overlong two-byte forms, so the range starts at C2. For
  // example, "é" is C3 A9, a length of 2.
  if (in(lead, 0xC2, 0xDF)) return left >= 2 && in(byte(i + 1), 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3) return 0;
    // After E0 the second byte must be at least A0 to rule out overlong forms. After ED it must be
    // at most 9F, which keeps out the surrogates U+D800 to U+DFFF.
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return in(byte(i + 1), low, high) && in(byte(i + 2), 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4) return 0;
    // After F0 the second byte starts at 90 to rule out overlong forms, and after F4 it stops at
    // 8F to stay within U+10FFFF. Leads F5 to FF and stray continuation bytes 80 to BF fall
    // through to 0.
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return in(byte(i + 1), low, high) && in(byte(i + 2), 0x80, 0xBF) && in(byte(i + 3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  // The position where this string began lets the fallback remove everything this call appended.
  const std::size_t start = out.size();
  out.push_back('"');
  std::size_t plain = 0;  // start of the run of bytes copied as they are
  // Copies the unchanged run from `plain` up to `end` in a single append.
  auto flush = [&](std::size_t end) { out.append(text.data() + plain, end - plain); };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      const std::size_t length = utf8_sequence(text, i);
      if (length == 0) {
        // Not UTF-8: dump() decides, and its refusal is passed on with its own message.
        out.resize(start);
        try {
          // The whole text is re-encoded, not just the tail, and dump() supplies the quotes. If
          // dump() throws, `out` is left exactly as it was before the call.
          out += Json(std::string(text)).dump();
        } catch (const Json::exception& error) {
          throw JsonWriteError(error.what());
        }
        return;
      }
      i += length;
      continue;
    }
    // Printable ASCII other than the quote and the backslash stays in the run, and DEL (0x7F) is
    // copied as it is.
    if (byte >= 0x20 && byte != '"' && byte != '\\') {
      ++i;
      continue;
    }
    flush(i);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        out.append(escape, sizeof escape);
        break;
      }
    }
    // The next plain run starts just after the escaped byte.
    plain = ++i;
  }
  flush(text.size());
  out.push_back('"');
}

void JsonWriter::before_value() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  // Clearing the flag keeps a comma from appearing before the first member or item.
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_.push_back('}');
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_.push_back(':');
  // No comma may come between the colon and the member's value.
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::optional_string(const std::optional<std::string>& text) {
  return text ? string(*text) : null();
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  before_value();
  // 24 bytes fits the longest 64-bit values: "-9223372036854775808" and 18446744073709551615 both
  // have 20 characters.
  std::array<char, 24> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out_.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  std::array<char, 24> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out_.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  before_value();
  // NaN and the infinities have no JSON form; dump() also writes null for them.
  if (!std::isfinite(value)) {
    out_ += "null";
    return *this;
  }
  // The routine dump() itself uses for doubles (shortest round trip, ".0" on whole numbers).
  std::array<char, 64> digits{};
  const char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
  out_.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json_text) {
  before_value();
  // The text is not checked: whatever is passed becomes part of the output.
  out_.append(json_text);
  return *this;
}

JsonWriter& JsonWriter::value(const Json& json) { return raw(json.dump()); }

std::string JsonWriter::take() {
  // Resetting the flag means the next value written to the empty writer gets no leading comma.
  need_comma_ = false;
  return std::exchange(out_, std::string());
}

}  // namespace tavrel::core
