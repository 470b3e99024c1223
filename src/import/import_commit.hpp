#pragma once

// Writing the validated rows of a staged import: one transaction that validates again, refuses
// unless the fresh result equals the one the user reviewed, writes every planned row (with its
// history for employees) and one audit row, or nothing at all.

#include <cstdint>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"
#include "import/import_entity.hpp"
#include "import/import_mapping.hpp"
#include "import/import_table.hpp"
#include "import/import_validation.hpp"

namespace tavrel::import {

struct ImportResult {
  std::int64_t total = 0;
  std::int64_t created = 0;
  std::int64_t updated = 0;
  std::int64_t skipped = 0;
  std::int64_t failed = 0;  // always 0: a commit with failing rows is refused as a whole
};

// {total, created, updated, skipped, failed}; its compact dump is the audit metadata.
Json import_result_json(const ImportResult& result);

// Inserts or updates one planned row (its column names only from the entity's field list,
// "IMPORT_MAPPING" otherwise) and, for employees, its history row. "IMPORT_DATABASE" when a
// statement fails.
Status write_import_row(database::Connection& connection, ImportEntity entity, const ImportWritePlan& plan,
                        const std::string& user_id);

// The whole commit on `connection`, which owns the transaction: "IMPORT_DATABASE",
// "IMPORT_VALIDATION", "IMPORT_STALE", "IMPORT_MAPPING" or the guard's text, and nothing written.
Result<ImportResult> commit_bulk_import(database::Connection& connection, const std::string& session_id,
                                        const std::string& user_id, ImportEntity entity, const ImportTable& table,
                                        const ImportMapping& mapping, const ImportValidation& validation);

}  // namespace tavrel::import
