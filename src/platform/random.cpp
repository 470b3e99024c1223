/*
 * Supplies random bytes from libsodium, initialising it once per process, and builds hexadecimal
 * text and version-4 UUIDs on top of them.
 */
#include "platform/random.hpp"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace tavrel::platform {

namespace {

void ensure_sodium() {
  // A static initialiser runs sodium_init once; a failure is remembered, so every later call
  // throws as well.
  static const bool ready = [] { return sodium_init() >= 0; }();
  if (!ready) {
    throw std::runtime_error("The random number service is unavailable.");
  }
}

}  // namespace

void fill_random(std::uint8_t* out, std::size_t length) {
  ensure_sodium();
  randombytes_buf(out, length);
}

std::vector<std::uint8_t> random_bytes(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  fill_random(bytes.data(), bytes.size());
  return bytes;
}

std::string to_hex(const std::uint8_t* data, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    // Each byte becomes two digits, high nibble first: 0xA7 gives "a7".
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0F]);
  }
  return out;
}

std::string new_uuid_v4() {
  std::array<std::uint8_t, 16> b{};
  fill_random(b.data(), b.size());
  // Version nibble 4 and variant bits 10: the 13th digit is always 4, and the 17th is one of 8, 9,
  // a or b.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  const std::string hex = to_hex(b.data(), b.size());
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

}  // namespace tavrel::platform
