/*
 * Replaces an employee's photo by copying a picked image into the data directory and pointing the
 * employee row at the copy, all in one transaction. The steps run in a fixed order: command
 * permission, the id checked as a file reference, the employee's existence, the source file's
 * presence and image type, then the copy, the row update, the audit row and the commit. The copy
 * object removes the new file unless keep() is called, and that happens only after the commit
 * succeeds.
 */
#include "employees/employee_photo.hpp"

#include <optional>
#include <utility>

#include "access/rbac.hpp"
#include "core/errors.hpp"
#include "database/audit_log.hpp"
#include "database/transaction_steps.hpp"
#include "employees/employee_records.hpp"
#include "employees/managed_folders.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"
#include "files/upload.hpp"
#include "platform/random.hpp"

namespace tavrel::employees {

namespace {

constexpr const char* kPhotosFolder = "employees";

}  // namespace

Result<std::string> save_employee_photo(const database::Database& database, std::string_view user_id,
                                        std::string_view employee_id, std::string_view source_path) {
  if (auto allowed = access::check_command_permission(database, user_id, "employees.edit"); !allowed) {
    return fail(std::move(allowed).error());
  }
  // The id is checked as a file reference because it becomes part of the stored file name below.
  if (auto reference = files::sanitize_file_reference(employee_id); !reference) {
    return fail(std::move(reference).error());
  }

  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(map_operation_error());
  bool found = false;
  try {
    auto exists = c.prepare("SELECT EXISTS(SELECT 1 FROM employees WHERE id=?1)");
    exists.bind(1, employee_id);
    // An EXISTS query yields one row. No row here means the step failed without throwing.
    if (!exists.step()) return fail(map_operation_error());
    found = exists.get_int64(0) != 0;
  } catch (const database::SqliteError&) {
    return fail(map_operation_error());
  }
  if (!found) return fail(std::string(kEmployeeNotFound));

  // The picked file must be there (links followed) before its format is judged; a NUL in the path
  // is refused before any system call.
  if (!platform::followed_file_size(source_path)) return fail(std::string(kPhotoSourceMissing));
  auto extension = files::validate_source_file(source_path, files::UploadKind::Images);
  if (!extension) return fail(std::move(extension).error());

  const std::string data_dir = database.data_dir.string();
  const std::string folder = platform::join_path(platform::join_path(data_dir, "assets"), kPhotosFolder);
  if (!make_managed_folder(folder)) return fail(map_operation_error());
  // For id "abc" and extension "png" this gives "abc-<uuid>.png". The fresh uuid keeps an earlier
  // photo of the same employee from being overwritten.
  const std::string file_name = std::string(employee_id) + "-" + platform::new_uuid_v4() + "." + *extension;
  auto copy = files::copy_upload_file(data_dir, source_path, platform::join_path(folder, file_name));
  if (!copy) return fail(std::move(copy).error());
  // The row holds this relative path, built with "/" separators, not the joined absolute
  // destination.
  const std::string stored = std::string("assets/") + kPhotosFolder + "/" + file_name;

  // From here on any failure drops `copy` unkept, which removes the new file.
  try {
    c.prepare("UPDATE employees SET photo_path = ?1, updated_at = CURRENT_TIMESTAMP WHERE id = ?2")
        .bind_all(stored, employee_id)
        .run();
  } catch (const database::SqliteError&) {
    return fail(map_operation_error());
  }
  if (auto written = database::write_audit_log(c, user_id, "employee.photo_updated", "employees", "employee",
                                               employee_id, "Employee photo updated", "{}");
      !written) {
    // Returning here skips the commit and drops `copy` unkept, so the row change and the new file
    // both go.
    return fail(std::move(written).error());
  }
  if (!database::commit_transaction(transaction)) return fail(map_operation_error());
  // Kept only after a successful commit. A failed commit returns first, and the file is removed.
  copy->keep();
  return stored;
}

}  // namespace tavrel::employees
