/*
 * Manages documents attached to employees: listing the ones not archived, creating one with an
 * optional file copied under the data folder, and archiving. Creation checks the permission, the
 * name and the employee id, then in one deferred transaction confirms the employee, copies the
 * file, writes the row, audit and history, reads the row back and commits. The copied file is kept
 * only after the commit succeeds. One mapper turns rows into JSON for both the list and the single
 * read, and both select the same column list.
 */
#include "employees/employee_documents.hpp"

#include <sqlite3.h>

#include <array>
#include <utility>

#include "access/rbac.hpp"
#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "database/column_reads.hpp"
#include "database/transaction_steps.hpp"
#include "employees/employee_records.hpp"
#include "employees/managed_folders.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"
#include "files/upload.hpp"
#include "organisation/catalogue_support.hpp"
#include "platform/random.hpp"

namespace tavrel::employees {

namespace {

// The mapper reads by position 0 to 10, so this order must match it.
constexpr const char* kDocumentColumns =
    "id, employee_id, category, name, file_path, file_size, mime_type, status, notes, created_at, updated_at";
constexpr const char* kDocumentAuditEntity = "EMPLOYEE_DOCUMENT";
constexpr const char* kDocumentsFolder = "documents";

struct MimeRule {
  std::string_view extension;
  std::string_view mime;
};
// Matched exactly, so case matters here. Any extension not listed gets kFallbackMime.
constexpr std::array<MimeRule, 6> kMimeTypes{{
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"doc", "application/msword"},
    {"docx", "application/msword"},
}};
constexpr std::string_view kFallbackMime = "application/octet-stream";

// NULL becomes no value rather than 0.
std::optional<std::int64_t> read_optional_integer(const database::Statement& row, int column) {
  if (row.is_null(column)) return std::nullopt;
  return database::read_int64(row, column);
}

void insert_document_audit(database::Connection& connection, std::string_view user_id, std::string_view action,
                           std::string_view document_id, std::string_view details) {
  // ?4 is bound once and used twice, so target_type and entity both receive kDocumentAuditEntity.
  connection
      .prepare("INSERT INTO audit_logs(id, user_id, action, target_type, target_id, details, entity) "
               "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?4)")
      .bind_all(platform::new_uuid_v4(), user_id, action, kDocumentAuditEntity, document_id, details)
      .run();
}

// Notes: trimmed, NULL when absent or empty once trimmed.
std::optional<std::string> stored_notes(const std::optional<std::string>& notes) {
  if (!notes) return std::nullopt;
  const std::string_view trimmed = core::trim_white_space(*notes);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// What a picked file leaves in the row, and the copy that stays pending until the commit.
struct StoredFile {
  std::string file_path;
  std::optional<std::int64_t> file_size;
  std::string mime_type;
  files::CopiedUpload copy;
};

// validate_source_file returns the extension used below. The file goes to
// <data_dir>/assets/documents/<employee_id>/<document_id>.<extension>.
Result<StoredFile> store_picked_file(const database::Database& database, std::string_view employee_id,
                                     std::string_view document_id, std::string_view source_path) {
  auto extension = files::validate_source_file(source_path, files::UploadKind::Documents);
  if (!extension) return fail(std::move(extension).error());

  const std::string data_dir = database.data_dir.string();
  const std::string folder =
      platform::join_path(platform::join_path(platform::join_path(data_dir, "assets"), kDocumentsFolder), employee_id);
  // A folder that cannot be made fails before any copy is attempted.
  if (!make_managed_folder(folder)) return fail(map_operation_error());

  const std::string file_name = std::string(document_id) + "." + *extension;
  auto copy = files::copy_upload_file(data_dir, source_path, platform::join_path(folder, file_name));
  if (!copy) return fail(std::move(copy).error());

  // When the size cannot be read, the row still gets written, with a NULL file_size.
  std::optional<std::int64_t> size;
  if (auto reported = platform::followed_file_size(copy->path())) {
    size = static_cast<std::int64_t>(*reported);
  }
  // The stored path is relative text with forward slashes, whatever separator join_path uses. The
  // copy moves in still pending.
  return StoredFile{"assets/documents/" + std::string(employee_id) + "/" + file_name, size,
                    std::string(document_mime_type(*extension)), std::move(copy).value()};
}

}  // namespace

std::string_view document_mime_type(std::string_view extension) {
  for (const MimeRule& rule : kMimeTypes) {
    if (rule.extension == extension) return rule.mime;
  }
  return kFallbackMime;
}

Json map_employee_document_row(const database::Statement& row) {
  Json document = Json::object();
  document["id"] = database::read_text(row, 0);
  document["employeeId"] = database::read_text(row, 1);
  document["category"] = database::read_text(row, 2);
  document["name"] = database::read_text(row, 3);
  document["filePath"] = optional_json(database::read_optional_text(row, 4));
  const auto size = read_optional_integer(row, 5);
  // A NULL size is answered as JSON null, not 0.
  document["fileSize"] = size ? Json(*size) : Json(nullptr);
  document["mimeType"] = optional_json(database::read_optional_text(row, 6));
  document["status"] = database::read_text(row, 7);
  document["notes"] = optional_json(database::read_optional_text(row, 8));
  document["createdAt"] = database::read_text(row, 9);
  document["updatedAt"] = database::read_text(row, 10);
  return document;
}

Json read_employee_document(database::Connection& connection, std::string_view id) {
  auto row = connection.prepare(std::string("SELECT ") + kDocumentColumns + " FROM employee_documents WHERE id = ?1");
  row.bind(1, id);
  // A missing row is thrown as a SqliteError so that callers handle it along with other statement
  // failures.
  if (!row.step()) throw database::SqliteError(SQLITE_NOTFOUND, "no such document");
  return map_employee_document_row(row);
}

Result<Json> list_employee_documents(const database::Database& database, std::string_view user_id,
                                     std::string_view employee_id) {
  auto connection = organisation::connect_with_permission(database, user_id, "documents.view");
  if (!connection) return fail(std::move(connection).error());
  try {
    // Timestamps have one-second resolution: equal times come newest insertion first.
    auto rows = connection->connection.prepare(std::string("SELECT ") + kDocumentColumns +
                                               " FROM employee_documents WHERE employee_id = ?1 AND "
                                               "status != 'archived' ORDER BY created_at DESC, rowid DESC");
    rows.bind(1, employee_id);
    Json documents = Json::array();
    while (rows.step()) documents.push_back(map_employee_document_row(rows));
    return documents;
  } catch (const database::SqliteError&) {
    return fail(map_operation_error());
  }
}

Result<Json> create_employee_document(const database::Database& database, std::string_view user_id,
                                      const NewEmployeeDocument& input) {
  if (auto allowed = access::check_command_permission(database, user_id, "documents.manage"); !allowed) {
    return fail(std::move(allowed).error());
  }
  const std::string_view name = core::trim_white_space(input.name);
  // The trimmed name is what is stored, so a name of blanks is refused.
  if (name.empty()) return fail(std::string(kDocumentNameRequired));
  // The id becomes a folder name, so it is checked even when no file comes with the document.
  if (auto reference = files::sanitize_file_reference(input.employee_id); !reference) {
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
    exists.bind(1, input.employee_id);
    if (!exists.step()) return fail(map_operation_error());
    found = exists.get_int64(0) != 0;
  } catch (const database::SqliteError&) {
    return fail(map_operation_error());
  }
  // The employee is confirmed before any file is copied, so an unknown id writes nothing to disk.
  if (!found) return fail(std::string(kEmployeeNotFound));

  // The id is created before the copy because the file name is built from it.
  const std::string document_id = platform::new_uuid_v4();
  std::optional<StoredFile> stored;
  // Without a source path, file_path, file_size and mime_type are all stored as NULL.
  if (input.source_path) {
    auto picked = store_picked_file(database, input.employee_id, document_id, *input.source_path);
    if (!picked) return fail(std::move(picked).error());
    stored.emplace(std::move(picked).value());
  }

  // From here on any failure drops `stored` unkept, which removes the copy.
  try {
    c.prepare(
         "INSERT INTO employee_documents(id, employee_id, category, name, file_path, file_size, mime_type, "
         "status, notes) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 'active', ?8)")
        .bind_all(document_id, input.employee_id, core::trim_white_space(input.category), name,
                  stored ? std::optional<std::string>(stored->file_path) : std::nullopt,
                  stored ? stored->file_size : std::nullopt,
                  stored ? std::optional<std::string>(stored->mime_type) : std::nullopt, stored_notes(input.notes))
        .run();
    // The audit and the history carry the name (and category) as the request sent them.
    insert_document_audit(c, user_id, "DOCUMENT_UPLOAD", document_id,
                          "Document ajouté: " + input.name + " (" + input.category + ")");
    insert_employee_history(c, input.employee_id, "DOCUMENT_ADDED", "Document ajouté: " + input.name, user_id);
    // Read back before the commit, inside the transaction, so the answer matches the row
    // committed.
    Json document = read_employee_document(c, document_id);
    if (!database::commit_transaction(transaction)) return fail(map_operation_error());
    // keep() is reached only after a successful commit, so every earlier return leaves the copy
    // pending.
    if (stored) stored->copy.keep();
    return document;
  } catch (const database::SqliteError&) {
    return fail(map_operation_error());
  }
}

Status archive_employee_document(const database::Database& database, std::string_view user_id, std::string_view id) {
  auto connection = organisation::connect_with_permission(database, user_id, "documents.manage");
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(map_operation_error());
  std::string name;
  std::string employee_id;
  try {
    auto row = c.prepare("SELECT name, employee_id FROM employee_documents WHERE id = ?1");
    row.bind(1, id);
    // A missing row gives kDocumentNotFound.
    if (!row.step()) return fail(std::string(kDocumentNotFound));
    name = database::read_text(row, 0);
    employee_id = database::read_text(row, 1);
  } catch (const database::SqliteError&) {
    // A failed read is also reported as kDocumentNotFound rather than as an operation failure.
    return fail(std::string(kDocumentNotFound));
  }
  try {
    // No status condition is applied. Archiving an archived document again rewrites updated_at and
    // adds another audit row and history row.
    c.prepare("UPDATE employee_documents SET status = 'archived', updated_at = CURRENT_TIMESTAMP WHERE id = ?1")
        .bind(1, id)
        .run();
    insert_document_audit(c, user_id, "DOCUMENT_ARCHIVE", id, "Document archivé: " + name);
    insert_employee_history(c, employee_id, "DOCUMENT_ARCHIVED", "Document archivé: " + name, user_id);
    // Commit sits inside the try, so a throwing commit and a false result both map to
    // map_operation_error().
    if (!database::commit_transaction(transaction)) return fail(map_operation_error());
  } catch (const database::SqliteError&) {
    return fail(map_operation_error());
  }
  return {};
}

}  // namespace tavrel::employees
