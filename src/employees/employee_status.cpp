/*
 * Sets one employee's status after two checks: the "employees.archive" permission, and that the
 * new status is one of four accepted names. It then writes the status, an audit row and a history
 * row in one transaction. Archive and restore are this same call with "archived" and "active". Any
 * SQLite failure, an unknown id included, gives the generic operation-failed text and commits
 * nothing.
 */
#include "employees/employee_status.hpp"

#include <array>
#include <optional>
#include <string>

#include "access/rbac.hpp"
#include "core/errors.hpp"
#include "database/transaction_steps.hpp"
#include "employees/employee_records.hpp"

namespace tavrel::employees {

namespace {

// Narrower than kEmployeeStatuses: "inactive" is refused here even though an employee record may
// hold it.
constexpr std::array<std::string_view, 4> kStatusChoices = {"active", "suspended", "terminated", "archived"};

std::string invalid_status(std::string_view status) {
  // "paused" gives: Statut invalide 'paused'. Statuts valides: ["active", "suspended",
  // "terminated", "archived"]
  std::string message = "Statut invalide '" + std::string(status) + "'. Statuts valides: [";
  for (std::size_t i = 0; i < kStatusChoices.size(); ++i) {
    if (i > 0) message += ", ";
    message.append("\"").append(kStatusChoices[i]).append("\"");
  }
  return message + "]";
}

}  // namespace

Status update_employee_status(const database::Database& database, std::string_view user_id, std::string_view id,
                              std::string_view status) {
  if (auto allowed = access::check_command_permission(database, user_id, "employees.archive"); !allowed) {
    return allowed;
  }
  bool known = false;
  // The comparison is exact and case-sensitive, so "Active" or " active" is refused.
  for (std::string_view choice : kStatusChoices) known = known || status == choice;
  if (!known) return fail(invalid_status(status));
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kOperationFailed));
  try {
    // For an unknown id this UPDATE changes no row and raises no error.
    c.prepare("UPDATE employees SET status = ?1, updated_at = CURRENT_TIMESTAMP WHERE id = ?2")
        .bind_all(status, id)
        .run();
    insert_employee_audit(c, user_id, "EMPLOYEE_STATUS_CHANGE", id, "Statut employé modifié: " + std::string(status));
    // An id that names no employee fails here, on the history row's reference: nothing stays.
    insert_employee_history(c, id, "STATUS_CHANGED", "Changement de statut vers: " + std::string(status), user_id);
    if (!database::commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
  return {};
}

Status archive_employee(const database::Database& database, std::string_view user_id, std::string_view id) {
  // An employee already archived is archived again, which writes one more audit row and one more
  // history row.
  return update_employee_status(database, user_id, id, "archived");
}

Status restore_employee(const database::Database& database, std::string_view user_id, std::string_view id) {
  return update_employee_status(database, user_id, id, "active");
}

}  // namespace tavrel::employees
