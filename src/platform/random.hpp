#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrel::platform {

// Cryptographically secure random bytes from libsodium. There is no fallback
// source: if libsodium cannot initialise, this throws.
void fill_random(std::uint8_t* out, std::size_t length);
std::vector<std::uint8_t> random_bytes(std::size_t length);

// A random UUID of version 4, lower case and hyphenated (36 characters).
std::string new_uuid_v4();

// Lower-case hexadecimal text of the given bytes.
std::string to_hex(const std::uint8_t* data, std::size_t length);

}  // namespace tavrel::platform
