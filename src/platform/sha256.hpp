#pragma once

// SHA-256, the one implementation (OpenSSL's EVP digest, which uses the processor's SHA
// instructions where there are any): incremental, for bytes streamed in blocks, or of bytes held
// in memory, as 64 lower-case hexadecimal digits.

#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace tavrel::platform {

// An incremental SHA-256. Throws std::bad_alloc only when the digest context cannot be made.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  void update(std::string_view bytes);
  // The digest as 64 lower-case hexadecimal digits. Ends the hash: call once.
  std::string finish_hex();

 private:
  struct Deleter {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, Deleter> context_;
};

// The digest of `bytes` at once. Throws std::bad_alloc only when the digest context cannot be made.
std::string sha256_hex(std::string_view bytes);

// Whether `text` is 64 characters of 0-9 and a-f.
bool is_sha256_text(std::string_view text);

}  // namespace tavrel::platform
