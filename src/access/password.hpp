#pragma once

// Password policy and Argon2id hashing of every secret kept for comparison (passwords, recovery
// keys, session tokens), as PHC strings.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrel::access {

inline constexpr std::size_t kPasswordMinBytes = 10;
inline constexpr std::size_t kPasswordMaxBytes = 1024;
inline constexpr const char* kPasswordPolicyMessage = "Password must contain at least 10 characters.";
inline constexpr const char* kUnableToSecurePassword = "Unable to secure password.";

// Argon2id cost of every hash this program makes: 19 MiB, 2 passes, 1 lane, 16-byte salt, 32-byte output.
struct Argon2Cost {
  std::uint32_t memory_kib = 19456;
  std::uint32_t passes = 2;
};
inline constexpr Argon2Cost kDefaultArgon2Cost{};
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kHashBytes = 32;
// Length of a PHC string made with the default cost: "$argon2id$v=19$m=19456,t=2,p=1$" + 22 + "$" + 43.
inline constexpr std::size_t kDefaultHashLength = 97;

// Bounds on the parameters read back from a stored hash before any work is done with them, so a
// damaged or planted string cannot make a verification take gigabytes or minutes.
inline constexpr std::uint32_t kMaxVerifyMemoryKib = 262144;  // 256 MiB
inline constexpr std::uint32_t kMaxVerifyPasses = 16;
inline constexpr std::uint32_t kMaxVerifyLanes = 16;
inline constexpr std::size_t kMinStoredSaltBytes = 8;
inline constexpr std::size_t kMaxStoredSaltBytes = 64;
inline constexpr std::size_t kMinStoredHashBytes = 4;
inline constexpr std::size_t kMaxStoredHashBytes = 64;

// Accepts 10 to 1024 bytes of UTF-8; else "Password must contain at least 10 characters.".
Status check_password_policy(std::string_view password);

// The policy, then an Argon2id PHC string with a fresh salt. Errors: the policy's text or
// "Unable to secure password.".
Result<std::string> hash_password(std::string_view password);

// Argon2id PHC string of any secret, without the length policy (session tokens).
// Error: "Unable to secure password.".
Result<std::string> hash_secret(std::string_view secret);

// The same with another cost (fixtures use a cheap one; verification reads the cost from the string).
Result<std::string> hash_secret_with_cost(std::string_view secret, Argon2Cost cost);

// True only when `stored` is a PHC string of argon2id, argon2i or argon2d (version 16 or 19) with
// parameters inside the bounds above, and recomputing it over `password` gives the stored output.
// Never an error: anything unusable answers false.
bool verify_password(std::string_view password, std::string_view stored);

// Overwrites the bytes of a secret held in a string, then empties it.
void wipe(std::string& secret);

// Holds a secret and wipes it when it goes out of scope.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& secret) : secret_(secret) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { wipe(secret_); }

 private:
  std::string& secret_;
};

}  // namespace tavrel::access
