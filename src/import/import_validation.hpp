#pragma once

// Checking every staged row against fixed rules per field and against the database, and deciding
// for each row whether the commit creates a record, updates one, skips the row or refuses the
// file. The same table, mapping and database state always give the same result, issue for issue,
// so the commit can run it again inside its transaction and compare.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_writer.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"
#include "import/import_entity.hpp"
#include "import/import_mapping.hpp"
#include "import/import_table.hpp"

namespace tavrel::import {

// One value of a row: its field key (a view of the entity's own field list, never of outside text)
// and the normalised text.
struct ImportValue {
  std::string_view field;
  std::string text;
  bool operator==(const ImportValue&) const = default;
};

// A row's values, ordered by field key (ascending bytes): the order of the JSON object and of the
// written columns. A field stands at most once.
using ImportValues = std::vector<ImportValue>;

// The matched record's field columns as read (text or null), one per field of the entity, in the
// order of its field list.
using CurrentValues = std::vector<std::optional<std::string>>;

enum class RowAction { Create, Update, Skip, Error };

struct ImportIssue {
  std::int64_t row = 0;  // data index + 2: the header is row 1
  std::string field;
  std::string code;
  bool operator==(const ImportIssue&) const = default;
};

struct ValidatedRow {
  std::int64_t row = 0;
  ImportValues values;  // the mapped cells that are not blank (nor refused for length), normalised
  RowAction action = RowAction::Create;
  std::vector<ImportIssue> issues;  // in the order they were raised
  bool operator==(const ValidatedRow&) const = default;
};

// What the commit writes for one "create" or "update" row; never sent to the front end.
struct ImportWritePlan {
  std::optional<std::string> target_id;  // the matched record; absent for a row to create
  ImportValues values;
  CurrentValues current;  // the matched record's values as read; empty for a row to create
  bool operator==(const ImportWritePlan&) const = default;
};

struct ImportValidation {
  std::vector<ValidatedRow> rows;
  std::int64_t total = 0;
  std::int64_t valid = 0;     // "create" and "update"
  std::int64_t warnings = 0;  // "skip"
  std::int64_t errors = 0;    // "error"
  std::vector<ImportWritePlan> plans;  // one per valid row, in row order
  bool operator==(const ImportValidation&) const = default;
};

// The issue codes.
inline constexpr const char* kIssueLength = "length";
inline constexpr const char* kIssueTextRequired = "textRequired";
inline constexpr const char* kIssueFormula = "formula";
inline constexpr const char* kIssueInvalid = "invalid";
inline constexpr const char* kIssueDate = "date";
inline constexpr const char* kIssueStatus = "status";
inline constexpr const char* kIssueDepartment = "department";
inline constexpr const char* kIssueDuplicateFile = "duplicateFile";
inline constexpr const char* kIssueAmbiguous = "ambiguous";
inline constexpr const char* kIssueDuplicate = "duplicate";
inline constexpr const char* kIssueRequired = "required";
inline constexpr const char* kIssueArchived = "archived";

inline constexpr std::size_t kMaxMappingEntries = 32;
inline constexpr std::size_t kMaxDataRows = 5000;

// The key field by which a row finds an existing record.
constexpr std::string_view import_key_field(ImportEntity entity) {
  return entity == ImportEntity::Employees ? "matricule" : "name";
}

// Appends {row: data_index + 2, field, code}.
void add_import_issue(std::vector<ImportIssue>& issues, std::size_t data_index, std::string_view field,
                      std::string_view code);

// A date cell read with "%Y-%m-%d", then "%d/%m/%Y" (the whole text, an existing date), written
// back as "%Y-%m-%d"; nothing when neither pattern reads it.
std::optional<std::string> read_import_date(std::string_view text);

// The core of validate_import, also run by the commit on its own connection: "IMPORT_MAPPING" for a
// mapping that does not fit the table and entity, "IMPORT_DATABASE" when a query fails; row
// problems are issues, never failures.
Result<ImportValidation> validate_import_rows(database::Connection& connection, ImportEntity entity,
                                              const ImportTable& table, const ImportMapping& mapping);

// {rows, total, valid, warnings, errors} written straight to JSON text; the write plans stay out.
// A text the writer refuses (not UTF-8) throws core::JsonWriteError.
core::WrittenJson write_import_validation(const ImportValidation& validation);

}  // namespace tavrel::import
