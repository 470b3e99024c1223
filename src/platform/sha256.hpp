#pragma once

// SHA-256 of bytes held in memory, as 64 lower-case hexadecimal digits (OpenSSL's EVP digest).

#include <string>
#include <string_view>

namespace tavrel::platform {

// Throws std::bad_alloc only when the digest context cannot be made.
std::string sha256_hex(std::string_view bytes);

}  // namespace tavrel::platform
