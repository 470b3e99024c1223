/*
 * Provides the non-template parts of strict argument decoding. It parses a call's JSON text and
 * can record keys repeated within one object. It looks up required and optional keys, decodes
 * text, boolean and number values, and builds the refusal texts. parse_arguments files repeated
 * keys under paths built with duplicate_path_step, and decode_record_argument in the header
 * rebuilds the same "/{key}" or "/{key}/{index}" paths to find them. Failures come back through
 * fail as bare text, which decode_record_argument wraps with invalid_args.
 */
#include "invoke/decoding.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "core/bounded_json.hpp"

namespace tavrel::invoke {

namespace {

// Escapes a text the way the refusal texts quote it: \" \\ \n \r \t \0, and other control
// characters as \u{hex}.
std::string quote_text(const std::string& text) {
  std::string out;
  // Two extra bytes cover the opening and closing quote; escapes may still grow the string past
  // this.
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", byte);
      out += buffer;
      continue;
    }
    // C1 controls (U+0080 to U+009F) arrive as 0xC2 0x80..0x9F.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u{%x}", next);
        out += buffer;
        ++i;
        continue;
      }
    }
    // Every other byte, including the bytes of multibyte UTF-8 sequences, is copied unchanged.
    out.push_back(static_cast<char>(byte));
  }
  out.push_back('"');
  return out;
}

}  // namespace

const std::vector<std::string>* DuplicateKeys::find(const std::string& path) const {
  auto found = by_object.find(path);
  return found == by_object.end() ? nullptr : &found->second;
}

// Escapes '~' before '/' the same way at each character, so the key "a/b" gives "/a~1b" and the
// key "~1" gives "/~01", keeping distinct keys on distinct paths.
std::string duplicate_path_step(std::string_view key) {
  std::string step = "/";
  for (char c : key) {
    if (c == '~') {
      step += "~0";
    } else if (c == '/') {
      step += "~1";
    } else {
      step.push_back(c);
    }
  }
  return step;
}

std::optional<ArgsJson> parse_arguments(std::string_view text, DuplicateKeys* duplicates) {
  // With no sink for repeated keys, no observer is passed and nothing is tracked.
  if (duplicates == nullptr) return parse_bounded<ArgsJson>(text, kMaxArgumentDepth);
  // Lets a key repeated three times in one object still appear only once in that object's list.
  std::set<std::pair<std::string, std::string>> listed;  // (object path, key) already listed
  const RepeatedKeyObserver track_keys = [duplicates, &listed](const std::vector<JsonPathStep>& object_path,
                                                               const std::string& key) {
    std::string path;
    for (const JsonPathStep& step : object_path) {
      // The whole arguments object has an empty path ""; a key "items" then index 2 gives
      // "/items/2".
      path += step.is_index ? "/" + std::to_string(step.index) : duplicate_path_step(step.key);
    }
    // Each repeated key is listed once per object, however often it comes back.
    if (listed.emplace(path, key).second) duplicates->by_object[path].push_back(key);
  };
  auto parsed = parse_bounded<ArgsJson>(text, kMaxArgumentDepth, track_keys);
  // A failed parse leaves no partial lists behind for the caller to misread.
  if (!parsed) duplicates->by_object.clear();
  return parsed;
}

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest round-trip digits ("d.ddde±x"), written out in plain positional notation with the
  // digits padded by zeros, never the exact binary expansion.
  char buffer[64];
  // Scientific format with no precision gives the shortest digits that read back as the same
  // double, e.g. 2024.5 becomes "2.0245e+03".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return std::to_string(value);
  std::string scientific(buffer, end);
  std::string sign;
  // The sign is removed first so that digits holds only decimal digits.
  if (scientific.front() == '-') {
    sign = "-";
    scientific.erase(0, 1);
  }
  const auto e = scientific.find('e');
  std::string digits = scientific.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // std::stoi accepts the sign in "+03" or "-04".
  const int exponent = std::stoi(scientific.substr(e + 1));
  // The decimal point sits after position exponent + 1 of the digit string.
  const int point = exponent + 1;
  std::string text;
  // Example: 0.0001 is "1e-04", so the exponent is -4 and point is -3, which gives "0." + "000" +
  // "1" = "0.0001".
  if (point <= 0) {
    text = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    text = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    // Example: 2024.5 gives the digits "20245" with point 4, which becomes "2024" + "." + "5".
    text = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return sign + text;
}

std::string describe_found(const ArgsJson& value) {
  switch (value.type()) {
    case ArgsJson::value_t::null: return "null";
    case ArgsJson::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case ArgsJson::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case ArgsJson::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case ArgsJson::value_t::number_float: return "floating point `" + format_float(value.get<double>()) + "`";
    case ArgsJson::value_t::string: return "string " + quote_text(value.get_ref<const std::string&>());
    case ArgsJson::value_t::array: return "sequence";
    case ArgsJson::value_t::object: return "map";
    case ArgsJson::value_t::binary: return "byte array";
    // A discarded value falls through to "unit value".
    case ArgsJson::value_t::discarded: break;
  }
  return "unit value";
}

std::string invalid_type(const ArgsJson& value, std::string_view expected) {
  std::string text = "invalid type: ";
  text += describe_found(value);
  text += ", expected ";
  text += expected;
  return text;
}

std::string invalid_integer_value(std::string_view digits, std::string_view type_name) {
  std::string text = "invalid value: integer `";
  text += digits;
  text += "`, expected ";
  text += type_name;
  return text;
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view error) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += error;
  return text;
}

namespace {

// "unknown {what} `{text}`, expected …" with the names listed as the decoder lists them.
std::string unknown_name(std::string_view what, std::string_view text, const std::vector<std::string_view>& names) {
  std::string out = "unknown ";
  out.append(what);
  out.append(" `");
  out.append(text);
  // With no names the text reads, for example, "unknown variant `x`, there are no variants".
  if (names.empty()) {
    out.append("`, there are no ");
    out.append(what);
    out.append("s");
    return out;
  }
  out.append("`, expected ");
  auto quoted = [&out](std::string_view name) {
    out.push_back('`');
    out.append(name);
    out.push_back('`');
  };
  // One name gives "expected `a`", two give "`a` or `b`", and three or more give "one of `a`, `b`,
  // `c`".
  if (names.size() == 1) {
    quoted(names[0]);
  } else if (names.size() == 2) {
    quoted(names[0]);
    out.append(" or ");
    quoted(names[1]);
  } else {
    out.append("one of ");
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out.append(", ");
      quoted(names[i]);
    }
  }
  return out;
}

}  // namespace

std::string unknown_variant(std::string_view text, const std::vector<std::string_view>& names) {
  return unknown_name("variant", text, names);
}

std::string unknown_field(std::string_view text, const std::vector<std::string_view>& names) {
  return unknown_name("field", text, names);
}

Result<const ArgsJson*> find_required_value(const ArgumentSource& source, std::string_view key) {
  // An empty key is refused before the arguments are looked at, whatever the payload.
  if (key.empty()) {
    return fail("command " + std::string(source.command) + " has an argument with no name with a non-optional value");
  }
  // A null args pointer means the call carried a raw byte body, so there are no keys to read.
  if (source.args == nullptr) {
    return fail("command " + std::string(source.command) + " expected a value for key " + std::string(key) +
                " but the IPC call used a bytes payload");
  }
  // Arguments that are not an object, such as an array, report the key as missing.
  if (source.args->is_object()) {
    auto member = source.args->find(key);
    // The returned pointer points into *source.args and is valid only while that value lives.
    if (member != source.args->end()) return &*member;
  }
  return fail("command " + std::string(source.command) + " missing required key " + std::string(key));
}

Result<const ArgsJson*> find_optional_value(const ArgumentSource& source, std::string_view key) {
  if (source.args == nullptr) {
    return fail("command " + std::string(source.command) + " expected a value for key " + std::string(key) +
                " but the IPC call used a bytes payload");
  }
  // Unlike the required lookup, non-object arguments mean "not given" here rather than a failure.
  if (!source.args->is_object()) return static_cast<const ArgsJson*>(nullptr);
  auto member = source.args->find(key);
  // An explicit null counts the same as an absent key.
  if (member == source.args->end() || member->is_null()) return static_cast<const ArgsJson*>(nullptr);
  return &*member;
}

Result<std::string> decode_text_value(const ArgsJson& value, std::string_view expected) {
  if (value.is_string()) return value.get<std::string>();
  return fail(invalid_type(value, expected));
}

Result<bool> decode_bool_value(const ArgsJson& value) {
  if (value.is_boolean()) return value.get<bool>();
  return fail(invalid_type(value, "a boolean"));
}

Result<double> decode_number_value(const ArgsJson& value) {
  // Integers are accepted and converted, so 42 decodes as 42.0; every non-number is refused as
  // expected "f64".
  if (value.is_number()) return value.get<double>();
  return fail(invalid_type(value, "f64"));
}

}  // namespace tavrel::invoke
