/*
 * Handles sign-in, restore of a remembered session and sign-out against the sessions, users, roles
 * and audit_logs tables. Sign-in verifies the password and makes a random token, storing only its
 * hash. When the user asks to be remembered, it also stores the token sealed by platform data
 * protection, after first clearing every previously stored credential. Restore opens that sealed
 * credential and verifies it against the stored hash, then rotates both the hash and the
 * credential in the same transaction. Every SQLite error maps to the generic request-failed
 * message.
 */
#include "access/auth_service.hpp"

#include <optional>

#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "files/native_files.hpp"
#include "platform/data_protection.hpp"
#include "platform/random.hpp"
#include "access/password.hpp"

namespace tavrel::access {

namespace {

// Largest UTF-8 form of a name of 128 code points; longer input is refused before it is walked.
constexpr std::size_t kMaxSignInUsernameBytes = kMaxSignInUsernameCodePoints * 4;

Failure<std::string> error(const char* text) { return fail(std::string(text)); }

// Keeps the stored hash beside the user fields, so the hash never reaches SessionUser or the
// answer.
struct UserRow {
  SessionUser user;
  std::string password_hash;
};

// The signed-in user's name as the answer shows it. It is read from the bytes as stored, with any
// sequence that is not UTF-8 (only a file changed by hand holds one) shown as U+FFFD: such a name
// never locks its user out.
std::string read_session_name(const database::Statement& row, int column) {
  return files::decode_utf8_lossy(row.get_blob(column));
}

}  // namespace

// sign_in and restore never set is_active or must_change_password, so those keys show the struct
// defaults (true, false) unless the caller changes them.
Json to_json(const SessionResult& result) {
  Json user = Json::object();
  user["id"] = result.user.id;
  user["fullName"] = result.user.full_name;
  user["username"] = result.user.username;
  user["role"] = result.user.role;
  user["isActive"] = result.user.is_active;
  user["mustChangePassword"] = result.user.must_change_password;
  Json out = Json::object();
  out["user"] = std::move(user);
  out["sessionId"] = result.session_id;
  return out;
}

Result<std::string> protect_session_credential(std::string_view bytes, CredentialDirection direction) {
  // The platform's own error is replaced by one fixed message, whichever direction was asked.
  auto result = direction == CredentialDirection::kProtect ? platform::protect(bytes) : platform::unprotect(bytes);
  if (!result) return error(kProtectedStorageUnavailable);
  return std::move(result).value();
}

Status check_sign_in_input(std::string_view username, std::string_view password) {
  // The byte test runs first and refuses a name above 512 bytes without walking it. The code-point
  // count then catches shorter names that are still too long: 129 ASCII letters are 129 bytes but
  // 129 code points, so they are refused. The password limit counts bytes. Both checks measure the
  // name before trimming.
  if (username.size() > kMaxSignInUsernameBytes || core::code_point_count(username) > kMaxSignInUsernameCodePoints ||
      password.size() > kMaxSignInPasswordBytes) {
    return error(kInvalidCredentials);
  }
  return {};
}

Result<SessionResult> sign_in(database::Connection& connection, std::string_view username, std::string_view password,
                              bool remember_me) {
  // Only the lookup name is trimmed, so "  alice " finds the user "alice".
  const std::string_view name = core::trim_white_space(username);
  std::optional<UserRow> row;
  bool active = false;
  try {
    auto query = connection.prepare(
        "SELECT u.id,u.full_name,u.username,u.password_hash,u.is_active,r.name FROM users u JOIN roles r ON "
        "r.id=u.role_id WHERE u.username=?1");
    query.bind(1, name);
    if (query.step()) {
      row.emplace();
      row->user.id = query.get_text(0);
      row->user.full_name = read_session_name(query, 1);
      row->user.username = query.get_text(2);
      row->password_hash = query.get_text(3);
      active = query.get_int64(4) != 0;
      row->user.role = query.get_text(5);
    }
  } catch (const database::SqliteError&) {
    return error(kRequestFailed);
  }
  // Unknown, inactive and wrong password answer alike; only a known, active user costs a verification.
  if (!row || !active || !verify_password(password, row->password_hash)) return error(kInvalidCredentials);

  std::string token = platform::new_uuid_v4();
  WipeOnExit wipe_token(token);
  const std::string session_id = platform::new_uuid_v4();
  auto token_hash = hash_secret(token);
  if (!token_hash) return error(kUnableToCreateSession);
  std::optional<std::string> credential;
  // The token is sealed before the transaction starts, so a protection failure leaves no session
  // row behind.
  if (remember_me) {
    auto protected_token = protect_session_credential(token, CredentialDirection::kProtect);
    if (!protected_token) return fail(protected_token.error());
    credential = std::move(protected_token.value());
  }

  try {
    database::Transaction transaction(connection, "BEGIN IMMEDIATE");
    // Clears the stored credential of every session, whatever its user, so a later restore can
    // only take up this sign-in. This happens even when remember_me is false, so a plain sign-in
    // also ends the restore of an earlier remembered session.
    connection.prepare("UPDATE sessions SET protected_credential=NULL").run();
    auto insert = connection.prepare(
        "INSERT INTO sessions(id,user_id,token_hash,persistent,expires_at,protected_credential) "
        "VALUES(?1,?2,?3,?4,datetime('now', CASE WHEN ?4 THEN '+30 days' ELSE '+8 hours' END),?5)");
    insert.bind(1, session_id).bind(2, row->user.id).bind(3, token_hash.value()).bind(4, remember_me);
    if (credential) {
      insert.bind_blob(5, credential->data(), credential->size());
    } else {
      insert.bind(5, nullptr);
    }
    insert.run();
    auto audit = connection.prepare(
        "INSERT INTO audit_logs(id,user_id,action,entity,entity_id,metadata) "
        "VALUES(?1,?2,'auth.login','user',?2,'{}')");
    audit.bind(1, platform::new_uuid_v4()).bind(2, row->user.id);
    audit.run();
    // The session row and its auth.login audit row are committed together here. Any exception
    // before this line returns request-failed without reaching the commit.
    transaction.commit();
  } catch (const database::SqliteError&) {
    return error(kRequestFailed);
  }
  // The answer carries only the session id. The token itself survives only as its hash and, when
  // remembered, as the sealed credential.
  return SessionResult{std::move(row->user), session_id};
}

Result<SessionResult> restore_remembered_session(database::Connection& connection) {
  try {
    // BEGIN IMMEDIATE takes SQLite's write lock before the first read, so the chosen row cannot
    // change before the rotation.
    database::Transaction transaction(connection, "BEGIN IMMEDIATE");

    std::string candidate_id;
    std::string candidate_credential;
    {
      auto candidate = connection.prepare(
          "SELECT id,protected_credential FROM sessions WHERE persistent=1 AND protected_credential IS NOT NULL "
          "ORDER BY last_seen_at DESC LIMIT 1");
      if (!candidate.step()) return error(kSessionExpired);
      candidate_id = candidate.get_text(0);
      candidate_credential = candidate.get_blob(1);
    }

    auto opened = protect_session_credential(candidate_credential, CredentialDirection::kUnprotect);
    // A credential that will not open counts as an expired session, not as a storage error.
    if (!opened) return error(kSessionExpired);
    std::string token = std::move(opened.value());
    WipeOnExit wipe_token(token);

    std::string old_hash;
    bool persistent = false;
    bool active = false;
    SessionUser user;
    {
      auto query = connection.prepare(
          "SELECT s.token_hash, s.persistent, u.id, u.full_name, u.username, u.is_active, r.name FROM sessions s "
          "JOIN users u ON u.id=s.user_id JOIN roles r ON r.id=u.role_id WHERE s.id=?1 AND (s.expires_at IS NULL "
          "OR datetime(s.expires_at)>datetime('now'))");
      query.bind(1, candidate_id);
      if (!query.step()) return error(kSessionExpired);
      old_hash = query.get_text(0);
      persistent = query.get_int64(1) != 0;
      user.id = query.get_text(2);
      user.full_name = read_session_name(query, 3);
      user.username = query.get_text(4);
      active = query.get_int64(5) != 0;
      user.role = query.get_text(6);
    }
    if (!persistent || !active) return error(kSessionExpired);
    // The sealed token is checked against its stored hash with the same routine used for
    // passwords.
    if (!verify_password(token, old_hash)) return error(kSessionExpired);

    std::string new_token = platform::new_uuid_v4();
    WipeOnExit wipe_new_token(new_token);
    auto new_hash = hash_secret(new_token);
    if (!new_hash) return error(kUnableToRefreshSession);
    auto new_credential = protect_session_credential(new_token, CredentialDirection::kProtect);
    if (!new_credential) return fail(new_credential.error());

    // expires_at is left untouched, so restoring never extends the window set at sign-in. The
    // token_hash=?3 guard makes the update match nothing if the hash changed after it was read.
    auto rotate = connection.prepare(
        "UPDATE sessions SET token_hash=?1, last_seen_at=CURRENT_TIMESTAMP,protected_credential=?4 WHERE id=?2 AND "
        "token_hash=?3");
    rotate.bind(1, new_hash.value()).bind(2, candidate_id).bind(3, old_hash);
    rotate.bind_blob(4, new_credential->data(), new_credential->size());
    rotate.run();
    // Zero changed rows means the row was rotated or removed in between. That case is answered as
    // expired, and nothing is committed.
    if (connection.changes() != 1) return error(kSessionExpired);
    transaction.commit();
    return SessionResult{std::move(user), candidate_id};
  } catch (const database::SqliteError&) {
    return error(kRequestFailed);
  }
}

Status discard_session(database::Connection& connection, std::string_view session_id) {
  try {
    connection.prepare("DELETE FROM sessions WHERE id=?1").bind(1, session_id).run();
  } catch (const database::SqliteError&) {
    return error(kRequestFailed);
  }
  return {};
}

// Runs the lookup, delete and audit as separate statements. An unknown id deletes nothing, writes
// no audit row and still succeeds.
Status sign_out(database::Connection& connection, std::string_view session_id) {
  try {
    std::optional<std::string> user_id;
    {
      auto query = connection.prepare("SELECT user_id FROM sessions WHERE id=?1");
      query.bind(1, session_id);
      if (query.step()) user_id = query.get_text(0);
    }
    connection.prepare("DELETE FROM sessions WHERE id=?1").bind(1, session_id).run();
    if (user_id) {
      auto audit = connection.prepare(
          "INSERT INTO audit_logs(id,user_id,action,entity,entity_id,metadata) "
          "VALUES(?1,?2,'auth.logout','user',?2,'{}')");
      audit.bind(1, platform::new_uuid_v4()).bind(2, *user_id);
      audit.run();
    }
  } catch (const database::SqliteError&) {
    return error(kRequestFailed);
  }
  return {};
}

}  // namespace tavrel::access
