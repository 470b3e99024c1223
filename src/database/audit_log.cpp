/*
 * Writes one audit_logs row: a fresh version-4 UUID becomes the row id, the insert is prepared on
 * the caller's connection, the eight values are bound in parameter order and the statement is run.
 * A SQLite failure becomes the fixed audit failure text; other exceptions pass to the caller.
 */
#include "database/audit_log.hpp"

#include <exception>
#include <string>

#include "platform/random.hpp"

namespace tavrel::database {

namespace {
// The twelve columns take eight parameters: entity and target_type both get ?5, target_id gets ?6
// and details gets ?7.
constexpr const char* kInsertAuditRow =
    "INSERT INTO audit_logs(id,user_id,action,module,entity_type,entity_id,description,metadata_json,entity,"
    "target_type,target_id,details) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?5,?5,?6,?7)";
}  // namespace

Status write_audit_log(Connection& connection, std::optional<std::string_view> user_id, std::string_view action,
                       std::string_view module, std::string_view entity_type,
                       std::optional<std::string_view> entity_id, std::string_view description,
                       std::string_view metadata_json) {
  try {
    const std::string id = platform::new_uuid_v4();
    Statement insert = connection.prepare(kInsertAuditRow);
    insert.bind_all(id, user_id, action, module, entity_type, entity_id, description, metadata_json);
    insert.run();
  } catch (const SqliteError&) {
    return fail(std::string(kUnableToRecordAuditEvent));
  }
  return {};
}

}  // namespace tavrel::database
