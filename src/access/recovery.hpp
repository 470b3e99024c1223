#pragma once

// The owner recovery key at work: its throttled check, the security events of account recovery,
// and the two-step recovery of the administrator account with it (prepare, then recover), plus
// the issue of a new key by a signed-in administrator. The administrator test and the plain
// security-event writer it shares with password resets are in access/administrator_checks.
//
// The key text never goes into the database, a log or an audit row: only its verifier is stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/database.hpp"
#include "database/sqlite.hpp"
#include "access/administrator_checks.hpp"

namespace tavrel::access {

inline constexpr const char* kPasswordPolicyCode = "PASSWORD_POLICY";
inline constexpr const char* kAuthStorageCode = "AUTH_STORAGE";

// A recovery step refused because the stored data could not be read or written.
inline Failure<std::string> storage_failure() { return fail(std::string(kAuthStorageCode)); }
inline constexpr const char* kForbiddenCode = "FORBIDDEN";

// Longest key text (as received) that is examined at all.
inline constexpr std::size_t kMaxRecoveryKeyInputBytes = 256;
// Waiting time after every examined rejection, and the cap of the failure count.
inline constexpr std::int64_t kRecoveryRetryDelaySeconds = 60;
inline constexpr std::int64_t kMaxRecoveryFailures = 10;

inline constexpr const char* kRecoveryModule = "authentication";
inline constexpr const char* kEventKeyFailed = "ADMIN_RECOVERY_KEY_FAILED";
inline constexpr const char* kEventKeyUsed = "ADMIN_RECOVERY_KEY_USED";
inline constexpr const char* kEventKeyRotated = "ADMIN_RECOVERY_KEY_ROTATED";

// "ADMIN_RECOVERY_KEY_FAILED" for the owner (none when there is no owner row) with the metadata
// {"category":"rejected","throttled":<flag>}. Any failure is "AUTH_STORAGE".
Status write_recovery_key_failure(database::Connection& connection, const std::optional<std::string>& owner,
                                  bool throttled);

struct RecoveryKeyCheck {
  bool accepted = false;
  std::optional<std::string> owner;  // the owner's user id when there is an owner row
};

// The throttled check of an owner key typed by the user, inside the caller's "BEGIN IMMEDIATE"
// transaction. A rejection has already been recorded (throttle and event); the caller commits and
// answers "RECOVERY_INVALID". Error: "AUTH_STORAGE".
Result<RecoveryKeyCheck> check_recovery_key(database::Connection& connection, std::string_view key, std::int64_t now);

// Where the recovery commands take their current time (whole Unix seconds). Tests may pass their own.
using NowSource = std::int64_t (*)();

// Step 1 of a recovery: checks the owner key and the new password's length, stages the verifier of
// a replacement key and answers the key text.
Result<std::string> prepare_admin_recovery(const database::Database& database, std::string_view key,
                                           std::string_view new_password, NowSource now);

// Step 2: checks the owner key again and the replacement key against the staged verifier, then sets
// the owner's password, makes the replacement the owner key and ends the owner's sessions.
Status recover_admin_key(const database::Database& database, std::string_view key, std::string_view new_password,
                         std::string_view replacement_key, NowSource now);

// A new owner key issued by the signed-in caller, who must be an active Administrator and becomes
// its owner. Answers the key text.
Result<std::string> provision_recovery_key(const database::Database& database,
                                           const std::optional<std::string>& session_id);

}  // namespace tavrel::access
