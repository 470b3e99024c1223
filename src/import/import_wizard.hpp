#pragma once

// The first steps of the import wizard: choosing the file (select_import_file), abandoning the
// wizard (cancel_import) and reading a sheet with a suggested mapping (configure_import). Each
// body runs as a blocking task and answers a value or an IMPORT_* code (or a neighbouring
// service's text, passed on unchanged).

#include <memory>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "import/import_entity.hpp"
#include "import/import_mapping.hpp"
#include "invoke/invoke_handler.hpp"
#include "invoke/states.hpp"
#include "platform/monotonic_clock.hpp"

namespace tavrel::import {

// What a wizard step takes of ImportRuntime: the stage slot and the clock its age is read on.
struct StageAccess {
  std::shared_ptr<invoke::ImportStageSlot> slot;
  std::shared_ptr<const platform::MonotonicClock> clock;
};

// The ImportFileInfo {token, name, size, format, sheets, fields, required}, or null when the
// dialog is closed without a choice. Drops any earlier stage once the guard has passed.
Result<std::optional<Json>> select_import_file(invoke::AppContext& app, const database::Database& database,
                                               const StageAccess& stages, const std::string& session_id,
                                               const std::string& user_id, ImportEntity entity);

// Drops the stage when token, user and session all match it; null in every other case too.
Status cancel_import(const StageAccess& stages, const std::string& session_id, const std::string& user_id,
                     const std::string& token);

// The ImportPreview {headers, rows, suggested} of the chosen sheet; the stage keeps the table.
Result<Json> configure_import(const database::Database& database, const StageAccess& stages,
                              const std::string& session_id, const std::string& user_id, const std::string& token,
                              const std::string& sheet, const std::string& delimiter);

// validate_import: the ImportValidation {rows, total, valid, warnings, errors} of every staged row
// under `mapping`, written as JSON text; the stage keeps the mapping and the result (with its
// write plans).
Result<core::WrittenJson> validate_import(const database::Database& database, const StageAccess& stages,
                                          const std::string& session_id, const std::string& user_id,
                                          const std::string& token, const ImportMapping& mapping);

// commit_import: the ImportResult {total, created, updated, skipped, failed}; the stage is dropped
// on success and kept unchanged on any failure.
Result<Json> commit_import(const database::Database& database, const StageAccess& stages, const std::string& session_id,
                           const std::string& user_id, const std::string& token);

// export_import_csv: the template of `entity` (no token) or the stage's error report, saved where
// the user chooses; true when written, false when the dialog is closed without a choice.
Result<bool> export_import_csv(invoke::AppContext& app, const database::Database& database, const StageAccess& stages,
                               const std::string& session_id, const std::string& user_id, ImportEntity entity,
                               const std::optional<std::string>& token);

}  // namespace tavrel::import
