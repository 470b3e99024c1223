/*
 * Reads and replaces the current session id under its lock, and derives the session id each
 * command family needs. Each family maps an unusable lock or a signed-out session to its own
 * error. The installation identifier is handed out the same way, with RECOVERY_INVALID when it is
 * absent.
 */
#include "invoke/states.hpp"

namespace tavrel::invoke {

Result<std::optional<std::string>> read_current_session(Session& session) {
  auto access = session.current.lock();
  if (!access) return fail(std::string(kSessionUnavailable));
  return **access;
}

Status set_current_session(Session& session, std::optional<std::string> session_id) {
  auto access = session.current.lock();
  if (!access) return fail(std::string(kSessionUnavailable));
  **access = std::move(session_id);
  return {};
}

Result<std::string, BackupError> backup_session_id(Session& session) {
  auto current = read_current_session(session);
  // An unusable lock and a signed-out session both become Forbidden here, whereas the import
  // variant below tells the two apart.
  if (!current || !current.value()) return fail(BackupError::Forbidden);
  return std::move(*current.value());
}

Result<std::string> import_session_id(Session& session) {
  auto current = read_current_session(session);
  if (!current) return fail(std::string("IMPORT_BUSY"));
  if (!current.value()) return fail(std::string("IMPORT_FORBIDDEN"));
  return std::move(*current.value());
}

Result<std::string> InstallationIdentity::identifier() const {
  if (!installation_id) return fail(std::string("RECOVERY_INVALID"));
  return *installation_id;
}

}  // namespace tavrel::invoke
