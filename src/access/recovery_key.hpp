#pragma once

// The owner recovery key: "TVL-REC-" then 32 random bytes as 64 upper-case hexadecimal digits in
// 16 groups of 4 joined by "-" (87 ASCII characters). Only its verifier (an Argon2id PHC string of
// the whole text) is ever stored; the text itself is shown once and never logged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.hpp"

namespace tavrel::access {

inline constexpr const char* kRecoveryKeyPrefix = "TVL-REC-";
inline constexpr std::size_t kRecoveryKeyRandomBytes = 32;
inline constexpr std::size_t kRecoveryKeyLength = 87;

struct GeneratedRecoveryKey {
  std::string key;       // the text to show once
  std::string verifier;  // what is stored
};

// The text form of 32 key bytes.
std::string format_recovery_key(const std::array<std::uint8_t, kRecoveryKeyRandomBytes>& bytes);

// A new key from the system's random service and its verifier. Error: the hashing text
// ("Unable to secure password."). The random bytes are wiped after use.
Result<GeneratedRecoveryKey> generate_recovery_key();

}  // namespace tavrel::access
