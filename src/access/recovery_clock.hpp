#pragma once

// The trusted recovery clock and the per-command context of support recovery.
//
// The clock is one row of `vendor_recovery_clock` holding, sealed with the user's data protection
// (platform/data_protection.hpp), the latest time any support-recovery command has accepted. A
// command whose current time lies before it is refused with "RECOVERY_CLOCK", so setting the
// computer's clock back does not reopen an expired authorisation; an evidence sealed for another
// user, another installation or edited by hand refuses every command the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/database.hpp"
#include "database/sqlite.hpp"
#include "access/recovery_artifacts.hpp"

namespace tavrel::access {

inline constexpr const char* kRecoveryClock = "RECOVERY_CLOCK";
inline constexpr const char* kClockEvidencePrefix = "tavrel-clock-v1|";
inline constexpr std::size_t kMaxClockEvidenceBytes = 4096;

// The vendor's Ed25519 public key as built into the program (44 characters of base64). Its private
// half is held by the vendor's signing tool only.
inline constexpr const char* kBuiltInVendorPublicKey = "0HfXuDrjnDYZJmbBe34YP7BDtj1aSlTLdejKMj4DJXc=";
// The only way to replace it: this environment variable, read once when the process first needs it.
inline constexpr const char* kVendorPublicKeyVariable = "TAVREL_VENDOR_PUBLIC_KEY";

enum class ProtectionDirection { Protect, Unprotect };

// The one wrapper around the user's data protection. A failure has no detail for the caller (the
// platform layer has already said what failed, with its system code, on standard error).
std::optional<std::string> dpapi_transform(std::string_view bytes, ProtectionDirection direction);

// "tavrel-clock-v1|<scope>|<time>" sealed; nothing for a time below 1 or a protection failure.
std::optional<std::string> write_clock_evidence(std::string_view scope, std::int64_t time);
// The recorded time (at least 1), or nothing when the stored value is refused.
std::optional<std::int64_t> read_clock_evidence(std::string_view scope, std::string_view stored);

// Moves the clock to `now`, or refuses: "RECOVERY_CLOCK" or "AUTH_STORAGE". Single statements
// outside any transaction, so a clock moved forward stays moved whatever the command does next.
Result<std::int64_t> advance_recovery_clock(database::Connection& connection, std::string_view scope, std::int64_t now);

// The vendor key text in force for this process: the environment variable when it is set, else
// the built-in key.
const std::string& vendor_public_key_text();
// 44 characters of standard base64 that decode to exactly 32 bytes; else "RECOVERY_INVALID".
Result<VendorKey> decode_vendor_key(std::string_view text);

// Whole seconds since the Unix epoch (UTC) from the system clock, the fraction dropped.
std::int64_t current_unix_time();

struct VendorRecoveryContext {
  std::string installation_id;
  std::int64_t now = 0;
  VendorKey vendor_key{};
};

// The installation identifier (absent: "RECOVERY_INVALID"), the time `now`, the vendor key
// ("RECOVERY_INVALID"), then the clock advanced on a connection of its own (connect's text,
// "RECOVERY_CLOCK" or "AUTH_STORAGE"). The connection is closed before it returns.
Result<VendorRecoveryContext> open_vendor_recovery_context(const database::Database& database,
                                                           const Result<std::string>& installation_id,
                                                           std::int64_t now);

}  // namespace tavrel::access
