#include "backup/file_hashing.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <new>
#include <vector>

#include "backup/archive_format.hpp"
#include "files/file_entries.hpp"
#include "platform/file_system.hpp"
#include "platform/random.hpp"

namespace tavrel::backup {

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
  if (!bytes.empty()) EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_.get(), digest, &length);
  return platform::to_hex(digest, std::min<std::size_t>(length, kSha256Bytes));
}

bool is_sha256_text(std::string_view text) {
  return text.size() == kSha256HexDigits && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

Result<Entry, BackupError> hash_file_limited(std::string_view path, std::string_view label, std::uint64_t limit) {
  auto file = native_files::open_for_reading(path);
  if (!file) return fail(BackupError::Storage);
  auto info = native_files::open_file_info(file->get());
  if (!info || info->kind != native_files::EntryKind::RegularFile) return fail(BackupError::Storage);

  Sha256 hash;
  std::vector<char> block(kBlockBytes);
  std::uint64_t count = 0;
  for (;;) {
    auto got = native_files::read_block(file->get(), block.data(), block.size());
    if (!got) return fail(BackupError::Storage);
    if (*got == 0) break;
    count += *got;
    if (count > limit) return fail(BackupError::Limit);
    hash.update(std::string_view(block.data(), *got));
  }
  return Entry{std::string(label), count, hash.finish_hex()};
}

}  // namespace tavrel::backup
