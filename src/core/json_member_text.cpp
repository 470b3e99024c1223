/*
 * Finds the raw text of a top-level member's value without parsing the whole object. It walks the
 * members with small skip helpers that track only quotes, backslash escapes and bracket depth.
 * Keys are compared after decoding, and only keys containing a backslash get a full parse. The
 * walk keeps the last match, stops quietly after a member with no comma after it, and gives up on
 * a missing colon or a value that runs off the end.
 */
#include "core/json_member_text.hpp"

#include <cstddef>
#include <string>

#include "core/bounded_json.hpp"
#include "core/json.hpp"

namespace tavrel::core {
namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_spaces(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_json_space(text[pos])) ++pos;
  return pos;
}

// `text[pos]` opens a string; the index just past its closing quote.
std::size_t skip_string(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size() && text[pos] != '"') pos += text[pos] == '\\' ? 2 : 1;
  // An unterminated string yields an index past text.size(), up to size + 2 after a trailing
  // backslash, so callers compare with the size before using it.
  return pos + 1;
}

// `text[pos]` starts a value; the index just past it.
std::size_t skip_value(std::string_view text, std::size_t pos) {
  const char first = text[pos];
  if (first == '"') return skip_string(text, pos);
  if (first == '{' || first == '[') {
    // Depth counts brackets of either kind without pairing them. For "[1,{}]" it goes 1, 2, 1, 0,
    // and the loop stops at index 6, just past the closing ']'.
    std::size_t depth = 0;
    while (pos < text.size()) {
      const char c = text[pos];
      if (c == '"') {
        pos = skip_string(text, pos);
        continue;
      }
      ++pos;
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) break;
      }
    }
    return pos;
  }
  // A number or a literal.
  while (pos < text.size() && !is_json_space(text[pos]) && text[pos] != ',' && text[pos] != '}' && text[pos] != ']') {
    ++pos;
  }
  return pos;
}

// The decoded text of a quoted key.
std::string key_text(std::string_view quoted) {
  if (quoted.find('\\') == std::string_view::npos) return std::string(quoted.substr(1, quoted.size() - 2));
  const auto decoded = parse_bounded<Json>(quoted, 0);
  return decoded && decoded->is_string() ? decoded->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::string_view> member_text(std::string_view object_text, std::string_view key) {
  std::string_view text = object_text;
  // A text that starts with a UTF-8 byte-order mark is read as if the mark were absent.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t pos = skip_spaces(text, 0);
  if (pos >= text.size() || text[pos] != '{') return std::nullopt;
  pos = skip_spaces(text, pos + 1);
  std::optional<std::string_view> found;
  // A member must start with a quote, so "{}" or an unquoted key ends the loop with nothing found.
  while (pos < text.size() && text[pos] == '"') {
    const std::size_t key_end = skip_string(text, pos);
    const bool wanted = key_text(text.substr(pos, key_end - pos)) == key;
    pos = skip_spaces(text, key_end);
    if (pos >= text.size() || text[pos] != ':') return std::nullopt;
    pos = skip_spaces(text, pos + 1);
    if (pos >= text.size()) return std::nullopt;
    const std::size_t value_end = skip_value(text, pos);
    if (value_end > text.size()) return std::nullopt;
    // Each later match overwrites the earlier one, so {"a":1,"a":2} gives "2".
    if (wanted) found = text.substr(pos, value_end - pos);
    pos = skip_spaces(text, value_end);
    if (pos >= text.size() || text[pos] != ',') break;
    pos = skip_spaces(text, pos + 1);
  }
  return found;
}

}  // namespace tavrel::core
