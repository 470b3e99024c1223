/*
 * Seals and opens small secrets with libsodium's XChaCha20-Poly1305. Each call first loads the
 * key: it opens the key folder, reads a strictly checked key file, or creates one when none
 * exists. Blobs carry a magic prefix, a random nonce and the sealed bytes. The two public pairs
 * differ only in where the key folder comes from. Every failure is reported once on standard error
 * through report.
 */
#include "platform/data_protection.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/atomic_write.hpp"
#include "platform/paths.hpp"
#include "platform/private_folder.hpp"
#include "platform/random.hpp"

namespace tavrel::platform {

namespace {

// Blob layout: magic (5 bytes) | nonce (24 bytes) | ciphertext with its 16-byte tag.
// The magic is also the associated data, so a blob of another format or version never opens.
constexpr std::array<unsigned char, 5> kMagic = {'T', 'V', 'D', 'P', 1};
// Nonce and tag sizes come from libsodium, and the assert ties the header's key size to the
// cipher's.
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kHeaderBytes = kMagic.size() + kNonceBytes;
static_assert(kProtectionKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

enum class Direction { kProtect, kUnprotect };

// Prints only the direction and the errno value, then wraps that same value as the error the
// caller gets.
ProtectionError report(Direction direction, int code) {
  // One line, never any secret.
  std::fprintf(stderr, "DPAPI_%s_FAILED(code=%u)\n", direction == Direction::kProtect ? "PROTECT" : "UNPROTECT",
               static_cast<unsigned>(code));
  return ProtectionError{code};
}

// The key, wiped when it goes out of scope.
struct Key {
  std::array<unsigned char, kProtectionKeyBytes> bytes{};
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // sodium_memzero is used because the compiler may not drop it as a dead store.
  ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Loops over partial reads and retries EINTR; an error or an early end of file gives false.
bool read_exactly(int fd, unsigned char* out, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::read(fd, out + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the existing key file. ENOENT when there is none.
int read_key_file(int dir_fd, Key& key) {
  // Opens relative to the folder's descriptor. O_NOFOLLOW refuses a symlink, and O_NONBLOCK keeps
  // a FIFO from blocking the open before the type check rejects it.
  const int fd = ::openat(dir_fd, kProtectionKeyFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // The guard closes the descriptor on every return below.
  FileDescriptor guard(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  // The key must belong to the effective user and grant no group or other permission bits.
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return EPERM;
  // Any size other than exactly 32 bytes is rejected rather than read short or truncated.
  if (st.st_size != static_cast<off_t>(kProtectionKeyBytes)) return EINVAL;
  if (!read_exactly(fd, key.bytes.data(), key.bytes.size())) return errno != 0 ? errno : EIO;
  return 0;
}

// Makes a new key file, written atomically without replacing anything. A key that appeared
// meanwhile wins.
int create_key_file(int dir_fd, const std::filesystem::path& folder, Key& key) {
  fill_random(key.bytes.data(), key.bytes.size());
  const std::string_view bytes(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size());
  AtomicWriteOptions options;
  // NoReplace makes a concurrent creator's key fail this write with EEXIST instead of being
  // overwritten.
  options.replace = ReplaceMode::NoReplace;
  options.mode = 0600;
  auto written = replace_file_atomically((folder / kProtectionKeyFileName).native(), bytes, options);
  if (written) return 0;
  // The other process's key is read over the random one, so both processes seal with the same key.
  if (written.error() == EEXIST) return read_key_file(dir_fd, key);
  return written.error();
}

int load_key(const std::filesystem::path& folder, Key& key) {
  // sodium_init returns 0 or 1 when the library is ready and a negative value only on failure.
  if (sodium_init() < 0) return ENOSYS;
  auto dir = open_private_folder(folder);
  if (!dir) return dir.error();
  const int code = read_key_file(dir->get(), key);
  // Only a missing file leads to a new key; a key file of the wrong owner, permissions or size
  // fails, so it is never overwritten.
  if (code == ENOENT) return create_key_file(dir->get(), folder, key);
  return code;
}

Result<std::filesystem::path, int> default_key_folder() {
  auto folder = config_directory();
  if (!folder) return fail(ENOENT);
  return folder.value();
}

}  // namespace

Result<std::string, ProtectionError> protect_with_key_folder(const std::filesystem::path& folder,
                                                             std::string_view plain) {
  Key key;
  if (const int code = load_key(folder, key); code != 0) return fail(report(Direction::kProtect, code));
  // Sized for the header, the plain bytes and the tag; 10 plain bytes give 5 + 24 + 10 + 16 = 55
  // bytes.
  std::string blob(kHeaderBytes + plain.size() + kTagBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  std::memcpy(out, kMagic.data(), kMagic.size());
  // A fresh random nonce each call means sealing the same bytes twice gives different blobs.
  fill_random(out + kMagic.size(), kNonceBytes);
  unsigned long long sealed_length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(out + kHeaderBytes, &sealed_length,
                                                 reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                                 kMagic.data(), kMagic.size(), nullptr, out + kMagic.size(),
                                                 key.bytes.data()) != 0) {
    return fail(report(Direction::kProtect, EIO));
  }
  // Trims to the length the cipher reports, which is the plain length plus the tag.
  blob.resize(kHeaderBytes + sealed_length);
  return blob;
}

Result<std::string, ProtectionError> unprotect_with_key_folder(const std::filesystem::path& folder,
                                                               std::string_view blob) {
  const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
  // Checked before the key is loaded, so a malformed blob never creates a key file; the minimum is
  // 5 + 24 + 16 = 45 bytes.
  if (blob.size() < kHeaderBytes + kTagBytes || std::memcmp(in, kMagic.data(), kMagic.size()) != 0) {
    return fail(report(Direction::kUnprotect, EINVAL));
  }
  Key key;
  if (const int code = load_key(folder, key); code != 0) return fail(report(Direction::kUnprotect, code));
  std::string plain(blob.size() - kHeaderBytes - kTagBytes, '\0');
  unsigned long long plain_length = 0;
  // The sealed part is everything after the 29-byte header, with the tag at its end.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &plain_length,
                                                 nullptr, in + kHeaderBytes, blob.size() - kHeaderBytes, kMagic.data(),
                                                 kMagic.size(), in + kMagic.size(), key.bytes.data()) != 0) {
    // A wrong key, altered bytes or a changed magic (it is the associated data) all fail the tag
    // check here.
    return fail(report(Direction::kUnprotect, EBADMSG));
  }
  plain.resize(plain_length);
  return plain;
}

// With no configuration folder, protect reports ENOENT before any key is touched.
Result<std::string, ProtectionError> protect(std::string_view plain) {
  auto folder = default_key_folder();
  if (!folder) return fail(report(Direction::kProtect, folder.error()));
  return protect_with_key_folder(folder.value(), plain);
}

Result<std::string, ProtectionError> unprotect(std::string_view blob) {
  auto folder = default_key_folder();
  if (!folder) return fail(report(Direction::kUnprotect, folder.error()));
  return unprotect_with_key_folder(folder.value(), blob);
}

}  // namespace tavrel::platform
