/*
 * Turns a reviewed validation into database writes. commit_bulk_import holds the write
 * transaction, checks the permission and validates the staged table again, and writes only when
 * the fresh result matches the stored one. Each plan then goes through write_import_row, which
 * builds INSERT or UPDATE text from field-list names and binds the plan's values in order, with
 * the row id last. The audit row is written after every data row, and the commit comes after that.
 */
#include "import/import_commit.hpp"

#include <algorithm>
#include <optional>

#include "database/audit_log.hpp"
#include "database/transaction_steps.hpp"
#include "import/import_errors.hpp"
#include "import/import_stage.hpp"
#include "platform/random.hpp"

namespace tavrel::import {

namespace {

// The audit row's description. The history insert spells the same words directly in its SQL.
constexpr std::string_view kBulkImportDescription = "Bulk import";

// The plan's field keys as they stand in the entity's list (the SQL text never holds outside text).
std::optional<std::vector<std::string_view>> column_names(ImportEntity entity, const ImportValues& values) {
  // Each key is swapped for the equal string_view from the static field list. For example,
  // employee values {matricule, email} give columns "matricule","email". Any key missing from the
  // list makes the whole plan unusable, and the caller answers IMPORT_MAPPING.
  const auto fields = import_fields(entity);
  std::vector<std::string_view> columns;
  columns.reserve(values.size());
  for (const auto& [key, value] : values) {
    const auto known = std::find(fields.begin(), fields.end(), key);
    if (known == fields.end()) return std::nullopt;
    columns.push_back(*known);
  }
  return columns;
}

// For table employees and columns {matricule, email}, this gives "INSERT INTO employees
// (matricule,email,id) VALUES (?,?,?)". The id is always the last placeholder.
std::string insert_sql(std::string_view table, const std::vector<std::string_view>& columns) {
  std::string sql = "INSERT INTO " + std::string(table) + " (";
  std::string marks;
  for (const auto& column : columns) {
    sql += std::string(column) + ",";
    marks += "?,";
  }
  return sql + "id) VALUES (" + marks + "?)";
}

// For table employees and columns {matricule, email}, this gives "UPDATE employees SET
// matricule=?,email=?,updated_at=CURRENT_TIMESTAMP WHERE id=?". As with the insert, the id binds
// last.
std::string update_sql(std::string_view table, const std::vector<std::string_view>& columns) {
  std::string sql = "UPDATE " + std::string(table) + " SET ";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) sql += ",";
    sql += std::string(columns[i]) + "=?";
  }
  return sql + ",updated_at=CURRENT_TIMESTAMP WHERE id=?";
}

// Whether the fresh validation is the one the user reviewed, row for row and plan for plan.
bool same_validation(const ImportValidation& stored, const ImportValidation& fresh) {
  // The stored result must itself have had no errors. The fresh errors are checked by the caller
  // before this comparison.
  return stored.rows == fresh.rows && stored.total == fresh.total && stored.valid == fresh.valid &&
         stored.warnings == fresh.warnings && stored.errors == 0 && stored.plans == fresh.plans;
}

}  // namespace

Json import_result_json(const ImportResult& result) {
  return Json{{"total", result.total},
              {"created", result.created},
              {"updated", result.updated},
              {"skipped", result.skipped},
              {"failed", result.failed}};
}

Status write_import_row(database::Connection& connection, ImportEntity entity, const ImportWritePlan& plan,
                        const std::string& user_id) {
  const auto columns = column_names(entity, plan.values);
  if (!columns) return refuse(kImportMapping);
  // A plan without target_id creates a row under a new v4 UUID. A plan with one updates that
  // existing row.
  const bool create = !plan.target_id;
  const std::string id = create ? platform::new_uuid_v4() : *plan.target_id;
  // Every entity other than Employees writes to departments.
  const std::string_view table = entity == ImportEntity::Employees ? "employees" : "departments";
  try {
    auto statement = connection.prepare(create ? insert_sql(table, *columns) : update_sql(table, *columns));
    int index = 0;
    // The values bind in the same iteration order that column_names walked, so each value lands on
    // its column. The id then fills the final placeholder of either statement.
    for (const auto& [key, value] : plan.values) statement.bind(++index, value);
    statement.bind(++index, id);
    statement.run();
    // Each employee write adds one history row with its own UUID. Its action is "created" or
    // "updated", matching the statement just run.
    if (entity == ImportEntity::Employees) {
      auto history = connection.prepare(
          "INSERT INTO employee_history(id,employee_id,action,description,user_id) "
          "VALUES(?1,?2,?3,'Bulk import',?4)");
      history.bind_all(platform::new_uuid_v4(), id, create ? "created" : "updated", user_id);
      history.run();
    }
  } catch (const database::SqliteError&) {
    return refuse(kImportDatabase);
  }
  return {};
}

Result<ImportResult> commit_bulk_import(database::Connection& connection, const std::string& session_id,
                                        const std::string& user_id, ImportEntity entity, const ImportTable& table,
                                        const ImportMapping& mapping, const ImportValidation& validation) {
  // The write lock is taken before the rows are checked again, so they cannot change in between.
  // Any failure below rolls the transaction back when it goes out of scope.
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, connection, "BEGIN IMMEDIATE")) return refuse(kImportDatabase);
  // The permission is checked again inside the transaction, so a right lost after validation still
  // stops the commit.
  if (auto allowed = require_import_permission(connection, session_id, user_id, entity); !allowed) {
    return fail(std::move(allowed).error());
  }
  // The order matters: fresh errors answer IMPORT_VALIDATION first. Only an error-free result that
  // differs from the reviewed one answers IMPORT_STALE.
  auto fresh = validate_import_rows(connection, entity, table, mapping);
  if (!fresh) return fail(std::move(fresh).error());
  if (fresh->errors != 0) return refuse(kImportValidation);
  if (!same_validation(validation, *fresh)) return refuse(kImportStale);

  ImportResult result;
  // These are the stored plans, which by now equal the fresh ones.
  for (const auto& plan : validation.plans) {
    if (auto written = write_import_row(connection, entity, plan, user_id); !written) {
      return fail(std::move(written).error());
    }
    // With three plans, one of them with a target_id, this gives created 2 and updated 1.
    ++(plan.target_id ? result.updated : result.created);
  }
  result.total = validation.total;
  // Rows left out with warnings count as skipped. A total of 10 with 2 warnings gives skipped 2.
  result.skipped = validation.warnings;

  const bool employees = entity == ImportEntity::Employees;
  const std::string metadata = import_result_json(result).dump();
  // The audit row gets its own new UUID rather than any imported row's id.
  if (!database::write_audit_log(connection, user_id, employees ? "employee.imported" : "department.imported",
                                 employees ? "employees" : "departments", employees ? "employee" : "department",
                                 platform::new_uuid_v4(), kBulkImportDescription, metadata)) {
    return refuse(kImportDatabase);
  }
  if (!database::commit_transaction(transaction)) return refuse(kImportDatabase);
  return result;
}

}  // namespace tavrel::import
