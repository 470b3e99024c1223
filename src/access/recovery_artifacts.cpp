/*
 * Builds, parses and checks the two recovery artifacts: a recovery request and a signed
 * authorization that embeds a request. Reading uses depth-limited strict JSON and requires exactly
 * the expected keys. Writing produces one canonical text per value, with fixed key order, no white
 * space and decimal integers. `verify_vendor_authorization` checks the Ed25519 signature over a
 * fixed context tag followed by the payload. It then demands that the payload equal the canonical
 * form of what it decodes to, so each accepted authorization has exactly one byte form. Time and
 * identifier rules sit in `validate_recovery_request` and `check_vendor_authorization`, which
 * every path calls.
 */
#include "access/recovery_artifacts.hpp"

#include <sodium.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/strict_json.hpp"
#include "core/unicode_text.hpp"
#include "platform/paths.hpp"

namespace tavrel::access {

namespace {

constexpr char kSigningContextText[] = "tavrel-orvanta/recovery-auth/v1";
// The context text, without its terminating zero, must fit the fixed tag width.
static_assert(sizeof(kSigningContextText) - 1 <= kSigningContextBytes);

// Deep nesting has no place in either artifact; refuse it before it costs anything.
constexpr std::size_t kMaxJsonDepth = 8;

// ---- strict JSON reading ----------------------------------------------------------------------

using Node = StrictJsonNode;

std::optional<Node> read_json(std::string_view text) { return parse_strict_json(text, kMaxJsonDepth); }

// Accepts a JSON integer of either signed or unsigned kind from 0 to 255; any other kind, or a
// value outside that range, is refused.
bool read_version(const Node& object, std::string_view key, std::uint8_t& out) {
  const Node* value = object.find(key);
  if (value == nullptr) return false;
  if (value->kind == Node::Kind::Unsigned && value->unsigned_integer <= std::numeric_limits<std::uint8_t>::max()) {
    out = static_cast<std::uint8_t>(value->unsigned_integer);
    return true;
  }
  if (value->kind == Node::Kind::Integer && value->integer >= 0 &&
      value->integer <= std::numeric_limits<std::uint8_t>::max()) {
    out = static_cast<std::uint8_t>(value->integer);
    return true;
  }
  return false;
}

// Any signed integer is accepted, including negatives. An unsigned one is accepted only up to
// `INT64_MAX`, so 9223372036854775808 is refused.
bool read_time(const Node& object, std::string_view key, std::int64_t& out) {
  const Node* value = object.find(key);
  if (value == nullptr) return false;
  if (value->kind == Node::Kind::Integer) {
    out = value->integer;
    return true;
  }
  if (value->kind == Node::Kind::Unsigned &&
      value->unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(value->unsigned_integer);
    return true;
  }
  return false;
}

// The order here matches the order `write_request_into` writes, but reading only needs the set of
// keys to match.
constexpr std::array<std::string_view, 10> kRequestKeys{"format",          "version", "product_id", "request_id",
                                                        "machine_id",      "target_admin_id", "nonce",
                                                        "created_at",      "expires_at",      "operation"};
constexpr std::array<std::string_view, 6> kAuthorizationKeys{"format",  "version",   "authorization_id",
                                                             "request", "issued_at", "expires_at"};
constexpr std::array<std::string_view, 2> kArtifactKeys{"payload", "signature"};

// Every member must exist with the right JSON kind; one wrong member refuses the whole request.
std::optional<RecoveryRequest> read_request(const Node& node) {
  if (!has_exactly_keys(node, kRequestKeys)) return std::nullopt;
  RecoveryRequest request;
  if (!read_text_member(node, "format", request.format) || !read_version(node, "version", request.version) ||
      !read_text_member(node, "product_id", request.product_id) ||
      !read_text_member(node, "request_id", request.request_id) ||
      !read_text_member(node, "machine_id", request.machine_id) ||
      !read_text_member(node, "target_admin_id", request.target_admin_id) ||
      !read_text_member(node, "nonce", request.nonce) ||
      !read_time(node, "created_at", request.created_at) || !read_time(node, "expires_at", request.expires_at) ||
      !read_text_member(node, "operation", request.operation)) {
    return std::nullopt;
  }
  return request;
}

// The embedded request must pass the same exact-key rule as a standalone request.
std::optional<RecoveryAuthorization> read_authorization(const Node& node) {
  if (!has_exactly_keys(node, kAuthorizationKeys)) return std::nullopt;
  RecoveryAuthorization authorization;
  const Node* request = node.find("request");
  if (!read_text_member(node, "format", authorization.format) ||
      !read_version(node, "version", authorization.version) ||
      !read_text_member(node, "authorization_id", authorization.authorization_id) ||
      !read_time(node, "issued_at", authorization.issued_at) ||
      !read_time(node, "expires_at", authorization.expires_at)) {
    return std::nullopt;
  }
  auto embedded = read_request(*request);
  if (!embedded) return std::nullopt;
  authorization.request = std::move(*embedded);
  return authorization;
}

// ---- canonical writing ------------------------------------------------------------------------

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0x0F]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void write_key(std::string& out, std::string_view key, bool first) {
  if (!first) out.push_back(',');
  write_string(out, key);
  out.push_back(':');
}

// The key order is fixed, and this same text is nested inside the canonical authorization, so both
// writers must keep it.
void write_request_into(std::string& out, const RecoveryRequest& request) {
  out.push_back('{');
  write_key(out, "format", true);
  write_string(out, request.format);
  write_key(out, "version", false);
  out += std::to_string(request.version);
  write_key(out, "product_id", false);
  write_string(out, request.product_id);
  write_key(out, "request_id", false);
  write_string(out, request.request_id);
  write_key(out, "machine_id", false);
  write_string(out, request.machine_id);
  write_key(out, "target_admin_id", false);
  write_string(out, request.target_admin_id);
  write_key(out, "nonce", false);
  write_string(out, request.nonce);
  write_key(out, "created_at", false);
  out += std::to_string(request.created_at);
  write_key(out, "expires_at", false);
  out += std::to_string(request.expires_at);
  write_key(out, "operation", false);
  write_string(out, request.operation);
  out.push_back('}');
}

// ---- small checks -----------------------------------------------------------------------------

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool all_hex(std::string_view text) { return std::all_of(text.begin(), text.end(), is_hex_digit); }

// 8-4-4-4-12 hexadecimal digits of either case.
bool is_hyphenated_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash_position = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_position ? text[i] != '-' : !is_hex_digit(text[i])) return false;
  }
  return true;
}

// b - a, held at the limits of the signed 64-bit range instead of overflowing.
std::int64_t saturating_difference(std::int64_t b, std::int64_t a) {
  std::int64_t result = 0;
  if (__builtin_sub_overflow(b, a, &result)) {
    return a < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return result;
}

}  // namespace

const std::array<std::uint8_t, kSigningContextBytes>& signing_context_tag() {
  // Built once: the context text is copied into a zero-initialized array, and any bytes past the
  // text stay zero.
  static const std::array<std::uint8_t, kSigningContextBytes> tag = [] {
    std::array<std::uint8_t, kSigningContextBytes> bytes{};
    std::copy(std::begin(kSigningContextText), std::end(kSigningContextText) - 1, bytes.begin());
    return bytes;
  }();
  return tag;
}

// Four spellings by length: 32 bare hex digits, 36 hyphenated, 38 in braces, or 45 with the
// 9-character `urn:uuid:` prefix. Any other length is refused.
bool is_accepted_uuid(std::string_view text) {
  if (text.size() == 32) return all_hex(text);
  if (text.size() == 36) return is_hyphenated_uuid(text);
  if (text.size() == 38) return text.front() == '{' && text.back() == '}' && is_hyphenated_uuid(text.substr(1, 36));
  constexpr std::string_view kUrnPrefix = "urn:uuid:";
  if (text.size() == kUrnPrefix.size() + 36) {
    return text.substr(0, kUrnPrefix.size()) == kUrnPrefix && is_hyphenated_uuid(text.substr(kUrnPrefix.size()));
  }
  return false;
}

// Only the 36-character hyphenated form is accepted, with no upper-case hex digit, so a single
// installation id has a single spelling.
bool is_normal_installation_id(std::string_view text) {
  return is_hyphenated_uuid(text) &&
         std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'F'; });
}

std::string base64_encode(std::string_view bytes) {
  // libsodium's encoded length counts a terminating zero. For example, 3 input bytes reserve 5
  // characters and are cut back to 4.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::optional<std::string> base64_decode_strict(std::string_view text) {
  // Only padded text whose length is a multiple of 4 is accepted. The buffer reserves 3 bytes per
  // 4 characters and is shrunk to the decoded length, for example 8 characters reserve 6 bytes.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string write_canonical_request(const RecoveryRequest& request) {
  std::string out;
  write_request_into(out, request);
  return out;
}

std::string write_canonical_authorization(const RecoveryAuthorization& authorization) {
  std::string out;
  out.push_back('{');
  write_key(out, "format", true);
  write_string(out, authorization.format);
  write_key(out, "version", false);
  out += std::to_string(authorization.version);
  write_key(out, "authorization_id", false);
  write_string(out, authorization.authorization_id);
  write_key(out, "request", false);
  write_request_into(out, authorization.request);
  write_key(out, "issued_at", false);
  out += std::to_string(authorization.issued_at);
  write_key(out, "expires_at", false);
  out += std::to_string(authorization.expires_at);
  out.push_back('}');
  return out;
}

// On success it answers the canonical text rather than a flag, so callers get the exact bytes that
// are encoded or compared.
Result<std::string> validate_recovery_request(const RecoveryRequest& request) {
  if (request.format != kRequestFormat) return invalid();
  if (request.version != kArtifactVersion) return invalid();
  if (request.product_id != platform::kApplicationIdentifier) return invalid();
  if (request.operation != kRecoveryOperation) return invalid();
  if (!is_accepted_uuid(request.request_id)) return invalid();
  if (!is_accepted_uuid(request.target_admin_id)) return invalid();
  if (!is_normal_installation_id(request.machine_id)) return invalid();
  if (request.nonce.size() != kNonceHexDigits || !all_hex(request.nonce)) return invalid();
  // `created_at` must be at least 1, and the lifetime must be positive and no longer than the
  // maximum. For example, `created_at = 100` and `expires_at = 100` give a lifetime of 0 and are
  // refused.
  if (request.created_at < 1) return invalid();
  const std::int64_t validity = saturating_difference(request.expires_at, request.created_at);
  if (validity <= 0 || validity > kMaxRequestValiditySeconds) return invalid();
  return write_canonical_request(request);
}

Result<std::string> encode_recovery_request(const RecoveryRequest& request) {
  auto canonical = validate_recovery_request(request);
  if (!canonical) return canonical;
  // The size limit applies to the canonical JSON, before base64 and the prefix make it longer.
  if (canonical->size() > kMaxArtifactBytes) return invalid();
  return std::string(kRequestTextPrefix) + base64_encode(*canonical);
}

// Takes raw request JSON, not the prefixed base64 text that `encode_recovery_request` produces,
// and its size is checked before any parsing.
Result<RecoveryRequest> parse_recovery_request(std::string_view text) {
  if (text.size() > kMaxArtifactBytes) return invalid();
  auto node = read_json(text);
  if (!node) return invalid();
  auto request = read_request(*node);
  if (!request) return invalid();
  if (!validate_recovery_request(*request)) return invalid();
  return std::move(*request);
}

Result<RenderedRecoveryRequest> render_recovery_request(std::string_view text) {
  auto request = parse_recovery_request(text);
  if (!request) return fail(request.error());
  // Validates again to obtain the canonical text, which this function returns alongside the
  // encoded form.
  auto canonical = validate_recovery_request(*request);
  // The canonical writer only copies what was read as UTF-8, but a request built in code could
  // carry anything.
  if (!canonical || !core::is_valid_utf8(*canonical)) return invalid();
  auto encoded = encode_recovery_request(*request);
  if (!encoded) return fail(encoded.error());
  return RenderedRecoveryRequest{request->request_id, std::move(canonical).value(), std::move(encoded).value()};
}

// Besides a valid request, it requires `created_at <= issued_at < expires_at <=
// request.expires_at` and a lifetime no longer than the maximum. For example, a request created at
// 1000 that expires at 4600, issued at 1200 and expiring at 2000, passes when the maximum is at
// least 800.
Result<std::string> check_vendor_authorization(const RecoveryAuthorization& authorization) {
  if (!validate_recovery_request(authorization.request)) return invalid();
  if (authorization.format != kAuthorizationFormat) return invalid();
  if (authorization.version != kArtifactVersion) return invalid();
  if (!is_accepted_uuid(authorization.authorization_id)) return invalid();
  if (authorization.issued_at < authorization.request.created_at) return invalid();
  if (saturating_difference(authorization.expires_at, authorization.issued_at) > kMaxAuthorizationValiditySeconds) {
    return invalid();
  }
  if (authorization.expires_at <= authorization.issued_at) return invalid();
  if (authorization.expires_at > authorization.request.expires_at) return invalid();
  return write_canonical_authorization(authorization);
}

Result<RecoveryAuthorization> verify_vendor_authorization(std::string_view text, const VendorKey& vendor_key,
                                                          std::string_view installation_id, std::int64_t now) {
  // Checks run cheapest first: size, envelope shape, base64 decoding, then the signature. The
  // payload JSON is read only after the signature has been checked.
  if (text.size() > kMaxArtifactBytes) return invalid();
  auto envelope = read_json(text);
  if (!envelope || !has_exactly_keys(*envelope, kArtifactKeys)) return invalid();
  std::string payload_text;
  std::string signature_text;
  if (!read_text_member(*envelope, "payload", payload_text) ||
      !read_text_member(*envelope, "signature", signature_text)) {
    return invalid();
  }
  auto payload = base64_decode_strict(payload_text);
  if (!payload) return invalid();
  auto signature = base64_decode_strict(signature_text);
  if (!signature) return invalid();
  // libsodium must be initialized before its signature call, and a negative return means it cannot
  // be used.
  if (sodium_init() < 0) return invalid();

  // The signed message is the full fixed-width tag followed by the decoded payload bytes.
  std::string signed_bytes(signing_context_tag().begin(), signing_context_tag().end());
  signed_bytes += *payload;
  // A signature that is not exactly `crypto_sign_BYTES` long is refused before verification.
  if (signature->size() != crypto_sign_BYTES) return invalid();
  // Strict Ed25519: a canonical s, R and the key not of small order, no cofactor; a weak key or
  // a key that is not a curve point is refused before any signature arithmetic.
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                  reinterpret_cast<const unsigned char*>(signed_bytes.data()), signed_bytes.size(),
                                  vendor_key.data()) != 0) {
    return invalid();
  }

  auto payload_node = read_json(*payload);
  if (!payload_node) return invalid();
  auto authorization = read_authorization(*payload_node);
  if (!authorization) return invalid();
  auto canonical = check_vendor_authorization(*authorization);
  if (!canonical) return fail(canonical.error());
  // A correctly signed payload that differs from its canonical form in any byte is still refused,
  // for example one with extra white space or a different key order.
  if (*canonical != *payload) return invalid();
  // The authorization is bound to one installation: `machine_id` must equal `installation_id`
  // exactly.
  if (authorization->request.machine_id != installation_id) return invalid();
  // A `now` before `issued_at` is an invalid authorization. A `now` at or after `expires_at` gets
  // the separate expired code, for example `now = 2000` with `expires_at = 2000`.
  if (now < authorization->issued_at) return invalid();
  if (now >= authorization->expires_at) return fail(std::string(kRecoveryExpired));
  return std::move(*authorization);
}

}  // namespace tavrel::access
