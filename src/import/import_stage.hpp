#pragma once

// The one staged import of the process: the chosen file's bytes under a random token, bound to
// the user who chose it and the session current then, usable for 900 seconds on the monotonic
// clock. Every step of the wizard finds it again with find_import_stage.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/database.hpp"
#include "database/sqlite.hpp"
#include "import/import_entity.hpp"
#include "import/import_mapping.hpp"
#include "import/import_table.hpp"
#include "import/import_validation.hpp"
#include "invoke/states.hpp"
#include "platform/monotonic_clock.hpp"

namespace tavrel::import {

struct ImportStage {
  std::string token;       // UUID version 4, lower case: the front end's only handle
  std::string user_id;     // the user who chose the file
  std::string session_id;  // the session current at that moment
  std::string bytes;       // the whole file as read, at most 10 MiB
  std::string format;      // "csv" or "xlsx"
  import::ImportEntity entity = import::ImportEntity::Employees;
  std::chrono::steady_clock::time_point staged_at;  // never refreshed
  std::optional<import::ImportTable> table;         // set by configure_import
  std::optional<import::ImportMapping> mapping;     // set by a successful validation
  std::optional<import::ImportValidation> validation;  // its result, with the write plans
};

}  // namespace tavrel::import

namespace tavrel::import {

// The stage that `token`, `user_id` and `session_id` all name (exact bytes), or "IMPORT_EXPIRED".
// A stage 901 or more whole seconds old at `now` is dropped first, whoever owns it.
Result<ImportStage*> find_import_stage(std::shared_ptr<ImportStage>& slot, std::string_view token,
                                       std::string_view user_id, std::string_view session_id,
                                       std::chrono::steady_clock::time_point now);

// The import guard: the command guard under the name "bulk_import" (its text passed on), then the
// entity's import permission ("IMPORT_FORBIDDEN" without it).
Status require_import_permission(database::Connection& connection, const std::string& session_id,
                                 const std::string& user_id, ImportEntity entity);

// Opens a connection (its error passed on), runs the guard for the stage's session, user and
// entity, and closes the connection again.
Status import_connection_guard(const database::Database& database, const ImportStage& stage);
Status import_connection_guard(const database::Database& database, const std::string& session_id,
                               const std::string& user_id, ImportEntity entity);

}  // namespace tavrel::import
