#pragma once

// The vendor's side of support recovery, for tests: a throw-away Ed25519 key pair made per test
// run and authorisations signed with it. No key of this kind is ever written to a file.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "access/recovery_artifacts.hpp"

namespace tavrel::test_support {

struct VendorTestKey {
  access::VendorKey public_key{};
  std::array<std::uint8_t, 64> secret_key{};
  // The public key as TAVREL_VENDOR_PUBLIC_KEY takes it (44 characters of base64).
  std::string public_base64() const;
};

VendorTestKey make_vendor_test_key();

// The Ed25519 signature of `message` as raw bytes.
std::string sign_bytes(const VendorTestKey& key, std::string_view message);

// {"payload":base64(payload),"signature":base64(signature over tag ‖ payload)}.
std::string sign_payload(const VendorTestKey& key, std::string_view payload);

// The canonical authorisation signed as above.
std::string sign_authorization(const VendorTestKey& key, const access::RecoveryAuthorization& authorization);

// A valid request for `machine_id` created at `created_at`, valid 24 hours.
access::RecoveryRequest sample_request(std::string machine_id, std::int64_t created_at);

// An authorisation of `request` issued at `issued_at`, valid `validity` seconds.
access::RecoveryAuthorization sample_authorization(const access::RecoveryRequest& request, std::int64_t issued_at,
                                                   std::int64_t validity = 600);

}  // namespace tavrel::test_support
