/*
 * Serves the account screens. Two readers list users (as records, or streamed straight to JSON
 * text from the same query), and a third lists active roles. Three writers create an account, edit
 * one, or flip its active flag. Names are checked and passwords hashed beforehand by
 * check_account_names and prepare_new_user. Each writer then opens its own deferred transaction,
 * checks the target role and the last-administrator rule, writes the row, adds its audit rows,
 * ends the account's sessions when it changes an existing account, and commits last, returning on
 * the first failure.
 */
#include "access/user_accounts.hpp"
#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "access/command_guard.hpp"
#include "access/rbac.hpp"
#include "database/audit_rows.hpp"
#include "access/password.hpp"

#include "platform/random.hpp"
#include "access/user_safety.hpp"
#include "access/admin_audit.hpp"
#include "database/transaction_steps.hpp"
#include "database/sqlite.hpp"

namespace tavrel::access {

namespace {

// Removes every session row of the account, signing it out everywhere; a SQLite error becomes the
// generic request failure.
Status delete_sessions_of(database::Connection& connection, std::string_view user_id) {
  try {
    auto statement = connection.prepare("DELETE FROM sessions WHERE user_id=?1");
    statement.bind(1, user_id);
    statement.run();
    return {};
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

// The role-change event of an account, by the user acting in the current session.
Status write_role_change(database::Connection& connection, CurrentSession& session, const std::string& user_id,
                         const std::string& previous_role, const std::string& role) {
  // A session that cannot be read fails as an operation error, while a readable session with no
  // user id is refused as FORBIDDEN.
  const SessionRead current = session.read();
  if (current.poisoned) return fail(std::string(kOperationFailed));
  if (!current.id) return fail(std::string("FORBIDDEN"));
  // The actor recorded is the user that the update_user check resolves from the session, not the
  // account being changed.
  auto actor = authorize_session_command(connection, current.id, "update_user");
  if (!actor) return fail(actor.error());
  Json metadata = Json::object();
  metadata["previousRole"] = previous_role;
  metadata["role"] = role;
  return database::audit_row(connection, *actor, "USER_ROLE_CHANGED", "security", "user", user_id, "USER_ROLE_CHANGED",
                             metadata.dump());
}

}  // namespace

// Keys are the camelCase names that write_user_list also uses.
Json to_json(const UserRecord& record) {
  Json out = Json::object();
  out["id"] = record.id;
  out["fullName"] = record.full_name;
  out["username"] = record.username;
  out["roleId"] = record.role_id;
  out["role"] = record.role;
  out["isActive"] = record.is_active;
  return out;
}

Json to_json(const RoleOption& option) {
  Json out = Json::object();
  out["id"] = option.id;
  out["name"] = option.name;
  out["description"] = option.description ? Json(*option.description) : Json(nullptr);
  return out;
}

Result<AccountNames> check_account_names(std::string_view full_name, std::string_view username) {
  AccountNames names{std::string(core::trim_white_space(full_name)), std::string(core::trim_white_space(username))};
  // The minimum is in bytes and the maximum in code points: "ab" fails, "éa" (3 bytes, 2 code
  // points) passes, and 129 code points fail.
  if (names.full_name.empty() || names.username.size() < kMinUsernameBytes ||
      core::code_point_count(names.username) > kMaxUsernameCodePoints) {
    return fail(std::string(kInvalidUserInformation));
  }
  return names;
}

Result<NewUser> prepare_new_user(const CreateUserInput& input) {
  auto names = check_account_names(input.full_name, input.username);
  if (!names) return fail(names.error());
  auto hash = hash_password(input.password);
  if (!hash) return fail(hash.error());
  // The role id is carried along unchecked; create_user checks that it is active inside its
  // transaction.
  return NewUser{std::move(*names), std::move(*hash), input.role_id};
}

namespace {

// One query serves both list readers, oldest account first; the inner JOIN leaves out a user whose
// role row is missing.
constexpr const char* kUserListSql =
    "SELECT u.id,u.full_name,u.username,u.role_id,r.name,u.is_active FROM users u JOIN roles r ON "
    "r.id=u.role_id ORDER BY u.created_at";

}  // namespace

Result<core::WrittenJson> write_user_list(database::Connection& connection) {
  try {
    auto statement = connection.prepare(kUserListSql);
    core::JsonWriter out;
    out.begin_array();
    // Each row is written as it is stepped, so no list of records is built.
    while (statement.step()) {
      out.begin_object()
          .key("id")
          .string(statement.get_text_view(0))
          .key("fullName")
          .string(statement.get_text_view(1))
          .key("username")
          .string(statement.get_text_view(2))
          .key("roleId")
          .string(statement.get_text_view(3))
          .key("role")
          .string(statement.get_text_view(4))
          .key("isActive")
          .boolean(statement.get_int64(5) != 0)
          .end_object();
    }
    out.end_array();
    return core::WrittenJson{out.take()};
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

Result<std::vector<UserRecord>> list_users(database::Connection& connection) {
  try {
    auto statement = connection.prepare(kUserListSql);
    std::vector<UserRecord> users;
    while (statement.step()) {
      users.push_back({statement.get_text(0), statement.get_text(1), statement.get_text(2), statement.get_text(3),
                       statement.get_text(4), statement.get_int64(5) != 0});
    }
    return users;
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

// Only active roles are offered, in name order; a NULL description stays absent.
Result<std::vector<RoleOption>> get_roles(database::Connection& connection) {
  try {
    auto statement = connection.prepare("SELECT id,name,description FROM roles WHERE is_active=1 ORDER BY name");
    std::vector<RoleOption> roles;
    while (statement.step()) {
      roles.push_back({statement.get_text(0), statement.get_text(1), statement.get_optional_text(2)});
    }
    return roles;
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

Result<UserRecord> create_user(database::Connection& connection, CurrentSession& session, const NewUser& user) {
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, connection, "BEGIN DEFERRED"))
    return fail(std::string(kOperationFailed));

  if (auto active = require_active_role(connection, user.role_id); !active) return fail(active.error());

  // role starts empty and is filled from the roles table after the insert; the account id is
  // generated before any SQL runs.
  UserRecord record{platform::new_uuid_v4(), user.names.full_name, user.names.username, user.role_id, {}, true};
  try {
    std::optional<std::string> company_id;
    {
      // The account is attached to whichever company row LIMIT 1 returns; with no company the
      // creation fails.
      auto statement = connection.prepare("SELECT id FROM companies LIMIT 1");
      if (statement.step()) company_id = statement.get_text(0);
    }
    if (!company_id) return fail(std::string(kRequestFailed));
    {
      auto statement = connection.prepare(
          "INSERT INTO users(id,company_id,role_id,full_name,username,password_hash) VALUES(?1,?2,?3,?4,?5,?6)");
      statement.bind_all(record.id, *company_id, record.role_id, record.full_name, record.username,
                         user.password_hash);
      statement.run();
    }
    {
      auto statement = connection.prepare("SELECT name FROM roles WHERE id=?1");
      statement.bind(1, record.role_id);
      if (!statement.step()) return fail(std::string(kRequestFailed));
      record.role = statement.get_text(0);
    }
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }

  // The audit row is written in the same transaction, and a failing audit returns before commit.
  if (auto audit = write_admin_audit(connection, session, "user.created", record.id); !audit) {
    return fail(audit.error());
  }
  if (!database::commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  return record;
}

Status update_user(database::Connection& connection, CurrentSession& session, const UpdateUserInput& input,
                   const AccountNames& names) {
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, connection, "BEGIN DEFERRED"))
    return fail(std::string(kOperationFailed));

  if (auto active = require_active_role(connection, input.role_id); !active) return fail(active.error());
  if (auto safe = check_user_safety(connection, input.id, input.role_id, input.is_active); !safe) {
    return fail(safe.error());
  }

  std::optional<std::string> previous_role;
  try {
    {
      // The old role is read before the update so that a role change can be detected; an unknown
      // id already fails here.
      auto statement = connection.prepare("SELECT role_id FROM users WHERE id=?1");
      statement.bind(1, input.id);
      if (!statement.step()) return fail(std::string(kRequestFailed));
      previous_role = statement.get_optional_text(0);
    }
    auto statement = connection.prepare(
        "UPDATE users SET full_name=?1,username=?2,role_id=?3,is_active=?4,updated_at=CURRENT_TIMESTAMP WHERE id=?5");
    statement.bind_all(names.full_name, names.username, input.role_id, input.is_active, input.id);
    statement.run();
    // An id that names no account never counts as an update.
    if (connection.changes() != 1) return fail(std::string(kRequestFailed));
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }

  if (auto audit = write_admin_audit(connection, session, "user.updated", input.id); !audit) {
    return fail(audit.error());
  }
  // Compared as strings: a NULL previous role differs from any new id and is logged as the empty
  // string.
  if (previous_role != input.role_id) {
    auto changed = write_role_change(connection, session, input.id, previous_role.value_or(""), input.role_id);
    if (!changed) return fail(changed.error());
  }
  // Sessions end after both audits, so an edited account must sign in again even when only its
  // name changed.
  if (auto ended = delete_sessions_of(connection, input.id); !ended) return fail(ended.error());
  if (!database::commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  return {};
}

Status delete_user(database::Connection& connection, CurrentSession& session, std::string_view id) {
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, connection, "BEGIN DEFERRED"))
    return fail(std::string(kOperationFailed));

  bool active_now = false;
  std::optional<std::string> role_id;
  try {
    auto statement = connection.prepare("SELECT is_active,role_id FROM users WHERE id=?1");
    statement.bind(1, id);
    if (!statement.step()) return fail(std::string(kRequestFailed));
    active_now = statement.get_int64(0) != 0;
    role_id = statement.get_optional_text(1);
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }

  if (!active_now) {
    // Reactivation: the account's role must still be active.
    if (!role_id) return fail(std::string(kRequestFailed));
    if (auto active = require_active_role(connection, *role_id); !active) return fail(active.error());
  }
  // delete_user only toggles the flag: an active account becomes inactive and an inactive one
  // becomes active again.
  const bool will_be_active = !active_now;
  // No new role is passed, so the safety check judges only the flag change; deactivating the last
  // active administrator is refused.
  if (auto safe = check_user_safety(connection, id, std::nullopt, will_be_active); !safe) {
    return fail(safe.error());
  }

  try {
    // The row was read just above in the same transaction, so changes() is not checked here as it
    // is in update_user.
    auto statement = connection.prepare("UPDATE users SET is_active=?1, updated_at=CURRENT_TIMESTAMP WHERE id=?2");
    statement.bind_all(will_be_active, id);
    statement.run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }

  const std::string target(id);
  if (auto audit = write_admin_audit(connection, session, "user.activation_changed", target); !audit) {
    return fail(audit.error());
  }
  // Sessions end in both directions of the switch.
  if (auto ended = delete_sessions_of(connection, id); !ended) return fail(ended.error());
  if (!database::commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  return {};
}

}  // namespace tavrel::access
