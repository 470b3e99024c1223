#pragma once

// The two artifacts of support recovery that cross the installation's boundary: the recovery
// request (written here, handed to the vendor's support) and the signed authorisation (signed by
// the vendor, checked here). Pure operations over text and bytes: no database, no file, no clock.
//
// Every refusal is "RECOVERY_INVALID", except an otherwise sound authorisation whose time has run
// out, which is "RECOVERY_EXPIRED". No reason is attached and nothing is logged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrel::access {

inline constexpr const char* kRecoveryInvalid = "RECOVERY_INVALID";

// A recovery text or authorisation refused as invalid.
inline Failure<std::string> invalid() { return fail(std::string(kRecoveryInvalid)); }
inline constexpr const char* kRecoveryExpired = "RECOVERY_EXPIRED";

inline constexpr const char* kRequestFormat = "tavrel-recovery-request";
inline constexpr const char* kAuthorizationFormat = "tavrel-recovery";
inline constexpr const char* kRecoveryOperation = "ADMIN_PASSWORD_RESET";
inline constexpr const char* kRequestTextPrefix = "TVL-RCV-";
inline constexpr std::uint8_t kArtifactVersion = 1;

// Largest authorisation text, request JSON text and canonical request turned into a request text.
inline constexpr std::size_t kMaxArtifactBytes = 16384;
inline constexpr std::int64_t kMaxRequestValiditySeconds = 86400;
inline constexpr std::int64_t kMaxAuthorizationValiditySeconds = 1800;
inline constexpr std::size_t kNonceHexDigits = 64;

inline constexpr std::size_t kVendorKeyBytes = 32;
inline constexpr std::size_t kSigningContextBytes = 32;
using VendorKey = std::array<std::uint8_t, kVendorKeyBytes>;

// The 32 bytes put in front of the payload before it is signed and verified: an ASCII text padded
// with zero bytes. The vendor's signing tool uses the same value.
const std::array<std::uint8_t, kSigningContextBytes>& signing_context_tag();

struct RecoveryRequest {
  std::string format;
  std::uint8_t version = 0;
  std::string product_id;
  std::string request_id;
  std::string machine_id;
  std::string target_admin_id;
  std::string nonce;
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
  std::string operation;
};

struct RecoveryAuthorization {
  std::string format;
  std::uint8_t version = 0;
  std::string authorization_id;
  RecoveryRequest request;
  std::int64_t issued_at = 0;
  std::int64_t expires_at = 0;
};

struct RenderedRecoveryRequest {
  std::string request_id;
  std::string canonical_json;
  std::string request_text;
};

// Canonical JSON: members in declared order, no whitespace, minimal escapes, bytes otherwise raw.
std::string write_canonical_request(const RecoveryRequest& request);
std::string write_canonical_authorization(const RecoveryAuthorization& authorization);

Result<std::string> validate_recovery_request(const RecoveryRequest& request);
Result<std::string> encode_recovery_request(const RecoveryRequest& request);
Result<RecoveryRequest> parse_recovery_request(std::string_view text);
Result<RenderedRecoveryRequest> render_recovery_request(std::string_view text);
Result<std::string> check_vendor_authorization(const RecoveryAuthorization& authorization);
Result<RecoveryAuthorization> verify_vendor_authorization(std::string_view text, const VendorKey& vendor_key,
                                                          std::string_view installation_id, std::int64_t now);

// One of the accepted UUID text forms: 32 digits, 8-4-4-4-12, that form in braces, or after
// "urn:uuid:" (hexadecimal digits of either case).
bool is_accepted_uuid(std::string_view text);
// The installation identifier's one form: 36 characters of lower-case hyphenated UUID text.
bool is_normal_installation_id(std::string_view text);

// Standard base64 (RFC 4648, "=" padding). Decoding is strict: only that alphabet, exact padding,
// zero spare bits, no whitespace.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode_strict(std::string_view text);

}  // namespace tavrel::access
