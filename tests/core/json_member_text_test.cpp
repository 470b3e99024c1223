/*
 * Checks that member_text finds the top-level member "args" of a JSON object and returns its value
 * exactly as written, with spacing and number form kept. It skips over nested objects and over
 * strings whose contents look like structure. The table also shows that a key written with an
 * escape matches by its decoded name, that the last of two like-named members wins, that a leading
 * byte-order mark is passed over, and that absence gives nullopt.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json_member_text.hpp"

namespace tavrel::core {
namespace {

TEST(JsonMemberText, TheValueAsWritten) {
  struct Case {
    const char* name;
    std::string object;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"object value", R"({"id":1,"cmd":"x","args":{"a":1,"a":2}})", R"({"a":1,"a":2})"},
      {"spaces around", " {\t\"args\" :  [1, {\"b\":\"}]\"}] , \"id\":2 }\r", R"([1, {"b":"}]"}])"},
      {"number form kept", R"({"args":1.50e+2,"id":3})", "1.50e+2"},
      {"literal last", R"({"id":3,"args":true})", "true"},
      {"string with escaped quote and brace", R"({"args":"a\"}b","id":1})", R"("a\"}b")"},
      {"nested member of that name is not the top one", R"({"id":{"args":1},"cmd":"x"})", std::nullopt},
      {"key written with an escape", R"({"ar\u0067s":{"k":null}})", R"({"k":null})"},
      {"the last of two", R"({"args":{"first":1},"args":{"last":2}})", R"({"last":2})"},
      {"byte-order mark first", "\xEF\xBB\xBF{\"args\":{}}", "{}"},
      {"empty object", "{}", std::nullopt},
      {"absent", R"({"id":1,"cmd":"x"})", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = member_text(c.object, "args");
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(std::string(*found), *c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace tavrel::core
