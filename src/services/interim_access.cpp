/*
 * Hashes and verifies passwords. hash_password uses libsodium to produce an Argon2id string with
 * fixed costs, and verify_password picks the Argon2 variant from the stored string's prefix and
 * checks it with the reference argon2 library.
 */
#include "services/interim_access.hpp"

#include <argon2.h>
#include <sodium.h>

#include <array>

namespace tavrel::interim {

namespace {

constexpr std::size_t kMinPasswordBytes = 10;
constexpr std::size_t kMaxPasswordBytes = 1024;
constexpr unsigned long long kHashOpsLimit = 2;
// The memory cost is 19456 KiB, given in bytes.
constexpr std::size_t kHashMemLimitBytes = 19456U * 1024U;

}  // namespace

Result<std::string> hash_password(std::string_view password) {
  // The length limits count bytes, not characters.
  if (password.size() < kMinPasswordBytes || password.size() > kMaxPasswordBytes) {
    return fail(std::string("Password must contain at least 10 characters."));
  }
  // sodium_init may be called on every hash; a negative result stops the hash.
  if (sodium_init() < 0) return fail(std::string("Unable to secure password."));
  std::array<char, crypto_pwhash_STRBYTES> out{};
  // On success, the out buffer holds a NUL-terminated string, which the next line copies up to
  // that NUL.
  if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), kHashOpsLimit, kHashMemLimitBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return fail(std::string("Unable to secure password."));
  }
  return std::string(out.data());
}

bool verify_password(std::string_view password, std::string_view phc) {
  argon2_type type;
  // "$argon2id$" is tested first, because "$argon2i$" is not a prefix of it.
  if (phc.starts_with("$argon2id$")) {
    type = Argon2_id;
  } else if (phc.starts_with("$argon2i$")) {
    type = Argon2_i;
  } else if (phc.starts_with("$argon2d$")) {
    type = Argon2_d;
  } else {
    // A string with an unknown prefix simply fails to verify; no error is reported.
    return false;
  }
  const std::string encoded(phc);
  // The view is copied into a std::string to get the NUL-terminated text argon2_verify expects.
  return argon2_verify(encoded.c_str(), password.data(), password.size(), type) == ARGON2_OK;
}

}  // namespace tavrel::interim
