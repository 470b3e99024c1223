// Outside bytes as a recovery request text, as an authorisation text, and as the payload of an
// authorisation signed with a key made for this run (so the reader behind the signature is reached).

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "access/recovery_artifacts.hpp"

namespace {

using namespace tavrel::access;

struct RunKey {
  VendorKey public_key{};
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES]{};
  RunKey() {
    if (sodium_init() < 0) __builtin_trap();
    crypto_sign_keypair(public_key.data(), secret_key);
  }
};

const std::string kMachine = "0f8e2d4c-1b3a-4c5d-8e9f-a0b1c2d3e4f5";
constexpr std::int64_t kNow = 1750000100;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const RunKey key;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto rendered = render_recovery_request(text); rendered.ok()) {
    // What was rendered reads back to the same canonical form.
    auto again = render_recovery_request(rendered->canonical_json);
    if (!again.ok() || again->canonical_json != rendered->canonical_json) __builtin_trap();
  }
  (void)verify_vendor_authorization(text, key.public_key, kMachine, kNow);

  const auto& tag = signing_context_tag();
  std::string message(tag.begin(), tag.end());
  message += text;
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), key.secret_key);
  const std::string envelope = R"({"payload":")" + base64_encode(text) + R"(","signature":")" +
                               base64_encode(signature) + R"("})";
  auto verified = verify_vendor_authorization(envelope, key.public_key, kMachine, kNow);
  // Only a canonical payload can pass.
  if (verified.ok() && write_canonical_authorization(*verified) != text) __builtin_trap();
  return 0;
}
