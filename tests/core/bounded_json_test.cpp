// The bounded parse of outside JSON texts: the nesting limit holds wherever the deep value sits,
// strings do not count, and a text far too deep is refused without being built.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bounded_json.hpp"
#include "core/json.hpp"

namespace tavrel {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string fill(std::string shape, const std::string& value) { return shape.replace(shape.find('X'), 1, value); }

TEST(BoundedJsonTest, NestingLimitHoldsInEveryPosition) {
  constexpr std::size_t kLimit = 8;
  constexpr std::size_t kFarTooDeep = 200'000;
  struct Shape {
    const char* name;
    const char* text;     // X: where the nested arrays go
    std::size_t around;   // levels the shape itself adds around X
  };
  const Shape shapes[] = {
      {"alone", "X", 0},
      {"first member", R"({"id":X,"cmd":"get_app_info","args":{}})", 1},
      {"middle member", R"({"id":1,"args":X,"cmd":"get_app_info"})", 1},
      {"last member", R"({"id":1,"cmd":"get_app_info","args":X})", 1},
      {"array element before others", "[X,1,2]", 1},
      {"inside a nested object", R"({"a":{"b":X},"c":1})", 2},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::size_t at_limit = kLimit - shape.around;
    EXPECT_TRUE(parse_bounded<Json>(fill(shape.text, nested(at_limit)), kLimit).has_value());
    EXPECT_FALSE(parse_bounded<Json>(fill(shape.text, nested(at_limit + 1)), kLimit).has_value());
    EXPECT_FALSE(parse_bounded<Json>(fill(shape.text, nested(kFarTooDeep)), kLimit).has_value());
    // Unclosed brackets are as deep as closed ones.
    EXPECT_FALSE(parse_bounded<Json>(fill(shape.text, std::string(kFarTooDeep, '[')), kLimit).has_value());
  }
}

TEST(BoundedJsonTest, StringsDoNotCountAndOtherFaultsAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"scalar at depth 0", "42", 0, true},
      {"empty object at depth 1", "{}", 1, true},
      {"empty object past depth 0", "{}", 0, false},
      {"brackets inside a string", R"({"a":"[[[[{{{{"})", 1, true},
      {"escaped quote keeps the string open", R"({"a":"\"[[[["})", 1, true},
      {"escaped backslash closes the string", R"({"a":"\\","b":[[[]]]})", 2, false},
      {"escaped brackets in a key", R"({"[[[[":{"]]]]":1}})", 2, true},
      {"number beyond a double", R"({"a":1e400})", 4, false},
      {"negative number beyond a double", "[-1e400]", 4, false},
      {"largest double", "[1.7976931348623157e308]", 4, true},
      {"lone surrogate", R"({"a":"\ud800"})", 4, false},
      {"invalid UTF-8", "{\"a\":\"\xff\"}", 4, false},
      {"broken syntax", R"({"a":)", 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_bounded<Json>(c.text, c.limit).has_value(), c.accepted);
  }
}

}  // namespace
}  // namespace tavrel
