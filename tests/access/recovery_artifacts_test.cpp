// Recovery requests and signed authorisations: reading, canonical form, base64 and the strict
// signature and time checks. Authorisations are signed with a key pair made for this run.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "access/recovery_artifacts.hpp"
#include "support/recovery_signing.hpp"

namespace tavrel::access {
namespace {

using test_support::make_vendor_test_key;
using test_support::sample_authorization;
using test_support::sample_request;
using test_support::sign_authorization;
using test_support::sign_payload;

// A fixed creation time, shared by the sample request and the authorisation cases. The same
// identifier is used as the request's machine id and as the installation checked during
// verification.
constexpr std::int64_t kCreated = 1750000000;
const std::string kMachine = "0f8e2d4c-1b3a-4c5d-8e9f-a0b1c2d3e4f5";

using Members = std::vector<std::pair<std::string, std::string>>;  // key, raw JSON value

// Builds the ten request members in canonical order, each value as raw JSON text. The lambda `q`
// only wraps a string in quotes without escaping, so it fits values with no quote, backslash or
// control character.
Members request_members(const RecoveryRequest& r) {
  auto q = [](const std::string& s) { return "\"" + s + "\""; };
  return {{"format", q(r.format)},
          {"version", std::to_string(r.version)},
          {"product_id", q(r.product_id)},
          {"request_id", q(r.request_id)},
          {"machine_id", q(r.machine_id)},
          {"target_admin_id", q(r.target_admin_id)},
          {"nonce", q(r.nonce)},
          {"created_at", std::to_string(r.created_at)},
          {"expires_at", std::to_string(r.expires_at)},
          {"operation", q(r.operation)}};
}

// The separators are parameters so that cases can add spaces or line breaks between tokens and
// still produce valid JSON.
std::string join(const Members& members, const std::string& colon = ":", const std::string& comma = ",") {
  std::string out = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out += comma;
    out += "\"" + members[i].first + "\"" + colon + members[i].second;
  }
  return out + "}";
}

// Replaces the value of every member with this key. If no member has the key, nothing changes.
void set_member(Members& members, const std::string& key, const std::string& raw) {
  for (auto& member : members) {
    if (member.first == key) member.second = raw;
  }
}

// Removes every member with this key, so a duplicated key disappears entirely.
void drop_member(Members& members, const std::string& key) {
  std::erase_if(members, [&](const auto& member) { return member.first == key; });
}

TEST(RecoveryArtifacts, RequestReadingFollowsTheRecordRules) {
  const RecoveryRequest base = sample_request(kMachine, kCreated);
  struct Case {
    std::string name;
    std::function<std::string()> text;
    bool accepted;
  };
  // The cases show the reading rules. There must be exactly the ten keys, each once, with no
  // trailing content, NUL byte or leading byte-order mark. `version` must be the bare integer 1,
  // and times must be plain decimal integers that fit 64 bits. Key order, surrounding whitespace
  // and JSON escapes inside keys are accepted.
  const std::vector<Case> cases = {
      {"canonical", [&] { return write_canonical_request(base); }, true},
      {"keys reversed with spaces",
       [&] {
         Members m = request_members(base);
         std::reverse(m.begin(), m.end());
         // The keys are reversed and spaced out, with a leading space and a trailing newline. This
         // is still accepted, so reading is independent of layout.
         return " " + join(m, ": ", ", ") + "\n";
       },
       true},
      {"eleventh key", [&] { Members m = request_members(base); m.push_back({"extra", "1"}); return join(m); }, false},
      {"nonce twice",
       [&] { Members m = request_members(base); m.push_back({"nonce", "\"" + base.nonce + "\""}); return join(m); },
       false},
      {"operation missing", [&] { Members m = request_members(base); drop_member(m, "operation"); return join(m); }, false},
      {"version 1.0", [&] { Members m = request_members(base); set_member(m, "version", "1.0"); return join(m); }, false},
      {"version as text", [&] { Members m = request_members(base); set_member(m, "version", "\"1\""); return join(m); }, false},
      {"version 2", [&] { Members m = request_members(base); set_member(m, "version", "2"); return join(m); }, false},
      {"version 256", [&] { Members m = request_members(base); set_member(m, "version", "256"); return join(m); }, false},
      {"time with exponent", [&] { Members m = request_members(base); set_member(m, "created_at", "1.75e9"); return join(m); }, false},
      {"time beyond 64 bits",
       [&] { Members m = request_members(base); set_member(m, "expires_at", "9223372036854775808"); return join(m); },
       false},
      {"null value", [&] { Members m = request_members(base); set_member(m, "nonce", "null"); return join(m); }, false},
      {"trailing value", [&] { return write_canonical_request(base) + " {}"; }, false},
      {"NUL then anything", [&] { return write_canonical_request(base) + std::string("\0xyz", 4); }, false},
      {"byte-order mark first", [&] { return "\xEF\xBB\xBF" + write_canonical_request(base); }, false},
      {"escaped key matches", [&] { Members m = request_members(base); m[0].first = "form\\u0061t"; return join(m); }, true},
      {"not an object", [&] { return std::string("[1,2]"); }, false},
      {"invalid UTF-8", [&] { Members m = request_members(base); set_member(m, "nonce", "\"\xC3\x28\""); return join(m); }, false},
  };
  for (const auto& c : cases) {
    // Each case builds its text only here, from `base`, which stays unchanged between cases.
    auto parsed = parse_recovery_request(c.text());
    EXPECT_EQ(parsed.ok(), c.accepted) << c.name;
    if (!parsed) {
      // Every rejection, whatever its cause, must report the single `kRecoveryInvalid` code.
      EXPECT_EQ(parsed.error(), kRecoveryInvalid) << c.name;
    }
  }
}

TEST(RecoveryArtifacts, RequestValidationTable) {
  struct Case {
    std::string name;
    std::function<void(RecoveryRequest&)> change;
    bool valid;
  };
  // The nonce must be exactly 64 hex digits, in either letter case. `created_at` must be positive.
  // `expires_at` must be after it by 1 to 86400 seconds, so 86400 passes and 86401 fails. The span
  // from 1 to `INT64_MAX` is refused rather than wrapping. `request_id` may use braces, a
  // `urn:uuid:` prefix or 32 bare digits. The product id, format and operation must match exactly,
  // and the machine id must be in lower-case hyphenated form.
  const std::vector<Case> cases = {
      {"as made", [](RecoveryRequest&) {}, true},
      {"lower-case nonce", [](RecoveryRequest& r) { r.nonce = std::string(64, 'f'); }, true},
      {"nonce of 63", [](RecoveryRequest& r) { r.nonce = std::string(63, 'A'); }, false},
      {"nonce of 65", [](RecoveryRequest& r) { r.nonce = std::string(65, 'A'); }, false},
      {"nonce with g", [](RecoveryRequest& r) { r.nonce = std::string(63, 'A') + "g"; }, false},
      {"created at 0", [](RecoveryRequest& r) { r.created_at = 0; r.expires_at = 100; }, false},
      {"expires at creation", [](RecoveryRequest& r) { r.expires_at = r.created_at; }, false},
      {"valid 86400", [](RecoveryRequest& r) { r.expires_at = r.created_at + 86400; }, true},
      {"valid 86401", [](RecoveryRequest& r) { r.expires_at = r.created_at + 86401; }, false},
      {"huge span saturates", [](RecoveryRequest& r) { r.created_at = 1; r.expires_at = INT64_MAX; }, false},
      {"request id in braces", [](RecoveryRequest& r) { r.request_id = "{" + r.request_id + "}"; }, true},
      {"request id as URN", [](RecoveryRequest& r) { r.request_id = "urn:uuid:" + r.request_id; }, true},
      {"request id of 32 digits", [](RecoveryRequest& r) { r.request_id = std::string(32, 'B'); }, true},
      {"request id not a UUID", [](RecoveryRequest& r) { r.request_id = "x"; }, false},
      {"product id in upper case", [](RecoveryRequest& r) { r.product_id = "COM.TAVREL.ORVANTA"; }, false},
      {"product id with a trailing space", [](RecoveryRequest& r) { r.product_id += " "; }, false},
      {"machine id in upper case", [](RecoveryRequest& r) { r.machine_id = "0F8E2D4C-1B3A-4C5D-8E9F-A0B1C2D3E4F5"; }, false},
      {"machine id in braces", [](RecoveryRequest& r) { r.machine_id = "{" + r.machine_id + "}"; }, false},
      {"other operation", [](RecoveryRequest& r) { r.operation = "ADMIN_DELETE"; }, false},
      {"other format", [](RecoveryRequest& r) { r.format = "tavrel-recovery"; }, false},
  };
  for (const auto& c : cases) {
    // Each case starts from a new sample request, so one case's change never reaches the next.
    RecoveryRequest request = sample_request(kMachine, kCreated);
    c.change(request);
    // On success, validation returns the canonical text of the request as given.
    auto canonical = validate_recovery_request(request);
    EXPECT_EQ(canonical.ok(), c.valid) << c.name;
    if (canonical) {
      EXPECT_EQ(*canonical, write_canonical_request(request)) << c.name;
      // The request id appears exactly as written, braces or prefix included, so validation does
      // not normalise it.
      EXPECT_NE(canonical->find("\"request_id\":\"" + request.request_id + "\""), std::string::npos) << c.name;
    }
  }
}

TEST(RecoveryArtifacts, CanonicalFormAndRequestText) {
  RecoveryRequest request = sample_request(kMachine, kCreated);
  // A bare, upper-case request id is written unchanged.
  request.request_id = "0F8E2D4C1B3A4C5D8E9FA0B1C2D3E4F5";
  request.target_admin_id = "a\"b\\c\b\t\n\f\r\x01\x1f/\x7f\xC3\xA9";
  // `expires_at` is 1750000000 + 86400 = 1750086400, so the sample request is built with the
  // longest allowed window. Its nonce is 64 'A's.
  EXPECT_EQ(write_canonical_request(request),
            "{\"format\":\"tavrel-recovery-request\",\"version\":1,\"product_id\":\"com.tavrel.orvanta\","
            "\"request_id\":\"0F8E2D4C1B3A4C5D8E9FA0B1C2D3E4F5\",\"machine_id\":\"" + kMachine +
                "\",\"target_admin_id\":\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f/\x7f\xC3\xA9\",\"nonce\":\"" +
                std::string(64, 'A') + "\",\"created_at\":1750000000,\"expires_at\":1750086400,"
                                       "\"operation\":\"ADMIN_PASSWORD_RESET\"}");

  // A validity of 1800 seconds from `kCreated` gives the `expires_at` of 1750001800 checked below.
  RecoveryAuthorization authorization = sample_authorization(sample_request(kMachine, kCreated), kCreated, 1800);
  // A negative issue time is still written, with its minus sign, so writing the canonical form
  // performs no validation.
  authorization.issued_at = -5;
  const std::string canonical = write_canonical_authorization(authorization);
  // `rfind(..., 0) == 0` is a starts-with test. It checks that the authorisation begins with
  // format, version and authorization_id in that order.
  EXPECT_EQ(canonical.rfind("{\"format\":\"tavrel-recovery\",\"version\":1,\"authorization_id\":\"", 0), 0u);
  // The request is embedded as a nested JSON object, not as a quoted string.
  EXPECT_NE(canonical.find(",\"request\":{\"format\":\"tavrel-recovery-request\""), std::string::npos);
  EXPECT_NE(canonical.find("},\"issued_at\":-5,\"expires_at\":1750001800}"), std::string::npos);

  // The request text of a valid request, and render on a reformatted one.
  const RecoveryRequest valid = sample_request(kMachine, kCreated);
  Members members = request_members(valid);
  std::reverse(members.begin(), members.end());
  // The members are reversed and spread over several lines, yet rendering still succeeds and
  // returns the canonical form.
  auto rendered = render_recovery_request(join(members, ": ", ",\n"));
  ASSERT_TRUE(rendered.ok());
  EXPECT_EQ(rendered->request_id, valid.request_id);
  EXPECT_EQ(rendered->canonical_json, write_canonical_request(valid));
  // The request text is the 8-character prefix `TVL-RCV-` followed by base64 of the canonical JSON
  // on one line, which `substr(8)` recovers.
  ASSERT_EQ(rendered->request_text.rfind("TVL-RCV-", 0), 0u);
  EXPECT_EQ(rendered->request_text.find('\n'), std::string::npos);
  EXPECT_EQ(base64_decode_strict(rendered->request_text.substr(8)), rendered->canonical_json);
}

TEST(RecoveryArtifacts, SizeLimitsAreInclusive) {
  const std::string canonical = write_canonical_request(sample_request(kMachine, kCreated));
  // Trailing spaces pad the text to exactly `kMaxArtifactBytes`, which is accepted. One byte more
  // is refused, so the limit counts whole input bytes, whitespace included.
  const std::string at_limit = canonical + std::string(kMaxArtifactBytes - canonical.size(), ' ');
  EXPECT_TRUE(parse_recovery_request(at_limit).ok());
  EXPECT_FALSE(parse_recovery_request(at_limit + " ").ok());

  const auto key = make_vendor_test_key();
  const auto authorization = sample_authorization(sample_request(kMachine, kCreated), kCreated);
  const std::string signed_text = sign_authorization(key, authorization);
  // The same inclusive limit applies to the signed authorisation envelope.
  const std::string padded = signed_text + std::string(kMaxArtifactBytes - signed_text.size(), ' ');
  EXPECT_TRUE(verify_vendor_authorization(padded, key.public_key, kMachine, kCreated).ok());
  EXPECT_EQ(verify_vendor_authorization(padded + " ", key.public_key, kMachine, kCreated).error(), kRecoveryInvalid);
}

TEST(RecoveryArtifacts, StrictBase64) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},       {"QQ==", true},  {"QUI=", true},   {"QUJD", true},  {"QQ", false},
      {"QQ=", false},   {"QQ===", false}, {"QR==", false}, {" QQ==", false}, {"QQ==\n", false},
      {"-_8=", false},  {"+/8=", true},   {"Q=Q=", false},
  };
  // Strict decoding accepts only the standard alphabet. Lengths must be a multiple of 4, with `=`
  // only at the end. Unused bits must be zero, which is why "QR==" fails. Whitespace is not
  // allowed, and the empty string decodes successfully.
  for (const auto& [text, ok] : cases) EXPECT_EQ(base64_decode_strict(text).has_value(), ok) << text;
  EXPECT_EQ(base64_encode("A"), "QQ==");
}

TEST(RecoveryArtifacts, AuthorizationTimeWindows) {
  const auto key = make_vendor_test_key();
  const RecoveryRequest request = sample_request(kMachine, kCreated);
  struct Case {
    std::string name;
    std::int64_t issued;
    std::int64_t validity;
    std::int64_t now;
    std::string expected;  // "" = accepted
  };
  const std::int64_t req_expires = request.expires_at;
  // The validity must be between 1 and 1800 seconds. The issue time may not precede the request's
  // creation, and the authorisation may end no later than the request does. `now` must lie in the
  // half-open range from issue to expiry. For example, issued at kCreated + 50 with 600 seconds,
  // kCreated + 649 passes, kCreated + 650 is `kRecoveryExpired`, and kCreated + 49 is
  // `kRecoveryInvalid`.
  const std::vector<Case> cases = {
      {"inside", kCreated, 600, kCreated + 10, ""},
      {"1800 seconds", kCreated, 1800, kCreated, ""},
      {"1801 seconds", kCreated, 1801, kCreated, kRecoveryInvalid},
      {"issued before creation", kCreated - 1, 600, kCreated, kRecoveryInvalid},
      {"ends with the request", req_expires - 600, 600, req_expires - 600, ""},
      {"ends after the request", req_expires - 599, 600, req_expires - 599, kRecoveryInvalid},
      {"zero validity", kCreated, 0, kCreated, kRecoveryInvalid},
      {"now at issue", kCreated + 50, 600, kCreated + 50, ""},
      {"last second", kCreated + 50, 600, kCreated + 649, ""},
      {"at expiry", kCreated + 50, 600, kCreated + 650, kRecoveryExpired},
      {"before issue", kCreated + 50, 600, kCreated + 49, kRecoveryInvalid},
  };
  for (const auto& c : cases) {
    auto authorization = sample_authorization(request, c.issued, c.validity);
    // Each case signs its own authorisation with the test key, so only the time values differ
    // between cases.
    auto verified = verify_vendor_authorization(sign_authorization(key, authorization), key.public_key, kMachine, c.now);
    if (c.expected.empty()) {
      ASSERT_TRUE(verified.ok()) << c.name << ": " << verified.error();
      EXPECT_EQ(verified->authorization_id, authorization.authorization_id);
      // The verified authorisation must round-trip to the same canonical text that was signed.
      EXPECT_EQ(write_canonical_authorization(*verified), write_canonical_authorization(authorization));
    } else {
      ASSERT_FALSE(verified.ok()) << c.name;
      EXPECT_EQ(verified.error(), c.expected) << c.name;
    }
  }
}

TEST(RecoveryArtifacts, AuthorizationSignatureAndFormRefusals) {
  const auto key = make_vendor_test_key();
  const auto other_key = make_vendor_test_key();
  const RecoveryRequest request = sample_request(kMachine, kCreated);
  const RecoveryAuthorization authorization = sample_authorization(request, kCreated, 600);
  const std::string payload = write_canonical_authorization(authorization);
  const std::string good = sign_payload(key, payload);
  const std::string payload_b64 = base64_encode(payload);
  const auto& tag = signing_context_tag();
  // The signature is computed over the context tag bytes followed by the payload. It is made by
  // hand here so that cases can assemble envelopes with altered signature encodings.
  const std::string signature = test_support::sign_bytes(key, std::string(tag.begin(), tag.end()) + payload);
  const std::string sig_b64 = base64_encode(signature);
  // Builds an envelope with the payload first; the second case shows the key order may also be
  // reversed.
  auto envelope = [](const std::string& p, const std::string& s) {
    return R"({"payload":")" + p + R"(","signature":")" + s + R"("})";
  };
  // Assumes `from` occurs in `text`; `find` returning npos would make `replace` throw.
  auto replace_first = [](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Swaps `+` and `/` for their URL-safe counterparts. If the signature's base64 contains neither,
  // the text is unchanged, and that case then expects acceptance.
  std::string url_safe = sig_b64;
  for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  // Cuts the signature's base64 at its first `=`, removing the padding.
  const std::string unpadded = sig_b64.substr(0, sig_b64.find('='));

  struct Case {
    std::string name;
    std::string text;
    std::string installation;
    std::int64_t now;
    std::string expected;
  };
  // kCreated + 600 is issue time plus validity, the first second at which the authorisation counts
  // as expired.
  const std::int64_t expired_now = kCreated + 600;
  // Whitespace and key order in the outer envelope are free. The signed payload must be the exact
  // canonical bytes, though, so a valid signature over re-spaced, re-escaped or reordered JSON is
  // refused. The signature must be exactly 64 bytes in padded standard base64, and the envelope
  // must hold only its two keys. Expiry is reported only when the signature and the installation
  // both pass; otherwise the result is `kRecoveryInvalid`.
  const std::vector<Case> cases = {
      {"sound", good, kMachine, kCreated, ""},
      {"reverse order and line breaks",
       "\n{\r\n\"signature\" :\t\"" + sig_b64 + "\",\n\"payload\":\"" + payload_b64 + "\"\n}\n", kMachine, kCreated, ""},
      {"space after a colon, signed", sign_payload(key, replace_first(payload, "\"version\":", "\"version\": ")),
       kMachine, kCreated, kRecoveryInvalid},
      {"escape where none is needed, signed",
       sign_payload(key, replace_first(payload, "\"format\":\"tavrel-recovery\"", "\"format\":\"tavrel\\u002drecovery\"")),
       kMachine, kCreated, kRecoveryInvalid},
      {"keys in another order, signed",
       sign_payload(key, "{\"version\":1," + replace_first(payload, "\"version\":1,", "").substr(1)), kMachine, kCreated,
       kRecoveryInvalid},
      {"signed without the tag", envelope(payload_b64, base64_encode(test_support::sign_bytes(key, payload))),
       kMachine, kCreated, kRecoveryInvalid},
      {"signed by another key", sign_payload(other_key, payload), kMachine, kCreated, kRecoveryInvalid},
      {"unpadded signature", envelope(payload_b64, unpadded), kMachine, kCreated, kRecoveryInvalid},
      {"URL-safe signature", envelope(payload_b64, url_safe), kMachine, kCreated,
       url_safe == sig_b64 ? "" : kRecoveryInvalid},
      {"signature with a line break", envelope(payload_b64, sig_b64.substr(0, 40) + "\\n" + sig_b64.substr(40)),
       kMachine, kCreated, kRecoveryInvalid},
      {"63-byte signature", envelope(payload_b64, base64_encode(signature.substr(0, 63))), kMachine, kCreated,
       kRecoveryInvalid},
      {"65-byte signature", envelope(payload_b64, base64_encode(signature + "x")), kMachine, kCreated, kRecoveryInvalid},
      {"third key", replace_first(good, "{", "{\"note\":\"x\","), kMachine, kCreated, kRecoveryInvalid},
      {"payload twice", replace_first(good, "{", "{\"payload\":\"" + payload_b64 + "\","), kMachine, kCreated,
       kRecoveryInvalid},
      {"other installation", good, "11111111-2222-4333-8444-555555555555", kCreated, kRecoveryInvalid},
      {"other installation and expired", good, "11111111-2222-4333-8444-555555555555", expired_now, kRecoveryInvalid},
      {"expired and badly signed", sign_payload(other_key, payload), kMachine, expired_now, kRecoveryInvalid},
      {"expired and sound", good, kMachine, expired_now, kRecoveryExpired},
      {"not JSON", "TVL-RCV-abc", kMachine, kCreated, kRecoveryInvalid},
      {"NUL then trailing text", good + std::string("\0 trailing", 10), kMachine, kCreated, kRecoveryInvalid},
      {"byte-order mark first", "\xEF\xBB\xBF" + good, kMachine, kCreated, kRecoveryInvalid},
  };
  // The key and installation vary per case, so a mismatch on either one leads to refusal.
  for (const auto& c : cases) {
    auto verified = verify_vendor_authorization(c.text, key.public_key, c.installation, c.now);
    if (c.expected.empty()) {
      EXPECT_TRUE(verified.ok()) << c.name;
    } else {
      ASSERT_FALSE(verified.ok()) << c.name;
      EXPECT_EQ(verified.error(), c.expected) << c.name;
    }
  }

  // A weak verification key (the identity point, of small order) is refused whatever is signed.
  VendorKey identity{};
  // The key starts zero-initialised, so this single byte is its only non-zero content.
  identity[0] = 1;
  EXPECT_EQ(verify_vendor_authorization(good, identity, kMachine, kCreated).error(), kRecoveryInvalid);
}

}  // namespace
}  // namespace tavrel::access
