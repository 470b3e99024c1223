#pragma once

// Support recovery: the administrator asks the vendor's support for a signed authorisation bound to
// one pending request of this installation, then uses it to set a new password and take a new owner
// recovery key. The application never decides alone: the signature, the trusted time and its own
// records must all agree before anything changes.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/database.hpp"
#include "database/sqlite.hpp"
#include "access/recovery_artifacts.hpp"
#include "access/recovery_clock.hpp"

namespace tavrel::access {

inline constexpr const char* kRecoveryReplay = "RECOVERY_REPLAY";
inline constexpr const char* kRecoveryRequestExtension = "tavrel-recovery-request";
inline constexpr const char* kRecoveryArtifactExtension = "tavrel-recovery";
inline constexpr std::size_t kMaxRecoveryUsernameBytes = 512;

inline constexpr const char* kEventRequestCreated = "ADMIN_VENDOR_RECOVERY_REQUEST_CREATED";
inline constexpr const char* kEventAuthorized = "ADMIN_VENDOR_RECOVERY_AUTHORIZED";
inline constexpr const char* kEventReplayBlocked = "ADMIN_VENDOR_RECOVERY_REPLAY_BLOCKED";
inline constexpr const char* kEventImportFailed = "ADMIN_VENDOR_RECOVERY_IMPORT_FAILED";
inline constexpr const char* kEventCompleted = "ADMIN_VENDOR_RECOVERY_COMPLETED";
inline constexpr const char* kEventVendorKeyRotated = "ADMIN_VENDOR_RECOVERY_KEY_ROTATED";

// Succeeds when the user is an active Administrator; "RECOVERY_INVALID" / "AUTH_STORAGE".
Status require_admin_target(database::Connection& connection, std::string_view user_id);

// One support-recovery security event (no actor, metadata "{}"); "AUTH_STORAGE" on failure.
Status write_recovery_event(database::Connection& connection, std::string_view action,
                            const std::optional<std::string>& entity);

// Signature, form and time; then replay; then the stored pending request byte for byte; then the
// target account. Writes nothing.
Result<RecoveryAuthorization> import_vendor_authorization(database::Connection& connection,
                                                          const VendorRecoveryContext& context,
                                                          std::string_view artifact);
// The same, recording a failure event (outside any transaction) when it refuses.
Result<RecoveryAuthorization> import_vendor_authorization_audited(database::Connection& connection,
                                                                  const VendorRecoveryContext& context,
                                                                  std::string_view artifact);
// The audited import, an "authorized" event and the target's user name.
Result<std::string> inspect_vendor_authorization(database::Connection& connection, const VendorRecoveryContext& context,
                                                 std::string_view artifact);

// Records a new pending request for the administrator named and answers its canonical JSON.
Result<std::string> create_vendor_recovery_request(database::Connection& connection,
                                                   const VendorRecoveryContext& context, std::string_view username);
// Stages the new password's hash and a new owner key on the request; answers the key text.
Result<std::string> stage_vendor_recovery(database::Connection& connection, const VendorRecoveryContext& context,
                                          std::string_view artifact, std::string_view new_password);
// Completes the recovery staged with this authorisation.
Status complete_vendor_recovery(database::Connection& connection, const VendorRecoveryContext& context,
                                std::string_view artifact, std::string_view new_password,
                                std::string_view replacement_key);

// Reads an authorisation file (extension "tavrel-recovery", at most 16384 bytes, UTF-8, a leading
// byte-order mark removed).
Result<std::string> read_recovery_artifact(std::string_view path);

// Saves the exact stored JSON of a pending request to a new file outside the data directory.
Status save_recovery_request(const database::Database& database, std::string_view request, std::string_view path);

}  // namespace tavrel::access
