/*
 * Keeps one sealed database row holding the latest time a support-recovery command accepted, and
 * builds the context each such command runs with. A time is written as the prefix, the scope, a
 * bar and decimal digits, then sealed with the platform's data protection. Reading unseals it,
 * demands the same prefix and scope, and parses the digits back. open_vendor_recovery_context
 * checks the installation identifier, then decodes the vendor key, then advances the clock on a
 * connection of its own, so a key that fails to decode leaves the clock untouched.
 */
#include "access/recovery_clock.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/unicode_text.hpp"
#include "platform/clock.hpp"
#include "platform/data_protection.hpp"
#include "platform/environment.hpp"

namespace tavrel::access {

namespace {

// Base64 of 32 bytes: 43 characters of data plus one "=" of padding.
constexpr std::size_t kVendorKeyTextLength = 44;

// A signed 64-bit decimal integer: digits with at most one leading sign, nothing else.
std::optional<std::int64_t> parse_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A bare sign and the empty text are both refused.
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (__builtin_mul_overflow(value, 10, &value)) return std::nullopt;
    // A negative number is built by subtracting each digit, so -9223372036854775808 parses even
    // though its magnitude has no positive int64 form; any step past either end returns nothing.
    if (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value)) {
      return std::nullopt;
    }
  }
  return value;
}

}  // namespace

std::optional<std::string> dpapi_transform(std::string_view bytes, ProtectionDirection direction) {
  auto result = direction == ProtectionDirection::Protect ? platform::protect(bytes) : platform::unprotect(bytes);
  if (!result) return std::nullopt;
  return std::move(result).value();
}

std::optional<std::string> write_clock_evidence(std::string_view scope, std::int64_t time) {
  // Times below 1 are refused here and again when read, so a stored evidence that is accepted
  // holds a positive time.
  if (time < 1) return std::nullopt;
  std::string text = kClockEvidencePrefix;
  text += scope;
  text += '|';
  text += std::to_string(time);
  return dpapi_transform(text, ProtectionDirection::Protect);
}

std::optional<std::int64_t> read_clock_evidence(std::string_view scope, std::string_view stored) {
  // The size bound applies to the sealed bytes, before anything is unsealed.
  if (stored.size() > kMaxClockEvidenceBytes) return std::nullopt;
  auto text = dpapi_transform(stored, ProtectionDirection::Unprotect);
  if (!text || !core::is_valid_utf8(*text)) return std::nullopt;
  std::string expected = kClockEvidencePrefix;
  expected += scope;
  expected += '|';
  // The "<=" also refuses text that holds only the prefix and scope with no digits; evidence
  // sealed for another scope fails the comparison.
  if (text->size() <= expected.size() || text->compare(0, expected.size(), expected) != 0) return std::nullopt;
  auto time = parse_decimal(std::string_view(*text).substr(expected.size()));
  if (!time || *time < 1) return std::nullopt;
  return time;
}

Result<std::int64_t> advance_recovery_clock(database::Connection& connection, std::string_view scope,
                                            std::int64_t now) {
  std::optional<std::string> stored;
  try {
    auto select = connection.prepare("SELECT evidence FROM vendor_recovery_clock WHERE singleton=1");
    if (select.step()) {
      // An evidence that is not a blob, NULL included, is a storage failure rather than a clock
      // failure.
      if (sqlite3_column_type(select.handle(), 0) != SQLITE_BLOB) return fail(std::string(kAuthStorage));
      stored = select.get_blob(0);
    }
  } catch (const database::SqliteError&) {
    return fail(std::string(kAuthStorage));
  }
  // No row yet means the first command, and any positive now is accepted and recorded.
  if (stored) {
    auto recorded = read_clock_evidence(scope, *stored);
    // Only a time earlier than the recorded one is refused; an equal time passes, so two commands
    // in the same second both proceed.
    if (!recorded || now < *recorded) return fail(std::string(kRecoveryClock));
  }
  auto evidence = write_clock_evidence(scope, now);
  if (!evidence) return fail(std::string(kRecoveryClock));
  try {
    // The upsert on singleton 1 keeps the clock in a single row.
    connection
        .prepare(
            "INSERT INTO vendor_recovery_clock VALUES(1,?1) ON CONFLICT(singleton) DO UPDATE SET "
            "evidence=excluded.evidence")
        .bind_blob(1, evidence->data(), evidence->size())
        .run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kAuthStorage));
  }
  return now;
}

const std::string& vendor_public_key_text() {
  // Initialised once per process, on first call; later changes to the environment are not seen.
  static const std::string text = [] {
    return platform::environment_variable(kVendorPublicKeyVariable).value_or(kBuiltInVendorPublicKey);
  }();
  return text;
}

Result<VendorKey> decode_vendor_key(std::string_view text) {
  // The length is checked before decoding, so only the 44-character padded form is accepted.
  if (text.size() != kVendorKeyTextLength) return fail(std::string(kRecoveryInvalid));
  auto bytes = base64_decode_strict(text);
  if (!bytes || bytes->size() != kVendorKeyBytes) return fail(std::string(kRecoveryInvalid));
  VendorKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

std::int64_t current_unix_time() {
  // duration_cast truncates, so a clock at 100.9 seconds past the epoch gives 100.
  return std::chrono::duration_cast<std::chrono::seconds>(platform::clock().now().time_since_epoch())
      .count();
}

Result<VendorRecoveryContext> open_vendor_recovery_context(const database::Database& database,
                                                           const Result<std::string>& installation_id,
                                                           std::int64_t now) {
  if (!installation_id) return fail(std::string(kRecoveryInvalid));
  auto key = decode_vendor_key(vendor_public_key_text());
  if (!key) return fail(key.error());
  {
    auto connection = database::connect(database);
    if (!connection) return fail(connection.error());
    auto advanced = advance_recovery_clock(*connection.value(), installation_id.value(), now);
    if (!advanced) return fail(advanced.error());
  }
  return VendorRecoveryContext{installation_id.value(), now, key.value()};
}

}  // namespace tavrel::access
