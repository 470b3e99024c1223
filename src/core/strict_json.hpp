#pragma once

// Strict reading of small JSON records kept on disk (recovery artifacts, backup manifests): one
// value with optional whitespace around it, strings valid UTF-8, no key given twice in an object,
// no byte-order mark, no raw NUL, nesting no deeper than the record allows. The result keeps only
// what such records are made of: objects (members in arrival order), arrays, texts and integers;
// every other value is kept as `Other` so that a field can refuse it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::core {

struct StrictJsonNode {
  enum class Kind { Object, Array, String, Integer, Unsigned, Other };
  Kind kind = Kind::Other;
  std::string text;
  std::int64_t integer = 0;            // a number written with a minus sign
  std::uint64_t unsigned_integer = 0;  // a number without one
  std::vector<std::string> keys;       // object members in arrival order (empty for arrays)
  std::vector<StrictJsonNode> values;  // object member values or array items

  // The member named `key` of an object, or null (also for anything that is not an object).
  const StrictJsonNode* find(std::string_view key) const;
};

// The value of `text`, or nothing when it breaks any of the rules above.
std::optional<StrictJsonNode> parse_strict_json(std::string_view text, std::size_t max_depth);

// An object whose keys are exactly `keys` (any order).
template <std::size_t N>
bool has_exactly_keys(const StrictJsonNode& node, const std::array<std::string_view, N>& keys) {
  if (node.kind != StrictJsonNode::Kind::Object || node.keys.size() != N) return false;
  return std::all_of(keys.begin(), keys.end(), [&](std::string_view key) { return node.find(key) != nullptr; });
}

// Copies the text member `key` of `object` into `out`; false when it is missing or not a text.
bool read_text_member(const StrictJsonNode& object, std::string_view key, std::string& out);

}  // namespace tavrel::core

// Named without a qualifier in every subsystem.
namespace tavrel {
using core::has_exactly_keys;
using core::parse_strict_json;
using core::read_text_member;
using core::StrictJsonNode;
}  // namespace tavrel
