/*
 * Tests the password policy, argon2 hashing and verification, and wiping of secrets. Strings made
 * directly with the reference argon2 library check that verify_password reads the variant,
 * version, cost and output length from the stored string. Malformed or out-of-bounds strings must
 * answer false. hash_secret_with_cost gives cheap hashes so these tests run quickly.
 */
#include <argon2.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "access/password.hpp"

namespace tavrel::access {
namespace {

// Five Arabic letters: two bytes each in UTF-8.
const std::string kFiveArabicLetters = "\xD8\xA7\xD8\xA8\xD8\xAA\xD8\xAB\xD8\xAC";

// The policy counts UTF-8 bytes and accepts 10 to 1024 of them, with spaces included. Five
// two-byte letters (10 bytes) pass, while "abcde" (5 bytes) fails. Both too short and too long get
// the same message.
TEST(PasswordPolicy, CountsUtf8Bytes) {
  struct Case {
    const char* name;
    std::string password;
    bool accepted;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"nine bytes", std::string(9, 'a'), false},
      {"ten bytes", std::string(10, 'a'), true},
      {"five two-byte letters", kFiveArabicLetters, true},
      {"five one-byte letters", "abcde", false},
      {"1024 bytes", std::string(1024, 'x'), true},
      {"1025 bytes", std::string(1025, 'x'), false},
      {"spaces count", "  abcdefgh", true},
  };
  for (const auto& c : cases) {
    const Status status = check_password_policy(c.password);
    EXPECT_EQ(status.ok(), c.accepted) << c.name;
    if (!status.ok()) {
      EXPECT_EQ(status.error(), "Password must contain at least 10 characters.") << c.name;
    }
    // hash_password runs the same policy first.
    if (!c.accepted) {
      auto hashed = hash_password(c.password);
      ASSERT_FALSE(hashed.ok()) << c.name;
      EXPECT_EQ(hashed.error(), "Password must contain at least 10 characters.") << c.name;
    }
  }
}

TEST(PasswordHash, DefaultFormAndFreshSalt) {
  auto first = hash_password("correct horse battery");
  auto second = hash_password("correct horse battery");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first->size(), kDefaultHashLength);
  // 22 and 43 unpadded base64 characters encode a 16-byte salt and a 32-byte digest. Together with
  // the fixed prefix, this gives the constant kDefaultHashLength.
  EXPECT_TRUE(std::regex_match(*first, std::regex(R"(^\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43}$)")))
      << *first;
  // Hashing the same password twice gives different strings, because each hash draws a new salt.
  // Both strings still verify.
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(verify_password("correct horse battery", *first));
  EXPECT_TRUE(verify_password("correct horse battery", *second));
  EXPECT_FALSE(verify_password("correct horse batterY", *first));
  EXPECT_FALSE(verify_password("", *first));
}

// Strings made by the reference library with other variants, versions and costs verify with the
// parameters they carry.
TEST(PasswordHash, VerifiesOtherVariantsVersionsAndCosts) {
  const std::string password = "another password";
  const unsigned char salt[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  struct Case {
    const char* name;
    argon2_type type;
    argon2_version version;
    uint32_t t, m, p;
    size_t output = 32;
  };
  const Case cases[] = {
      {"argon2id v19 cheap", Argon2_id, ARGON2_VERSION_13, 1, 64, 1},
      {"argon2id v19 two lanes", Argon2_id, ARGON2_VERSION_13, 2, 128, 2},
      {"argon2i v19", Argon2_i, ARGON2_VERSION_13, 3, 64, 1},
      {"argon2d v19", Argon2_d, ARGON2_VERSION_13, 1, 64, 1},
      {"argon2id v16", Argon2_id, ARGON2_VERSION_10, 1, 64, 1},
      {"argon2i v16", Argon2_i, ARGON2_VERSION_10, 2, 32, 1},
      {"argon2id v19 4-byte output", Argon2_id, ARGON2_VERSION_13, 1, 64, 1, 4},
      {"argon2id v19 12-byte output", Argon2_id, ARGON2_VERSION_13, 1, 64, 1, 12},
      {"argon2id v19 64-byte output", Argon2_id, ARGON2_VERSION_13, 1, 64, 1, 64},
  };
  for (const auto& c : cases) {
    char encoded[256];
    // A null raw-output pointer makes argon2_hash write only the encoded string. ARGON2_VERSION_13
    // appears in that string as v=19 and ARGON2_VERSION_10 as v=16.
    ASSERT_EQ(argon2_hash(c.t, c.m, c.p, password.data(), password.size(), salt, sizeof salt, nullptr, c.output, encoded,
                          sizeof encoded, c.type, c.version),
              ARGON2_OK)
        << c.name;
    EXPECT_TRUE(verify_password(password, encoded)) << c.name << " " << encoded;
    EXPECT_FALSE(verify_password(password + "!", encoded)) << c.name;
  }
  // The cheap cost shows up in the prefix as m=8,t=1, so Argon2Cost takes memory first and time
  // second.
  auto cheap = hash_secret_with_cost(password, Argon2Cost{8, 1});
  ASSERT_TRUE(cheap.ok());
  EXPECT_EQ(cheap->rfind("$argon2id$v=19$m=8,t=1,p=1$", 0), 0u) << *cheap;
  EXPECT_TRUE(verify_password(password, *cheap));
}

// verify_password returns false for any stored string it cannot use, rather than reporting an
// error. This is how sign-in can treat a damaged hash as a wrong password.
TEST(PasswordHash, UnusableStoredStringsAnswerFalse) {
  auto good = hash_secret_with_cost("secret value", Argon2Cost{8, 1});
  ASSERT_TRUE(good.ok());
  const std::string& g = *good;
  const std::string tail = g.substr(g.find("$", 27));  // "$salt$hash"
  const char* cases[] = {
      "",
      "plain text",
      "$argon2id$",
      "$argon2x$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2g",
      "$ARGON2ID$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2g",
  };
  for (const char* stored : cases) EXPECT_FALSE(verify_password("secret value", stored)) << stored;
  // Truncations of a good string.
  EXPECT_FALSE(verify_password("secret value", g.substr(0, g.size() - 1)));
  EXPECT_FALSE(verify_password("secret value", g.substr(0, 40)));
  // Parameters outside the bounds are refused before any work.
  const std::string out_of_bounds[] = {
      "$argon2id$v=19$m=4194304,t=1,p=1" + tail,  // 4 GiB
      "$argon2id$v=19$m=8,t=1000,p=1" + tail,
      "$argon2id$v=19$m=8,t=0,p=1" + tail,
      "$argon2id$v=19$m=8,t=1,p=0" + tail,
      "$argon2id$v=19$m=8,t=1,p=255" + tail,
      "$argon2id$v=18$m=8,t=1,p=1" + tail,
      "$argon2id$v=19$m=8,t=1,p=1,x=2" + tail,
      "$argon2id$v=19$m=+8,t=1,p=1" + tail,
      "$argon2id$v=19$m=99999999999,t=1,p=1" + tail,
      g + "$extra",
      g + std::string(1, '\0'),
  };
  // These include zero or huge costs, too many lanes, an unknown version, an extra parameter, a
  // signed or overflowing number and trailing data. Each must be refused before any hashing
  // starts.
  for (const auto& stored : out_of_bounds) EXPECT_FALSE(verify_password("secret value", stored)) << stored;
}

// wipe overwrites all 40 bytes with zeros and leaves the string empty. The loop reads the old
// buffer through the saved pointer to see the zeros.
TEST(PasswordHash, WipeClearsTheSecret) {
  std::string secret(40, 's');
  const char* data = secret.data();
  wipe(secret);
  EXPECT_TRUE(secret.empty());
  for (int i = 0; i < 40; ++i) EXPECT_EQ(data[i], '\0');
}

}  // namespace
}  // namespace tavrel::access
