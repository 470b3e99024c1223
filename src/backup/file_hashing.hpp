#pragma once

// SHA-256 of backup files, streamed in blocks (OpenSSL's EVP digest, which uses the processor's
// SHA instructions where there are any), and the sized, limited hash of a file on disk.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backup/manifest.hpp"
#include "core/errors.hpp"
#include "core/result.hpp"

struct evp_md_ctx_st;

namespace tavrel::backup {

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

// Whether `text` is 64 characters of 0-9 and a-f.
bool is_sha256_text(std::string_view text);

// Sizes and hashes the regular file at `path` in blocks of 65,536 bytes, giving the Entry {label,
// size, digest}. Fails with LIMIT as soon as more than `limit` bytes have been read, and with
// STORAGE when the file cannot be opened (links are not followed; only regular files) or read.
Result<Entry, BackupError> hash_file_limited(std::string_view path, std::string_view label, std::uint64_t limit);

}  // namespace tavrel::backup
