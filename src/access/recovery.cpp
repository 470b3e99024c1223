/*
 * Runs the owner recovery key held in the single `recovery_owner` row (`singleton=1`): checking a
 * typed key with a throttle, the two-step administrator recovery, and the issue of a fresh key.
 * Each public command opens its own connection, begins a `WriteTransaction` and calls
 * `check_recovery_key` or the session checks inside it. A refusal is committed before it is
 * answered, so the raised throttle and the failure event are kept. `prepare_admin_recovery` stages
 * a replacement verifier in `pending_verifier`, and `recover_admin_key` needs that replacement key
 * before it promotes the verifier and resets the throttle.
 */
#include "access/recovery.hpp"

#include <limits>

#include "core/unicode_text.hpp"
#include "database/audit_log.hpp"
#include "access/command_guard.hpp"
#include "access/password.hpp"
#include "access/recovery_artifacts.hpp"
#include "access/recovery_key.hpp"
#include "access/write_transaction.hpp"
#include "access/password_reset.hpp"

namespace tavrel::access {

namespace {

// Holds a sum at the top of the range instead of wrapping. For example, `now = INT64_MAX - 10`
// plus 60 gives `INT64_MAX`, not a negative `retry_after` that would lift the throttle at once.
std::int64_t saturating_add(std::int64_t value, std::int64_t delta) {
  std::int64_t result = 0;
  if (__builtin_add_overflow(value, delta, &result)) return std::numeric_limits<std::int64_t>::max();
  return result;
}

// Commits a recorded refusal, then answers it (or "AUTH_STORAGE" when the commit fails).
Status commit_refusal(WriteTransaction& transaction, const char* code) {
  // The commit comes first so the throttle update and the audit row written during the check
  // survive, even though the command still fails with `code`.
  if (!transaction.commit()) return storage_failure();
  return fail(std::string(code));
}

// Only `SqliteError` becomes `false`; any other exception passes to the caller.
bool run_statement(database::Connection& connection, std::string_view sql) {
  try {
    connection.prepare(sql).run();
    return true;
  } catch (const database::SqliteError&) {
    return false;
  }
}

// Has no `WHERE` clause, so it marks every recovery request consumed, old or open.
constexpr const char* kRetireOldRequestsSql = "UPDATE recovery_requests SET consumed=1";
// Only `PENDING` vendor requests change state; their staged verifier, authorization and password
// hash are cleared with it.
constexpr const char* kInvalidatePendingSql =
    "UPDATE vendor_recovery_requests SET state='INVALIDATED',pending_verifier=NULL,pending_authorization=NULL,"
    "pending_password_hash=NULL WHERE state='PENDING'";

// Bumps the throttle after an examined rejection.
bool close_throttle(database::Connection& connection, std::int64_t now) {
  // Caps the count at 10 in the SQL itself and restarts the wait from `now`. For example, `now =
  // 1000` gives `retry_after = 1060`.
  try {
    connection.prepare("UPDATE recovery_owner SET failures=min(failures+1,10),retry_after=?1 WHERE singleton=1")
        .bind(1, saturating_add(now, kRecoveryRetryDelaySeconds))
        .run();
    return true;
  } catch (const database::SqliteError&) {
    return false;
  }
}

}  // namespace

Status write_recovery_key_failure(database::Connection& connection, const std::optional<std::string>& owner,
                                  bool throttled) {
  // Only two fixed metadata texts are possible, so nothing from the key reaches the audit row.
  const char* metadata = throttled ? R"({"category":"rejected","throttled":true})"
                                   : R"({"category":"rejected","throttled":false})";
  // With no owner row the event is written without an entity.
  std::optional<std::string_view> entity;
  if (owner) entity = *owner;
  auto written = database::write_audit_log(connection, std::nullopt, kEventKeyFailed, kRecoveryModule, "user", entity,
                                           kEventKeyFailed, metadata);
  if (!written) return storage_failure();
  return {};
}

// No owner row means no owner, no throttle and never acceptance, but the failure event is still
// written. Column 2 (`failures`) is read by the query and not used here.
Result<RecoveryKeyCheck> check_recovery_key(database::Connection& connection, std::string_view key, std::int64_t now) {
  RecoveryKeyCheck check;
  std::string verifier;
  std::int64_t retry_after = 0;
  try {
    auto select =
        connection.prepare("SELECT user_id,verifier,failures,retry_after FROM recovery_owner WHERE singleton=1");
    if (select.step()) {
      check.owner = select.get_text(0);
      verifier = select.get_text(1);
      retry_after = select.get_int64(3);
    }
  } catch (const database::SqliteError&) {
    return storage_failure();
  }

  // Throttled while `now` is strictly before `retry_after`. With `retry_after = 1060`, `now =
  // 1059` is throttled and `now = 1060` is examined.
  const bool throttled = check.owner && now < retry_after;
  // A key over 256 bytes is never verified and counts as an examined rejection. The key is trimmed
  // before the verifier check, and a correct key whose owner fails the administrator test is
  // rejected too.
  if (check.owner && !throttled && key.size() <= kMaxRecoveryKeyInputBytes) {
    if (verify_password(core::trim_white_space(key), verifier) &&
        require_active_administrator(connection, *check.owner)) {
      // Acceptance leaves `failures` and `retry_after` as they are; only a completed recovery
      // resets them.
      check.accepted = true;
      return check;
    }
  }

  // A throttled attempt does not push `retry_after` further out; it only records the event with
  // `"throttled":true`.
  if (check.owner && !throttled) {
    try {
      // The count only ever grows to its cap; the update reads it inside the same transaction.
      connection
          .prepare("UPDATE recovery_owner SET failures=min(failures+1,?1),retry_after=?2 WHERE singleton=1")
          .bind_all(kMaxRecoveryFailures, saturating_add(now, kRecoveryRetryDelaySeconds))
          .run();
    } catch (const database::SqliteError&) {
      return storage_failure();
    }
  }
  if (auto written = write_recovery_key_failure(connection, check.owner, throttled); !written) {
    return fail(written.error());
  }
  return check;
}

Result<std::string> prepare_admin_recovery(const database::Database& database, std::string_view key,
                                           std::string_view new_password, NowSource now_source) {
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  database::Connection& db = *connection.value();
  const std::int64_t now = now_source();

  WriteTransaction transaction(db);
  if (!transaction.begin()) return storage_failure();
  auto check = check_recovery_key(db, key, now);
  if (!check) return fail(check.error());
  // `commit_refusal` answers a `Status`, so its error is rewrapped for this command's
  // `Result<std::string>`.
  if (!check->accepted) return fail(commit_refusal(transaction, kRecoveryInvalid).error());

  // Lengths are counted in bytes. A bad length records one more failure event but does not raise
  // the throttle.
  if (new_password.size() < kPasswordMinBytes || new_password.size() > kPasswordMaxBytes) {
    if (auto written = write_recovery_key_failure(db, check->owner, false); !written) return fail(written.error());
    return fail(commit_refusal(transaction, kPasswordPolicyCode).error());
  }

  // A key is generated only after the owner key and the password length have passed.
  auto generated = generate_recovery_key();
  if (!generated) return fail(generated.error());
  WipeOnExit wipe_key(generated->key);
  try {
    // Overwrites any earlier staged verifier, so only the key from the latest prepare can complete
    // step 2.
    db.prepare("UPDATE recovery_owner SET pending_verifier=?1 WHERE singleton=1").bind(1, generated->verifier).run();
  } catch (const database::SqliteError&) {
    return storage_failure();
  }
  if (!transaction.commit()) return storage_failure();
  return std::string(generated->key);
}

Status recover_admin_key(const database::Database& database, std::string_view key, std::string_view new_password,
                         std::string_view replacement_key, NowSource now_source) {
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  database::Connection& db = *connection.value();
  const std::int64_t now = now_source();

  WriteTransaction transaction(db);
  if (!transaction.begin()) return storage_failure();
  auto check = check_recovery_key(db, key, now);
  if (!check) return fail(check.error());
  if (!check->accepted) return commit_refusal(transaction, kRecoveryInvalid);
  const std::string owner = *check->owner;

  // Stays empty when no replacement is staged or the column is `NULL`, and that counts as a
  // mismatch.
  std::optional<std::string> staged;
  try {
    auto select = db.prepare("SELECT pending_verifier FROM recovery_owner WHERE singleton=1");
    if (select.step()) staged = select.get_optional_text(0);
  } catch (const database::SqliteError&) {
    return storage_failure();
  }

  // Unlike the owner key, the replacement key is compared untrimmed.
  const bool replacement_matches = staged && replacement_key.size() <= kMaxRecoveryKeyInputBytes &&
                                   verify_password(replacement_key, *staged);
  if (!replacement_matches) {
    // A mismatch raises the throttle here, because `check_recovery_key` already accepted the owner
    // key and raised nothing.
    if (!close_throttle(db, now)) return storage_failure();
    if (auto written = write_recovery_key_failure(db, owner, false); !written) return written;
    return commit_refusal(transaction, kRecoveryInvalid);
  }

  // A hashing failure is answered as `PASSWORD_POLICY`, after the failure event is committed.
  auto password_hash = hash_password(new_password);
  if (!password_hash) {
    if (auto written = write_recovery_key_failure(db, owner, false); !written) return written;
    return commit_refusal(transaction, kPasswordPolicyCode);
  }

  if (auto set = set_user_password(db, owner, *password_hash, false); !set) return set;
  // Runs after the password is stored. It promotes the staged verifier, clears it, resets the
  // throttle, then retires recovery requests and pending vendor requests.
  if (!run_statement(db,
                     "UPDATE recovery_owner SET verifier=pending_verifier,pending_verifier=NULL,failures=0,"
                     "retry_after=0 WHERE singleton=1") ||
      !run_statement(db, kRetireOldRequestsSql) || !run_statement(db, kInvalidatePendingSql)) {
    return storage_failure();
  }
  // Records use of the old key, then rotation to the new one, both without an actor.
  if (auto used = write_security_event(db, std::nullopt, kEventKeyUsed, owner); !used) return used;
  if (auto rotated = write_security_event(db, std::nullopt, kEventKeyRotated, owner); !rotated) return rotated;
  if (!transaction.commit()) return storage_failure();
  return {};
}

Result<std::string> provision_recovery_key(const database::Database& database,
                                           const std::optional<std::string>& session_id) {
  auto connection = database::connect(database);
  if (!connection) return fail(connection.error());
  database::Connection& db = *connection.value();
  // Without a session the command refuses before generating a key or opening a transaction.
  if (!session_id) return fail(std::string(kForbiddenCode));

  // Made before any right is tested; thrown away if a later step refuses.
  auto generated = generate_recovery_key();
  if (!generated) return fail(generated.error());
  WipeOnExit wipe_key(generated->key);

  WriteTransaction transaction(db);
  if (!transaction.begin()) return storage_failure();
  // The session and administrator checks run inside the write transaction, so they see the same
  // state the upsert changes.
  auto caller = authorize_session_command(db, session_id, "provision_recovery_key");
  if (!caller) return fail(caller.error());
  if (auto admin = require_active_administrator(db, *caller); !admin) return fail(admin.error());
  try {
    // Creates or replaces row 1. A new owner takes over with a zero failure count, no wait and no
    // staged replacement.
    db.prepare(
          "INSERT INTO recovery_owner(singleton,user_id,verifier) VALUES(1,?1,?2) ON CONFLICT(singleton) DO UPDATE "
          "SET user_id=excluded.user_id,verifier=excluded.verifier,failures=0,retry_after=0,pending_verifier=NULL")
        .bind_all(*caller, generated->verifier)
        .run();
  } catch (const database::SqliteError&) {
    return storage_failure();
  }
  if (!run_statement(db, kRetireOldRequestsSql) || !run_statement(db, kInvalidatePendingSql)) {
    return storage_failure();
  }
  // The caller is recorded both as the actor and as the affected user.
  if (auto rotated = write_security_event(db, *caller, kEventKeyRotated, *caller); !rotated) {
    return fail(rotated.error());
  }
  if (!transaction.commit()) return storage_failure();
  return std::string(generated->key);
}

}  // namespace tavrel::access
