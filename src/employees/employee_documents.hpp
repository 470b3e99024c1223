#pragma once

// The documents of an employee's administrative file: bare entries or picked files copied under
// "assets/documents/<employee id>/" of the data directory. Archiving hides a document from the list;
// nothing deletes a row or a stored copy.

#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "database/sqlite.hpp"

namespace tavrel::employees {

inline constexpr const char* kDocumentNameRequired = "Le nom du document est obligatoire.";
inline constexpr const char* kDocumentNotFound = "Document non trouvé.";

struct NewEmployeeDocument {
  std::string employee_id;
  std::string category;
  std::string name;
  std::optional<std::string> source_path;  // none: no file; an empty text is a path like any other
  std::optional<std::string> notes;
};

// The media type stored for a lower-case extension ("docx" shares "application/msword").
std::string_view document_mime_type(std::string_view extension);

// `EmployeeDocument` (11 keys in order) from a row of id, employee_id, category, name, file_path,
// file_size, mime_type, status, notes, created_at, updated_at. Throws database::SqliteError on a column of
// the wrong storage class.
Json map_employee_document_row(const database::Statement& row);

// The document of that id whatever its status. Throws database::SqliteError (a missing row included).
Json read_employee_document(database::Connection& connection, std::string_view id);

// "documents.view": the employee's documents that are not archived, newest first (equal times:
// newest insertion first); [] for an id that names no employee.
Result<Json> list_employee_documents(const database::Database& database, std::string_view user_id,
                                     std::string_view employee_id);

// "documents.manage": stores the document (and a copy of the picked file) and answers the stored
// record. A failure after the copy removes it; the employee's folder stays.
Result<Json> create_employee_document(const database::Database& database, std::string_view user_id,
                                      const NewEmployeeDocument& input);

// "documents.manage": marks the document archived (again, if it already is) with its audit and
// history rows; the stored file stays. "Document non trouvé." for an unknown id.
Status archive_employee_document(const database::Database& database, std::string_view user_id, std::string_view id);

}  // namespace tavrel::employees
