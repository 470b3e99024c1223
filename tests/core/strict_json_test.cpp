// The strict reading of records kept on disk: what it refuses before any field is looked at, and
// how numbers and containers come out for the fields to check.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/strict_json.hpp"

namespace tavrel {
namespace {

using Kind = StrictJsonNode::Kind;

// Every case uses a depth limit of 3. {"a":[{"b":1}]} nests object, array and object, which is
// three levels and is accepted; adding [] inside makes four levels and is refused.
TEST(StrictJsonTest, RefusesWhatNoRecordMayHold) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"plain object", R"( {"a":"x","b":[1,2]} )", true},
      {"key given twice", R"({"a":"x","a":"y"})", false},
      {"key twice in a nested object", R"({"a":{"k":1,"k":2}})", false},
      {"same key in two objects", R"({"a":{"k":1},"b":{"k":2}})", true},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"raw NUL after the value", std::string("{}\0", 3), false},
      {"escaped NUL inside a text", R"({"a":"\u0000"})", true},
      {"trailing text", R"({} x)", false},
      {"two values", R"({}{})", false},
      {"invalid UTF-8", "{\"a\":\"\xC3\x28\"}", false},
      {"at the depth limit", R"({"a":[{"b":1}]})", true},
      {"past the depth limit", R"({"a":[{"b":[]}]})", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_strict_json(c.text, 3).has_value(), c.accepted) << c.name;
  }
}

TEST(StrictJsonTest, KeepsKindsAndOrderForTheFieldsToCheck) {
  // 18446744073709551615 is 2^64−1, too large for a signed 64-bit integer, so it comes out as
  // Unsigned. A fraction like 1.5 and a literal like true both fall into Other.
  const auto root = parse_strict_json(R"({"z":-3,"y":18446744073709551615,"x":1.5,"w":true,"v":[null,"t"]})", 4);
  ASSERT_TRUE(root.has_value());
  ASSERT_EQ(root->kind, Kind::Object);
  // keys keep document order, not sorted order.
  EXPECT_EQ(root->keys, (std::vector<std::string>{"z", "y", "x", "w", "v"}));
  EXPECT_EQ(root->find("z")->kind, Kind::Integer);
  EXPECT_EQ(root->find("z")->integer, -3);
  EXPECT_EQ(root->find("y")->kind, Kind::Unsigned);
  EXPECT_EQ(root->find("y")->unsigned_integer, 18446744073709551615ULL);
  EXPECT_EQ(root->find("x")->kind, Kind::Other);
  EXPECT_EQ(root->find("w")->kind, Kind::Other);
  const StrictJsonNode* items = root->find("v");
  ASSERT_EQ(items->kind, Kind::Array);
  ASSERT_EQ(items->values.size(), 2u);
  EXPECT_TRUE(items->keys.empty());
  EXPECT_EQ(items->values[1].text, "t");
  // find on an array returns nullptr rather than searching its values.
  EXPECT_EQ(items->find("t"), nullptr);  // an array has no members

  // The expected keys are given in sorted order and still match, so the order of keys does not
  // matter; one key left out makes the check fail.
  EXPECT_TRUE(has_exactly_keys(*root, std::array<std::string_view, 5>{"v", "w", "x", "y", "z"}));
  EXPECT_FALSE(has_exactly_keys(*root, std::array<std::string_view, 4>{"v", "w", "x", "y"}));
  std::string text;
  // read_text_member returns false both for a member that is not text and for one that is missing.
  EXPECT_FALSE(read_text_member(*root, "z", text));
  EXPECT_FALSE(read_text_member(*root, "missing", text));
}

}  // namespace
}  // namespace tavrel
