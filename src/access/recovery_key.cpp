/*
 * Turns 32 random bytes into the displayed recovery key text and hashes that text into the
 * verifier that is stored.
 */
#include "access/recovery_key.hpp"

#include <sodium.h>

#include "platform/random.hpp"
#include "access/password.hpp"

namespace tavrel::access {

namespace {
constexpr std::size_t kDigitsPerGroup = 4;
}  // namespace

std::string format_recovery_key(const std::array<std::uint8_t, kRecoveryKeyRandomBytes>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string key;
  key.reserve(kRecoveryKeyLength);
  key += kRecoveryKeyPrefix;
  std::size_t digits = 0;
  for (const std::uint8_t byte : bytes) {
    // High nibble first, so the byte 0xA7 gives "A7".
    for (const int half : {byte >> 4, byte & 0x0F}) {
      // A hyphen comes before every fourth digit except the first: 64 digits and 15 hyphens, plus
      // the 8-character prefix, make 87 characters.
      if (digits > 0 && digits % kDigitsPerGroup == 0) key.push_back('-');
      key.push_back(kDigits[half]);
      ++digits;
    }
  }
  return key;
}

Result<GeneratedRecoveryKey> generate_recovery_key() {
  std::array<std::uint8_t, kRecoveryKeyRandomBytes> bytes{};
  platform::fill_random(bytes.data(), bytes.size());
  GeneratedRecoveryKey generated;
  generated.key = format_recovery_key(bytes);
  sodium_memzero(bytes.data(), bytes.size());
  auto verifier = hash_password(generated.key);
  if (!verifier) {
    // The key text is wiped before the failure is returned.
    wipe(generated.key);
    return fail(verifier.error());
  }
  generated.verifier = std::move(verifier.value());
  return generated;
}

}  // namespace tavrel::access
