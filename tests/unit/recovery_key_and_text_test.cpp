/*
 * Checks recovery-key formatting and generation, plus two UTF-8 text helpers. The format test
 * fixes the byte-to-text layout. The generation test checks the key's shape and its verifier's
 * Argon2id parameter prefix, and shows that verification is case-sensitive. The Unicode tests fix
 * which code points trimming removes and how counting treats invalid bytes.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "security/password.hpp"
#include "security/recovery_key.hpp"
#include "security/unicode_text.hpp"

namespace tavrel::security {
namespace {

TEST(RecoveryKey, FormatsBytesInGroupsOfFour) {
  std::array<std::uint8_t, kRecoveryKeyRandomBytes> bytes{};
  // Byte i is i*8+1, so the bytes run 0x01, 0x09, 0x11, 0x19, giving the groups 0109 and 1119. The
  // last byte, 249, ends the key in F9.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 8 + 1);
  EXPECT_EQ(format_recovery_key(bytes),
            "TVL-REC-0109-1119-2129-3139-4149-5159-6169-7179-8189-9199-A1A9-B1B9-C1C9-D1D9-E1E9-F1F9");
  bytes.fill(0);
  // The length does not depend on the byte values.
  EXPECT_EQ(format_recovery_key(bytes).size(), kRecoveryKeyLength);
}

TEST(RecoveryKey, GeneratesAKeyAndItsVerifier) {
  auto generated = generate_recovery_key();
  ASSERT_TRUE(generated.ok());
  // The pattern is the prefix plus sixteen groups of four uppercase hex digits. On failure, the
  // key's length is printed.
  EXPECT_TRUE(std::regex_match(generated->key, std::regex("^TVL-REC-[0-9A-F]{4}(-[0-9A-F]{4}){15}$")))
      << generated->key.size();
  EXPECT_EQ(generated->verifier.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u);
  EXPECT_TRUE(verify_password(generated->key, generated->verifier));
  std::string lower = generated->key;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The fixed TVL-REC prefix guarantees the lowercased text differs from the key, so this fails
  // only if verification compares the text exactly.
  EXPECT_FALSE(verify_password(lower, generated->verifier));
}

TEST(UnicodeText, TrimsWhiteSpaceOnly) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"ascii", " \t\n\v\f\radmin \r\n", "admin"},
      {"no-break and ideographic spaces", "\xC2\xA0" "admin" "\xE3\x80\x80", "admin"},
      {"next line, ogham, line separator", "\xC2\x85\xE1\x9A\x80" "a b" "\xE2\x80\xA8", "a b"},
      {"zero width space is not white space", "\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},
      {"byte order mark is not white space", "\xEF\xBB\xBF" "x", "\xEF\xBB\xBF" "x"},
      {"information separators are not white space", "\x1C" "x" "\x1F", "\x1C" "x" "\x1F"},
      {"only spaces", "   \xE2\x80\x80 ", ""},
      {"inner spaces kept", "a  b", "a  b"},
  };
  // Each failure prints its case name.
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.input), c.expected) << c.name;
}

TEST(UnicodeText, CountsCodePoints) {
  EXPECT_EQ(count_code_points(""), 0u);
  EXPECT_EQ(count_code_points("abc"), 3u);
  EXPECT_EQ(count_code_points("\xD8\xB9\xD9\x84\xD9\x8A"), 3u);             // three Arabic letters
  EXPECT_EQ(count_code_points("\xF0\x9F\x98\x80"), 1u);                     // one emoji, four bytes
  // Each invalid byte counts as one code point.
  EXPECT_EQ(count_code_points("\xFF\xFE"), 2u);                             // invalid bytes count
}

}  // namespace
}  // namespace tavrel::security
