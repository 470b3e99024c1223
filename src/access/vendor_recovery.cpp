/*
 * Implements administrator password recovery through a vendor-signed authorization.
 * create_vendor_recovery_request stores a PENDING canonical request, save_recovery_request writes
 * that exact text to a file, and read_recovery_artifact reads the signed answer.
 * import_vendor_authorization verifies the artifact, refuses one already consumed, and requires a
 * matching pending request and a still-active administrator; inspect, stage and complete all start
 * from it. Staging stores a new password hash and key verifier against the request. Completion
 * checks both against what the user re-enters, then replaces the password, recovery owner and
 * request states in one transaction.
 */
#include "access/vendor_recovery.hpp"

#include <sodium.h>

#include <array>
#include <limits>

#include "core/json.hpp"
#include "core/unicode_text.hpp"
#include "database/audit_log.hpp"
#include "files/file_errors.hpp"
#include "files/native_files.hpp"
#include "platform/paths.hpp"
#include "platform/random.hpp"
#include "access/password.hpp"
#include "access/recovery.hpp"
#include "access/recovery_key.hpp"
#include "access/write_transaction.hpp"

namespace tavrel::access {

namespace {

// The number of random bytes in a request nonce, and also the size of random_upper_hex's buffer.
constexpr std::size_t kNonceBytes = 32;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";


// Each random byte becomes two uppercase hex digits, high nibble first: 0xA7 gives "A7", so 32
// bytes give 64 characters.
std::string random_upper_hex(std::size_t bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<std::uint8_t, kNonceBytes> random{};
  platform::fill_random(random.data(), bytes);
  std::string text;
  text.reserve(bytes * 2);
  for (std::size_t i = 0; i < bytes; ++i) {
    text.push_back(kDigits[random[i] >> 4]);
    text.push_back(kDigits[random[i] & 0x0F]);
  }
  return text;
}

}  // namespace

Status require_admin_target(database::Connection& connection, std::string_view user_id) {
  return require_active_administrator(connection, user_id);
}

// Recovery events record no acting user; entity is the affected account id when it is known.
Status write_recovery_event(database::Connection& connection, std::string_view action,
                            const std::optional<std::string>& entity) {
  std::optional<std::string_view> entity_id;
  if (entity) entity_id = *entity;
  if (!database::write_audit_log(connection, std::nullopt, action, kRecoveryModule, "user", entity_id, action, "{}")) {
    return storage_failure();
  }
  return {};
}

Result<RecoveryAuthorization> import_vendor_authorization(database::Connection& connection,
                                                          const VendorRecoveryContext& context,
                                                          std::string_view artifact) {
  auto authorization =
      verify_vendor_authorization(artifact, context.vendor_key, context.installation_id, context.now);
  // Whatever verify_vendor_authorization rejects is returned unchanged, before any query runs.
  if (!authorization) return authorization;
  const RecoveryRequest& request = authorization->request;

  std::optional<std::string> stored_json;
  try {
    // Finding either id in the consumed table blocks the artifact, so neither the same
    // authorization nor another one for the same request can be applied after completion.
    auto replay = connection.prepare(
        "SELECT EXISTS(SELECT 1 FROM vendor_recovery_consumed WHERE authorization_id=?1 OR request_id=?2)");
    replay.bind_all(authorization->authorization_id, request.request_id);
    if (!replay.step()) return storage_failure();
    if (replay.get_int64(0) != 0) return fail(std::string(kRecoveryReplay));

    auto pending = connection.prepare(
        "SELECT request_json FROM vendor_recovery_requests WHERE id=?1 AND user_id=?2 AND state='PENDING'");
    pending.bind_all(request.request_id, request.target_admin_id);
    // With no pending row for this request and target, stored_json stays empty, which is rejected
    // below as invalid rather than as a storage error.
    if (pending.step()) stored_json = pending.get_text(0);
  } catch (const database::SqliteError&) {
    return storage_failure();
  }

  auto canonical = validate_recovery_request(request);
  if (!canonical) return fail(canonical.error());
  // The request is rebuilt into canonical text and must equal the stored request_json byte for
  // byte. A request changed after creation, or one superseded by a newer request, therefore fails.
  if (!core::is_valid_utf8(*canonical) || !stored_json || *stored_json != *canonical) return invalid();
  // The target must still be an active administrator at import time, not only when the request was
  // made.
  if (auto target = require_admin_target(connection, request.target_admin_id); !target) return fail(target.error());
  return authorization;
}

Result<RecoveryAuthorization> import_vendor_authorization_audited(database::Connection& connection,
                                                                  const VendorRecoveryContext& context,
                                                                  std::string_view artifact) {
  auto authorization = import_vendor_authorization(connection, context, artifact);
  if (authorization) return authorization;
  const std::string& code = authorization.error();
  const char* action = code == kRecoveryReplay ? kEventReplayBlocked : kEventImportFailed;
  // A failing audit write replaces the import's own error with a storage failure.
  if (!write_recovery_event(connection, action, std::nullopt)) return storage_failure();
  return authorization;
}

Result<std::string> inspect_vendor_authorization(database::Connection& connection, const VendorRecoveryContext& context,
                                                 std::string_view artifact) {
  auto authorization = import_vendor_authorization_audited(connection, context, artifact);
  if (!authorization) return fail(authorization.error());
  const std::string& target = authorization->request.target_admin_id;
  // The authorized event is written before the username lookup and outside any transaction opened
  // here.
  if (auto event = write_recovery_event(connection, kEventAuthorized, target); !event) return fail(event.error());
  try {
    auto select = connection.prepare("SELECT username FROM users WHERE id=?1");
    select.bind(1, target);
    if (!select.step()) return storage_failure();
    return select.get_text(0);
  } catch (const database::SqliteError&) {
    return storage_failure();
  }
}

Result<std::string> create_vendor_recovery_request(database::Connection& connection,
                                                   const VendorRecoveryContext& context, std::string_view username) {
  const std::string_view trimmed = core::trim_white_space(username);
  // The byte limit applies to the untrimmed input. Blank input, an unknown name and a
  // non-administrator name all give the same invalid result.
  if (username.size() > kMaxRecoveryUsernameBytes || trimmed.empty()) return invalid();

  WriteTransaction transaction(connection);
  if (!transaction.begin()) return storage_failure();

  std::string user_id;
  try {
    auto select = connection.prepare(
        "SELECT u.id FROM users u JOIN roles r ON r.id=u.role_id WHERE u.username=?1 AND u.is_active=1 AND "
        "r.name='Administrator'");
    select.bind(1, trimmed);
    if (!select.step()) return invalid();
    user_id = select.get_text(0);
  } catch (const database::SqliteError&) {
    return storage_failure();
  }

  RecoveryRequest request;
  request.format = kRequestFormat;
  request.version = kArtifactVersion;
  request.product_id = platform::kApplicationIdentifier;
  request.request_id = platform::new_uuid_v4();
  request.machine_id = context.installation_id;
  request.target_admin_id = user_id;
  request.nonce = random_upper_hex(kNonceBytes);
  request.created_at = context.now;
  // expires_at is now plus the validity window; a sum that would overflow makes the request
  // invalid.
  if (__builtin_add_overflow(context.now, kMaxRequestValiditySeconds, &request.expires_at)) return invalid();
  request.operation = kRecoveryOperation;

  auto canonical = validate_recovery_request(request);
  if (!canonical) return fail(canonical.error());
  if (!core::is_valid_utf8(*canonical)) return invalid();

  try {
    // Earlier pending requests of this administrator are invalidated and their staged values
    // cleared, so only the new one stays pending.
    connection
        .prepare(
            "UPDATE vendor_recovery_requests SET state='INVALIDATED',pending_verifier=NULL,"
            "pending_authorization=NULL,pending_password_hash=NULL WHERE user_id=?1 AND state='PENDING'")
        .bind(1, user_id)
        .run();
    connection
        .prepare(
            "INSERT INTO vendor_recovery_requests(id,user_id,request_json,state) VALUES(?1,?2,?3,'PENDING')")
        .bind_all(request.request_id, user_id, *canonical)
        .run();
  } catch (const database::SqliteError&) {
    return storage_failure();
  }
  if (auto event = write_recovery_event(connection, kEventRequestCreated, user_id); !event) {
    return fail(event.error());
  }
  if (!transaction.commit()) return storage_failure();
  // The caller gets the same canonical text that was stored, which save_recovery_request later
  // requires unchanged.
  return std::move(canonical).value();
}

Result<std::string> stage_vendor_recovery(database::Connection& connection, const VendorRecoveryContext& context,
                                          std::string_view artifact, std::string_view new_password) {
  // The first import runs outside the transaction so that its failure event is recorded. The same
  // checks are repeated inside the transaction before anything is written.
  if (auto audited = import_vendor_authorization_audited(connection, context, artifact); !audited) {
    return fail(audited.error());
  }
  // Hashing and key generation run before the transaction begins, keeping the slow work out of it.
  auto password_hash = hash_password(new_password);
  if (!password_hash) return fail(std::string(kPasswordPolicyCode));
  auto generated = generate_recovery_key();
  if (!generated) return fail(generated.error());
  // The plaintext key is wiped when the function returns on any path; on success this happens
  // after it is copied into the result.
  WipeOnExit wipe_key(generated->key);

  WriteTransaction transaction(connection);
  if (!transaction.begin()) return storage_failure();
  auto authorization = import_vendor_authorization(connection, context, artifact);
  if (!authorization) return fail(authorization.error());
  try {
    // A later stage for the same request overwrites these three values; nothing else changes until
    // completion.
    connection
        .prepare(
            "UPDATE vendor_recovery_requests SET pending_verifier=?1,pending_authorization=?2,"
            "pending_password_hash=?3 WHERE id=?4")
        .bind_all(generated->verifier, authorization->authorization_id, *password_hash,
                  authorization->request.request_id)
        .run();
  } catch (const database::SqliteError&) {
    return storage_failure();
  }
  if (!transaction.commit()) return storage_failure();
  return std::string(generated->key);
}

Status complete_vendor_recovery(database::Connection& connection, const VendorRecoveryContext& context,
                                std::string_view artifact, std::string_view new_password,
                                std::string_view replacement_key) {
  if (auto audited = import_vendor_authorization_audited(connection, context, artifact); !audited) {
    return fail(audited.error());
  }
  // Only lengths are checked before the transaction; the password itself is matched below against
  // the hash staged earlier.
  if (replacement_key.size() > kMaxRecoveryKeyInputBytes || new_password.size() < kPasswordMinBytes ||
      new_password.size() > kPasswordMaxBytes) {
    return fail(std::string(kPasswordPolicyCode));
  }

  WriteTransaction transaction(connection);
  if (!transaction.begin()) return storage_failure();
  auto authorization = import_vendor_authorization(connection, context, artifact);
  if (!authorization) return fail(authorization.error());
  const std::string& authorization_id = authorization->authorization_id;
  const std::string& request_id = authorization->request.request_id;
  const std::string& target = authorization->request.target_admin_id;

  std::optional<std::string> staged_verifier;
  std::optional<std::string> staged_password_hash;
  try {
    auto select = connection.prepare(
        "SELECT pending_verifier,pending_password_hash FROM vendor_recovery_requests WHERE id=?1 AND "
        "pending_authorization=?2");
    select.bind_all(request_id, authorization_id);
    if (!select.step()) return storage_failure();
    staged_verifier = select.get_optional_text(0);
    staged_password_hash = select.get_optional_text(1);
  } catch (const database::SqliteError&) {
    return storage_failure();
  }
  if (!staged_verifier || !staged_password_hash) return invalid();
  // Both the replacement key and the new password must match what staging stored, so completion
  // needs the key shown at staging.
  if (!verify_password(replacement_key, *staged_verifier)) return invalid();
  if (!verify_password(new_password, *staged_password_hash)) return invalid();

  try {
    // The staged hash itself becomes the password hash; the plain password was used only to verify
    // it.
    connection.prepare("UPDATE users SET password_hash=?1,updated_at=CURRENT_TIMESTAMP WHERE id=?2")
        .bind_all(*staged_password_hash, target)
        .run();
    connection
        .prepare(
            "INSERT INTO password_changes(user_id,required) VALUES(?1,0) ON CONFLICT(user_id) DO UPDATE SET "
            "required=0")
        .bind(1, target)
        .run();
    connection.prepare("DELETE FROM sessions WHERE user_id=?1").bind(1, target).run();
    // The single recovery owner row now points to the target with the staged verifier, and its
    // pending verifier, failure count and retry time are reset.
    connection
        .prepare(
            "INSERT INTO recovery_owner(singleton,user_id,verifier) VALUES(1,?1,?2) ON CONFLICT(singleton) DO "
            "UPDATE SET user_id=excluded.user_id,verifier=excluded.verifier,pending_verifier=NULL,failures=0,"
            "retry_after=0")
        .bind_all(target, *staged_verifier)
        .run();
    // Every row of recovery_requests is marked consumed, with no filter.
    connection.prepare("UPDATE recovery_requests SET consumed=1").run();
    // Of the target's pending requests, this one becomes CONSUMED and any others INVALIDATED, all
    // with their staged values cleared.
    connection
        .prepare(
            "UPDATE vendor_recovery_requests SET state=CASE WHEN id=?1 THEN 'CONSUMED' ELSE 'INVALIDATED' END,"
            "pending_verifier=NULL,pending_authorization=NULL,pending_password_hash=NULL WHERE user_id=?2 AND "
            "state='PENDING'")
        .bind_all(request_id, target)
        .run();
    // The import's replay check finds this row afterwards, which blocks the same artifact from
    // being applied again.
    connection.prepare("INSERT INTO vendor_recovery_consumed VALUES(?1,?2,?3)")
        .bind_all(authorization_id, request_id, context.now)
        .run();
  } catch (const database::SqliteError&) {
    return storage_failure();
  }
  // Both events are written inside the transaction, and a failing write returns before commit.
  if (auto event = write_recovery_event(connection, kEventCompleted, target); !event) return event;
  if (auto event = write_recovery_event(connection, kEventVendorKeyRotated, target); !event) return event;
  if (!transaction.commit()) return storage_failure();
  return {};
}

Result<std::string> read_recovery_artifact(std::string_view path) {
  auto bytes = files::read_checked_file(path, {kRecoveryArtifactExtension}, kMaxArtifactBytes);
  if (!bytes) {
    // An oversized file is reported as invalid; other file errors pass through unchanged.
    if (bytes.error() == files::kFileTooLarge) return invalid();
    return fail(bytes.error());
  }
  std::string text = std::move(bytes).value();
  if (!core::is_valid_utf8(text)) return invalid();
  // A leading byte order mark is removed only after the UTF-8 check has passed.
  if (std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.erase(0, kByteOrderMark.size());
  }
  return text;
}

Status save_recovery_request(const database::Database& database, std::string_view request, std::string_view path) {
  auto parsed = parse_recovery_request(request);
  if (!parsed) return fail(parsed.error());
  {
    // The connection exists only inside this block, so it is released before the file is written.
    auto connection = database::connect(database);
    if (!connection) return fail(connection.error());
    try {
      auto select = connection.value()->prepare(
          "SELECT EXISTS(SELECT 1 FROM vendor_recovery_requests WHERE id=?1 AND request_json=?2 AND "
          "state='PENDING')");
      select.bind_all(parsed->request_id, request);
      if (!select.step()) return storage_failure();
      // The text must equal a pending request exactly, so a changed or superseded request is
      // refused.
      if (select.get_int64(0) == 0) return invalid();
    } catch (const database::SqliteError&) {
      return storage_failure();
    }
  }
  // The destination is checked against the data directory and the request extension before the new
  // file is written.
  auto destination = files::validate_save_path(database.data_dir.string(), path, kRecoveryRequestExtension);
  if (!destination) return fail(destination.error());
  return files::write_new_file(*destination, request);
}

}  // namespace tavrel::access
