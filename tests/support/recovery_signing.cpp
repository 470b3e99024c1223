/*
 * Test helpers for the recovery flow: they create a throwaway Ed25519 key pair with libsodium and
 * build sample requests and authorizations with fresh UUIDs. They also sign canonical
 * authorization text into the JSON envelope that the recovery code parses. Signing always prefixes
 * the payload with the access layer's signing context tag, so signatures made here verify only
 * under that same tag.
 */
#include "support/recovery_signing.hpp"

#include <sodium.h>

#include <stdexcept>

#include "platform/paths.hpp"
#include "platform/random.hpp"

namespace tavrel::test_support {

std::string VendorTestKey::public_base64() const {
  return access::base64_encode(std::string_view(reinterpret_cast<const char*>(public_key.data()), public_key.size()));
}

VendorTestKey make_vendor_test_key() {
  // sodium_init returns a negative value only on failure; 0 and 1 both mean the library is ready.
  if (sodium_init() < 0) throw std::runtime_error("libsodium unavailable");
  VendorTestKey key;
  crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
  return key;
}

std::string sign_bytes(const VendorTestKey& key, std::string_view message) {
  // A detached signature has a fixed length of crypto_sign_BYTES, so the buffer is sized before
  // signing. The null length pointer is allowed because that length is known.
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), key.secret_key.data());
  return signature;
}

// The tag plus the payload is what gets signed, but only the payload goes into the envelope. Both
// the payload and the signature are base64 encoded.
std::string sign_payload(const VendorTestKey& key, std::string_view payload) {
  const auto& tag = access::signing_context_tag();
  std::string message(tag.begin(), tag.end());
  message += payload;
  return R"({"payload":")" + access::base64_encode(payload) + R"(","signature":")" +
         access::base64_encode(sign_bytes(key, message)) + R"("})";
}

std::string sign_authorization(const VendorTestKey& key, const access::RecoveryAuthorization& authorization) {
  return sign_payload(key, access::write_canonical_authorization(authorization));
}

// The request expires 86400 seconds, one day, after `created_at`. The nonce is 64 'A' characters,
// and the request and target admin ids are fresh random UUIDs.
access::RecoveryRequest sample_request(std::string machine_id, std::int64_t created_at) {
  access::RecoveryRequest request;
  request.format = access::kRequestFormat;
  request.version = 1;
  request.product_id = platform::kApplicationIdentifier;
  request.request_id = platform::new_uuid_v4();
  request.machine_id = std::move(machine_id);
  request.target_admin_id = platform::new_uuid_v4();
  request.nonce = std::string(64, 'A');
  request.created_at = created_at;
  request.expires_at = created_at + 86400;
  request.operation = access::kRecoveryOperation;
  return request;
}

// The authorization embeds a copy of the request and expires `validity` seconds after `issued_at`.
access::RecoveryAuthorization sample_authorization(const access::RecoveryRequest& request, std::int64_t issued_at,
                                                   std::int64_t validity) {
  access::RecoveryAuthorization authorization;
  authorization.format = access::kAuthorizationFormat;
  authorization.version = 1;
  authorization.authorization_id = platform::new_uuid_v4();
  authorization.request = request;
  authorization.issued_at = issued_at;
  authorization.expires_at = issued_at + validity;
  return authorization;
}

}  // namespace tavrel::test_support
