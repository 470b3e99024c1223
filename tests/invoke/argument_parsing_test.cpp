// The parse of a call's arguments: the keys written twice in one object, found at any depth and
// reported once per object under that object's path; the nesting limit; and a text refused after
// a repeated key leaves no repeated key behind.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "invoke/decoding.hpp"

namespace tavrel {
namespace {

using Repeated = std::map<std::string, std::vector<std::string>>;

// Wraps `inside` in `depth` brackets on each side, so depth 2 around "x" gives "[[x]]", and depth
// 3 around "" gives "[[[]]]".
std::string nested_arrays(std::size_t depth, const std::string& inside) {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

// Builds the path of the innermost value of nested_arrays: one "/0" step per level, so depth 3
// gives "/0/0/0".
std::string zeros_path(std::size_t depth) {
  std::string path;
  for (std::size_t i = 0; i < depth; ++i) path += "/0";
  return path;
}

// Each case fixes whether the text is accepted and the exact map from object path to its repeated
// keys. The same text is then parsed without tracking, and it must get the same verdict and an
// equal value.
TEST(ArgumentParsingTest, RepeatedKeysByObjectPath) {
  // In the limit cases, the outer object and the inner object each take one level, and there are
  // kLimit - 2 arrays between them. That is kLimit levels in all, which is accepted; one more
  // array makes kLimit + 1, which is refused.
  constexpr std::size_t kLimit = invoke::kMaxArgumentDepth;
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
    Repeated repeated;
  };
  const std::vector<Case> cases = {
      {"none", R"({"a":1,"b":{"a":2},"c":[{"a":3},{"a":4}]})", true, {}},
      {"top level", R"({"a":1,"a":2})", true, {{"", {"a"}}}},
      {"three copies, listed once", R"({"a":1,"a":2,"a":3})", true, {{"", {"a"}}}},
      {"in the order of their second copy", R"({"b":1,"a":1,"a":2,"b":2})", true, {{"", {"a", "b"}}}},
      {"empty key", R"({"":1,"":2})", true, {{"", {""}}}},
      {"in a record", R"({"input":{"name":"x","name":"y"}})", true, {{"/input", {"name"}}}},
      {"in one element of a list", R"({"rows":[{"k":1},{"k":1,"k":2},{"k":3}]})", true, {{"/rows/1", {"k"}}}},
      {"deep", R"({"a":[[{"b":{"c":1,"c":2}}]]})", true, {{"/a/0/0/b", {"c"}}}},
      {"after a nested value of the same object", R"({"k":{"x":[1,{"y":2}]},"z":0,"k":3})", true, {{"", {"k"}}}},
      {"at several levels", R"({"a":{"b":1,"b":2},"a":{"c":1,"c":2}})", true,
       {{"", {"a"}}, {"/a", {"b", "c"}}}},
      {"escaped path steps", R"({"x/y":{"~":1,"~":2}})", true, {{"/x~1y", {"~"}}}},
      {"inside an array at the top", R"([{"a":1},{"a":1,"a":2}])", true, {{"/1", {"a"}}}},
      {"at the nesting limit", "{\"a\":" + nested_arrays(kLimit - 2, R"({"k":1,"k":2})") + "}", true,
       {{"/a" + zeros_path(kLimit - 2), {"k"}}}},
      {"past the nesting limit", "{\"a\":" + nested_arrays(kLimit - 1, R"({"k":1,"k":2})") + "}", false, {}},
      {"syntax fault after a repeated key", R"({"a":1,"a":2,})", false, {}},
      {"number out of range after a repeated key", R"({"a":1,"a":2,"n":1e400})", false, {}},
      {"invalid UTF-8 after a repeated key", "{\"a\":1,\"a\":2,\"s\":\"\xff\"}", false, {}},
      {"repeated key after a syntax fault", R"({"a":1,,"a":2})", false, {}},
      {"text after the value", R"({"a":1,"a":2} {})", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tracker per case, so every refused case must leave by_object empty even when a
    // repeated key was already read.
    invoke::DuplicateKeys duplicates;
    const auto parsed = invoke::parse_arguments(c.text, &duplicates);
    EXPECT_EQ(parsed.has_value(), c.accepted);
    EXPECT_EQ(duplicates.by_object, c.repeated);
    // Without tracking, the same answer and the same value.
    const auto plain = invoke::parse_arguments(c.text);
    EXPECT_EQ(plain.has_value(), c.accepted);
    // Values are compared only when both parses succeeded; refused texts have no value to compare.
    if (parsed && plain) {
      EXPECT_EQ(*parsed, *plain);
    }
  }
}

// Both "a" and the nested "c" keep their last copy. The earlier copies, including the number 1 for
// "a", vanish from the dumped value.
TEST(ArgumentParsingTest, ValueKeepsTheLastCopyOfARepeatedKey) {
  invoke::DuplicateKeys duplicates;
  const auto parsed = invoke::parse_arguments(R"({"a":1,"b":[{"c":"first","c":"last"}],"a":{"d":null}})", &duplicates);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->dump(), R"({"a":{"d":null},"b":[{"c":"last"}]})");
}

// Arrays and objects each count one level. kLimit levels are accepted and kLimit + 1 are refused,
// for either kind.
TEST(ArgumentParsingTest, NestingLimitHoldsForArraysAndObjects) {
  constexpr std::size_t kLimit = invoke::kMaxArgumentDepth;
  // Depth 2 gives {"k":{"k":1}}: depth openings, a 1, then depth closing braces.
  auto objects = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"k\":";
    text += "1";
    return text + std::string(depth, '}');
  };
  EXPECT_TRUE(invoke::parse_arguments(nested_arrays(kLimit, "")).has_value());
  EXPECT_FALSE(invoke::parse_arguments(nested_arrays(kLimit + 1, "")).has_value());
  EXPECT_TRUE(invoke::parse_arguments(objects(kLimit)).has_value());
  EXPECT_FALSE(invoke::parse_arguments(objects(kLimit + 1)).has_value());
  invoke::DuplicateKeys duplicates;
  // A nesting far past the limit is still refused outright, and it leaves the tracker with nothing
  // recorded.
  EXPECT_FALSE(invoke::parse_arguments(nested_arrays(200'000, ""), &duplicates).has_value());
  EXPECT_TRUE(duplicates.by_object.empty());
}

}  // namespace
}  // namespace tavrel
