/*
 * Wraps an OpenSSL digest context that is created and set to SHA-256 on construction, fed with
 * update and ended with finish_hex; the one-shot helper and the text check build on it.
 */
#include "platform/sha256.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <new>

#include "platform/random.hpp"

namespace tavrel::platform {

namespace {
constexpr std::size_t kSha256Bytes = 32;
constexpr std::size_t kSha256HexDigits = 64;
}  // namespace

void Sha256::Deleter::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  // Empty input is skipped, as it changes nothing in the digest.
  if (!bytes.empty()) EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_.get(), digest, &length);
  // Capped at 32 bytes, so the text is at most 64 digits.
  return to_hex(digest, std::min<std::size_t>(length, kSha256Bytes));
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish_hex();
}

bool is_sha256_text(std::string_view text) {
  return text.size() == kSha256HexDigits && std::all_of(text.begin(), text.end(), [](char c) {
           // Upper-case digits are refused.
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace tavrel::platform
