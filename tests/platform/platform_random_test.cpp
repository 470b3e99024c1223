/*
 * Checks that new_uuid_v4 yields lower-case hyphenated identifiers with a version digit of 4 and a
 * variant digit of 8, 9, a or b, all 200 draws distinct, and that to_hex writes two lower-case
 * digits per byte, leading zeros included.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/random.hpp"

namespace tavrel::platform {
namespace {

TEST(RandomTest, UuidV4HasTheHyphenatedLowerCaseForm) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_uuid_v4();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(RandomTest, HexEncodesBytes) {
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(to_hex(bytes, sizeof bytes), "000fa5ff");
}

}  // namespace
}  // namespace tavrel::platform
