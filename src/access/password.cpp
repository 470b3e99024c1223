/*
 * Hashes secrets into Argon2id PHC strings with libsodium, and verifies stored PHC strings with
 * libsodium or the reference argon2 library. Verification first parses the stored string. It
 * rejects the string unless the type, version, costs, salt length and output length fall inside
 * the header's bounds, so no hashing runs with unchecked costs. libsodium is initialised lazily,
 * once, before hashing or verifying. The byte-length policy is applied only by hash_password;
 * hash_secret skips it.
 */
#include "access/password.hpp"

#include <argon2.h>
#include <sodium.h>

#include <array>
#include <charconv>
#include <optional>

namespace tavrel::access {

namespace {

bool sodium_ready() {
  // As a function-local static, sodium_init runs once even across threads. A failed init stays
  // failed for the rest of the process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The parts of a PHC string that decide how it is checked.
struct StoredHash {
  argon2_type type = Argon2_id;
  std::uint32_t version = ARGON2_VERSION_10;
  std::uint32_t memory_kib = 0;
  std::uint32_t passes = 0;
  std::uint32_t lanes = 0;
  std::size_t output_bytes = 0;
};

// Reads the text up to the next '$' (or the end) and moves past it.
std::string_view next_field(std::string_view& rest) {
  const std::size_t dollar = rest.find('$');
  std::string_view field = rest.substr(0, dollar);
  // Without a '$' the whole remainder is the field and rest becomes empty, so later fields read as
  // empty and fail their own checks. Example: from "a$b" this returns "a" and leaves "b".
  rest = dollar == std::string_view::npos ? std::string_view{} : rest.substr(dollar + 1);
  return field;
}

// "name=<decimal>" with 1 to 10 digits and no sign.
std::optional<std::uint32_t> parse_number(std::string_view text, std::string_view name) {
  // At least one character must follow '=', so "m=" is rejected, as is a different name such as
  // "t=2" when "m" is asked for.
  if (text.size() <= name.size() + 1 || text.substr(0, name.size()) != name || text[name.size()] != '=') {
    return std::nullopt;
  }
  const std::string_view digits = text.substr(name.size() + 1);
  // Ten digits is the most a uint32 can need. from_chars still rejects values above 4294967295 as
  // out of range.
  if (digits.size() > 10) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A trailing non-digit, as in "19x", leaves end short and is rejected. For an unsigned target,
  // from_chars accepts no sign.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Decoded length of a base64 field (standard alphabet, no padding), or nothing when it is not one.
std::optional<std::size_t> decoded_length(std::string_view field, std::size_t max_bytes) {
  // Decoding is capped at max_bytes into a 128-byte scratch buffer. A field that decodes longer
  // fails instead of being measured, and only the length is kept.
  std::array<unsigned char, 128> buffer{};
  if (max_bytes > buffer.size() || field.empty()) return std::nullopt;
  std::size_t length = 0;
  if (sodium_base642bin(buffer.data(), max_bytes, field.data(), field.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0) {
    return std::nullopt;
  }
  return length;
}

// Parses "$<type>$[v=<n>$]m=<n>,t=<n>,p=<n>$<salt>$<hash>" and checks every parameter against
// the bounds before anything is computed.
std::optional<StoredHash> parse_stored_hash(std::string_view stored) {
  if (stored.empty() || stored.front() != '$') return std::nullopt;
  std::string_view rest = stored.substr(1);
  StoredHash parsed;
  const std::string_view type = next_field(rest);
  if (type == "argon2id") {
    parsed.type = Argon2_id;
  } else if (type == "argon2i") {
    parsed.type = Argon2_i;
  } else if (type == "argon2d") {
    parsed.type = Argon2_d;
  } else {
    return std::nullopt;
  }
  std::string_view field = next_field(rest);
  // The version field is optional. When it is absent, the default 16 stays and the field just read
  // is taken as the cost field.
  if (field.substr(0, 2) == "v=") {
    const auto version = parse_number(field, "v");
    if (!version || (*version != ARGON2_VERSION_10 && *version != ARGON2_VERSION_13)) return std::nullopt;
    parsed.version = *version;
    field = next_field(rest);
  }
  // m=<n>,t=<n>,p=<n>
  const std::size_t first_comma = field.find(',');
  // Both commas must exist; a missing first comma carries npos through and fails the next check.
  const std::size_t second_comma = first_comma == std::string_view::npos ? first_comma : field.find(',', first_comma + 1);
  if (second_comma == std::string_view::npos) return std::nullopt;
  const auto memory = parse_number(field.substr(0, first_comma), "m");
  const auto passes = parse_number(field.substr(first_comma + 1, second_comma - first_comma - 1), "t");
  const auto lanes = parse_number(field.substr(second_comma + 1), "p");
  if (!memory || !passes || !lanes) return std::nullopt;
  // Memory must be at least 8 KiB per lane, the Argon2 minimum. Example: p=4 needs m of at least
  // 32.
  if (*lanes < 1 || *lanes > kMaxVerifyLanes || *passes < 1 || *passes > kMaxVerifyPasses ||
      *memory < 8u * *lanes || *memory > kMaxVerifyMemoryKib) {
    return std::nullopt;
  }
  parsed.memory_kib = *memory;
  parsed.passes = *passes;
  parsed.lanes = *lanes;
  const std::string_view salt = next_field(rest);
  const std::string_view output = rest;
  // Anything after the hash field, such as a further "$", makes the string invalid.
  if (output.find('$') != std::string_view::npos) return std::nullopt;
  const auto salt_length = decoded_length(salt, kMaxStoredSaltBytes);
  const auto output_length = decoded_length(output, kMaxStoredHashBytes);
  if (!salt_length || *salt_length < kMinStoredSaltBytes || !output_length || *output_length < kMinStoredHashBytes) {
    return std::nullopt;
  }
  parsed.output_bytes = *output_length;
  return parsed;
}

}  // namespace

Status check_password_policy(std::string_view password) {
  if (password.size() < kPasswordMinBytes || password.size() > kPasswordMaxBytes) {
    return fail(std::string(kPasswordPolicyMessage));
  }
  return {};
}

Result<std::string> hash_secret_with_cost(std::string_view secret, Argon2Cost cost) {
  if (!sodium_ready()) return fail(std::string(kUnableToSecurePassword));
  std::array<char, crypto_pwhash_STRBYTES> out{};
  // libsodium takes memory in bytes. The cast widens before multiplying, so the default 19456 KiB
  // becomes 19922944 bytes with no 32-bit overflow.
  if (crypto_pwhash_str_alg(out.data(), secret.data(), secret.size(), cost.passes,
                            static_cast<std::size_t>(cost.memory_kib) * 1024u, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return fail(std::string(kUnableToSecurePassword));
  }
  // libsodium NUL-terminates the output, so the string stops at the end of the PHC text.
  return std::string(out.data());
}

Result<std::string> hash_secret(std::string_view secret) { return hash_secret_with_cost(secret, kDefaultArgon2Cost); }

Result<std::string> hash_password(std::string_view password) {
  if (auto policy = check_password_policy(password); !policy) return fail(policy.error());
  return hash_secret(password);
}

bool verify_password(std::string_view password, std::string_view stored) {
  const auto parsed = parse_stored_hash(stored);
  if (!parsed || !sodium_ready()) return false;
  const std::string encoded(stored);  // the libraries read a NUL-terminated string
  // libsodium's verifier reads only argon2id version 19 with at least its minimum output length.
  // Every other accepted form goes to the reference library, which reads the same PHC format.
  if (parsed->type == Argon2_id && parsed->version == ARGON2_VERSION_13 &&
      parsed->output_bytes >= crypto_pwhash_BYTES_MIN) {
    return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
  }
  // argon2i, argon2d, version 16 and outputs shorter than 16 bytes, which libsodium does not read.
  return argon2_verify(encoded.c_str(), password.data(), password.size(), parsed->type) == ARGON2_OK;
}

void wipe(std::string& secret) {
  // sodium_memzero is a write the compiler may not remove; clear() alone would leave the bytes in
  // the buffer.
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace tavrel::access
