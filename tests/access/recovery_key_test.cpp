/*
 * Checks recovery-key text and generation. Key bytes become uppercase hex in sixteen groups of
 * four after a fixed prefix, and a generated key's argon2id verifier refuses the lowercase
 * spelling.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "access/password.hpp"
#include "access/recovery_key.hpp"

namespace tavrel::access {
namespace {

TEST(RecoveryKey, FormatsBytesInGroupsOfFour) {
  std::array<std::uint8_t, kRecoveryKeyRandomBytes> bytes{};
  // Byte i is i*8+1, so bytes 0 and 1 (0x01 and 0x09) form the group 0109, and byte 31 (0xF9) ends
  // the key.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 8 + 1);
  EXPECT_EQ(format_recovery_key(bytes),
            "TVL-REC-0109-1119-2129-3139-4149-5159-6169-7179-8189-9199-A1A9-B1B9-C1C9-D1D9-E1E9-F1F9");
  bytes.fill(0);
  EXPECT_EQ(format_recovery_key(bytes).size(), kRecoveryKeyLength);
}

TEST(RecoveryKey, GeneratesAKeyAndItsVerifier) {
  auto generated = generate_recovery_key();
  ASSERT_TRUE(generated.ok());
  EXPECT_TRUE(std::regex_match(generated->key, std::regex("^TVL-REC-[0-9A-F]{4}(-[0-9A-F]{4}){15}$")))
      << generated->key.size();
  EXPECT_EQ(generated->verifier.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u);
  EXPECT_TRUE(verify_password(generated->key, generated->verifier));
  std::string lower = generated->key;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_FALSE(verify_password(lower, generated->verifier));
}

}  // namespace
}  // namespace tavrel::access
