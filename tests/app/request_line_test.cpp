// How the headless driver reads a request line, and the id it answers a refused line with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/request_line.hpp"

namespace tavrel::app {
namespace {

// Builds `depth` opening brackets followed by as many closing ones; for example, nested(2) gives
// "[[]]", an array two levels deep.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A refused line still answers with its id whenever the id itself could be read. A refused line
// whose id is too deep, unreadable or absent answers with null.
TEST(RequestLineTest, RefusedLinesKeepTheIdWhenItCanBeRead) {
  // Used for nesting placed in the id, before the id, or in arguments that are not the last
  // member.
  constexpr std::size_t kDeep = 120'000;
  struct Case {
    const char* name;
    std::string line;
    // Whether read_request_line should hand back the parsed object.
    bool is_request;
    // The id the line is answered with. It is null when none can be read, even for an accepted
    // line.
    Json id;
  };
  const std::vector<Case> cases = {
      {"a request", R"({"id":1,"cmd":"get_app_info","args":{}})", true, 1},
      {"arguments at their deepest", R"({"id":2,"cmd":"x","args":)" + nested(kMaxRequestLineDepth - 1) + "}", true,
       2},
      {"arguments one level deeper", R"({"id":3,"cmd":"x","args":)" + nested(kMaxRequestLineDepth) + "}", false, 3},
      {"deep id", R"({"id":)" + nested(kDeep) + R"(,"cmd":"get_app_info","args":{}})", false, nullptr},
      {"deep member before the id", R"({"x":)" + nested(kDeep) + R"(,"id":4,"cmd":"get_app_info"})", false, 4},
      {"deep arguments not last", R"({"id":5,"args":)" + nested(kDeep) + R"(,"cmd":"get_app_info"})", false, 5},
      {"lone surrogate", R"({"id":"six","cmd":"x","args":{"a":"\ud800"}})", false, "six"},
      {"number out of range before the id", R"({"args":{"n":1e400},"id":7,"cmd":"x"})", false, 7},
      {"invalid UTF-8", "{\"id\":8,\"cmd\":\"x\",\"args\":\"\xc3\x28\"}", false, 8},
      {"id written twice: the last", R"({"id":1,"id":9,"cmd":"x","args":[})", false, 9},
      {"structured id", R"({"id":{"n":[10]},"cmd":"x","args":nope})", false, Json::parse(R"({"n":[10]})")},
      {"unreadable id", R"({"id":"\ud800","cmd":"x"})", false, nullptr},
      {"not an object", R"([{"id":11}])", false, nullptr},
      {"not JSON", "this is not json", false, nullptr},
      {"cut short", R"({"id":12,"cmd":"x","args":{"a":)", false, 12},
      {"no id", R"({"cmd":"get_app_info"})", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_request_line(c.line);
    EXPECT_EQ(read.object.has_value(), c.is_request);
    // On failure, prints the id that was actually read.
    EXPECT_EQ(read.id, c.id) << read.id.dump();
  }
}

}  // namespace
}  // namespace tavrel::app
