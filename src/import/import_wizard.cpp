#include "import/import_wizard.hpp"

#include "core/unicode_text.hpp"
#include "database/transaction_steps.hpp"
#include "files/file_errors.hpp"
#include "files/native_files.hpp"
#include "platform/path_text.hpp"
#include "import/import_commit.hpp"
#include "import/import_errors.hpp"
#include "import/import_export.hpp"
#include "import/import_inspection.hpp"
#include "import/import_stage.hpp"
#include "import/import_table.hpp"
#include "import/import_validation.hpp"
#include "platform/random.hpp"

namespace tavrel::import {

namespace {

constexpr const char* kDialogFilterName = "CSV / XLSX";

Json text_list(const auto& values) {
  Json list = Json::array();
  for (const auto& value : values) list.push_back(std::string(value));
  return list;
}

// The lower-cased extension of the chosen file's name; empty when it has none or it is not text.
std::string chosen_extension(const std::optional<platform::PathSplit>& split) {
  if (!split) return {};
  const auto extension = platform::file_extension(split->name);
  if (!extension || !core::is_valid_utf8(*extension)) return {};
  return platform::ascii_lower(*extension);
}

// The bytes of a regular file (no link, FIFO or device followed or waited on), one byte past the
// size limit at most so that inspection can tell an oversized file.
Result<std::string> read_chosen_file(const std::string& path, const std::string& format) {
  auto bytes = files::read_checked_file(path, {format}, kMaxFileBytes);
  if (bytes) return bytes;
  if (bytes.error() == files::kFileTooLarge) return refuse(kImportLimit);
  return refuse(kImportInvalidFile);
}

}  // namespace

Result<std::optional<Json>> select_import_file(invoke::AppContext& app, const database::Database& database,
                                               const StageAccess& stages, const std::string& session_id,
                                               const std::string& user_id, ImportEntity entity) {
  if (auto allowed = import_connection_guard(database, session_id, user_id, entity); !allowed) {
    return fail(std::move(allowed).error());
  }
  {
    auto slot = stages.slot->lock();
    if (!slot) return refuse(kImportBusy);
    (*slot)->reset();
  }

  invoke::FileDialogRequest request;
  request.kind = invoke::FileDialogRequest::Kind::Open;
  request.filters.push_back(invoke::FileFilter{kDialogFilterName, {"csv", "xlsx"}});
  const auto chosen = app.shell.show_file_dialog(request);
  if (!chosen || chosen->empty()) return std::optional<Json>{};

  // The dialog may have stayed open for long: the same session, and the right, must still hold.
  auto current = invoke::import_session_id(app.session);
  if (!current) return fail(std::move(current).error());
  if (*current != session_id) return refuse(kImportForbidden);
  if (auto allowed = import_connection_guard(database, session_id, user_id, entity); !allowed) {
    return fail(std::move(allowed).error());
  }

  const std::string& path = chosen->front();
  if (platform::has_nul_byte(path) || !platform::is_absolute_path(path)) return refuse(kImportInvalidFile);
  const auto split = platform::split_file_name(path);
  const std::string format = chosen_extension(split);
  if (format != "csv" && format != "xlsx") return refuse(kImportFormat);
  auto bytes = read_chosen_file(path, format);
  if (!bytes) return fail(std::move(bytes).error());
  auto sheets = inspect_import_file(*bytes, format);
  if (!sheets) return fail(std::move(sheets).error());

  auto stage = std::make_shared<ImportStage>();
  stage->token = platform::new_uuid_v4();
  stage->user_id = user_id;
  stage->session_id = session_id;
  stage->format = format;
  stage->entity = entity;
  const std::size_t size = bytes->size();
  stage->bytes = std::move(bytes).value();

  Json info = Json::object();
  info["token"] = stage->token;
  info["name"] = split ? files::decode_utf8_lossy(split->name) : std::string();
  info["size"] = size;
  info["format"] = format;
  info["sheets"] = text_list(*sheets);
  info["fields"] = text_list(import_fields(entity));
  info["required"] = text_list(required_import_fields(entity));

  auto slot = stages.slot->lock();
  if (!slot) return refuse(kImportBusy);
  stage->staged_at = stages.clock->now();
  **slot = std::move(stage);
  return std::optional<Json>(std::move(info));
}

Status cancel_import(const StageAccess& stages, const std::string& session_id, const std::string& user_id,
                     const std::string& token) {
  auto slot = stages.slot->lock();
  if (!slot) return refuse(kImportBusy);
  const auto& stage = **slot;
  if (stage && stage->token == token && stage->user_id == user_id && stage->session_id == session_id) {
    (*slot)->reset();
  }
  return {};
}

Result<Json> configure_import(const database::Database& database, const StageAccess& stages,
                              const std::string& session_id, const std::string& user_id, const std::string& token,
                              const std::string& sheet, const std::string& delimiter) {
  // Held for the whole body: the other import commands wait while the file is read.
  auto slot = stages.slot->lock();
  if (!slot) return refuse(kImportBusy);
  auto found = find_import_stage(**slot, token, user_id, session_id, stages.clock->now());
  if (!found) return fail(std::move(found).error());
  ImportStage& stage = *found.value();
  if (auto allowed = import_connection_guard(database, stage); !allowed) return fail(std::move(allowed).error());

  // Cleared before the file is read: a failed configuration leaves the file staged and nothing else.
  stage.validation.reset();
  stage.mapping.reset();
  stage.table.reset();
  auto table = parse_import_table(stage.bytes, stage.format, sheet, delimiter);
  if (!table) return fail(std::move(table).error());
  auto suggested = suggest_import_mapping(stage.entity, table->headers);

  Json preview = Json::object();
  preview["headers"] = text_list(table->headers);
  preview["rows"] = table->rows.size();
  Json entries = Json::array();
  for (auto& entry : suggested) entries.push_back(entry ? Json(std::move(*entry)) : Json(nullptr));
  preview["suggested"] = std::move(entries);
  stage.table = std::move(table).value();
  return preview;
}

Result<core::WrittenJson> validate_import(const database::Database& database, const StageAccess& stages,
                                          const std::string& session_id, const std::string& user_id,
                                          const std::string& token, const ImportMapping& mapping) {
  // Held for the whole body, queries included.
  auto slot = stages.slot->lock();
  if (!slot) return refuse(kImportBusy);
  auto found = find_import_stage(**slot, token, user_id, session_id, stages.clock->now());
  if (!found) return fail(std::move(found).error());
  ImportStage& stage = *found.value();
  if (auto allowed = import_connection_guard(database, stage); !allowed) return fail(std::move(allowed).error());

  stage.validation.reset();
  stage.mapping.reset();
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  if (!stage.table) return refuse(kImportMapping);
  // One read transaction (no write lock) for the whole check: every row sees the same snapshot, and
  // the database file is not locked and unlocked again for each of the queries.
  std::optional<database::Transaction> snapshot;
  if (!database::begin_transaction(snapshot, connection->connection, "BEGIN DEFERRED")) return refuse(kImportDatabase);
  auto validation = validate_import_rows(connection->connection, stage.entity, *stage.table, mapping);
  snapshot.reset();  // read only: ended by a rollback
  if (!validation) return fail(std::move(validation).error());
  stage.mapping = mapping;
  stage.validation = std::move(validation).value();
  try {
    return write_import_validation(*stage.validation);
  } catch (const core::JsonWriteError& error) {
    // The stage keeps the validation and the lock stays whole: the refusal is answered as a result
    // that dump() refuses is, with the writer's message as a JSON string.
    return fail(std::string(error.what()));
  }
}

Result<Json> commit_import(const database::Database& database, const StageAccess& stages, const std::string& session_id,
                           const std::string& user_id, const std::string& token) {
  // Held until the answer is ready: no other step reads or changes the stage meanwhile.
  auto slot = stages.slot->lock();
  if (!slot) return refuse(kImportBusy);
  auto found = find_import_stage(**slot, token, user_id, session_id, stages.clock->now());
  if (!found) return fail(std::move(found).error());
  ImportStage& stage = *found.value();
  if (auto allowed = import_connection_guard(database, stage); !allowed) return fail(std::move(allowed).error());

  auto result = [&]() -> Result<ImportResult> {
    auto connection = database::connect(database);
    if (!connection) return fail(std::move(connection).error());
    if (!stage.table || !stage.mapping || !stage.validation) return refuse(kImportMapping);
    return commit_bulk_import(connection->connection, session_id, user_id, stage.entity, *stage.table,
                              *stage.mapping, *stage.validation);
  }();  // the connection is closed here, whatever the outcome
  if (!result) return fail(std::move(result).error());
  (*slot)->reset();
  return import_result_json(*result);
}

Result<bool> export_import_csv(invoke::AppContext& app, const database::Database& database, const StageAccess& stages,
                               const std::string& session_id, const std::string& user_id, ImportEntity entity,
                               const std::optional<std::string>& token) {
  if (auto allowed = import_connection_guard(database, session_id, user_id, entity); !allowed) {
    return fail(std::move(allowed).error());
  }
  std::string bytes;
  if (!token) {
    bytes = write_import_template_csv(entity);
  } else {
    // The report comes from the stage alone; the lock is released before the dialog opens.
    auto slot = stages.slot->lock();
    if (!slot) return refuse(kImportBusy);
    auto found = find_import_stage(**slot, *token, user_id, session_id, stages.clock->now());
    if (!found) return fail(std::move(found).error());
    const ImportStage& stage = *found.value();
    if (auto allowed = import_connection_guard(database, stage); !allowed) return fail(std::move(allowed).error());
    if (!stage.validation) return refuse(kImportMapping);
    bytes = write_import_error_csv(*stage.validation);
  }

  invoke::FileDialogRequest request;
  request.kind = invoke::FileDialogRequest::Kind::Save;
  request.filters.push_back(invoke::FileFilter{"CSV", {"csv"}});
  request.default_path = kImportCsvFileName;
  const auto chosen = app.shell.show_file_dialog(request);
  if (!chosen || chosen->empty()) return false;

  // The dialog may have stayed open for long: the same session, and the right, must still hold.
  auto current = invoke::import_session_id(app.session);
  if (!current) return fail(std::move(current).error());
  if (*current != session_id) return refuse(kImportForbidden);
  if (auto allowed = import_connection_guard(database, session_id, user_id, entity); !allowed) {
    return fail(std::move(allowed).error());
  }
  const std::string& path = chosen->front();
  if (platform::has_nul_byte(path)) return fail(std::string(files::kInvalidPath));
  auto destination = files::validate_save_path(database.data_dir.string(), path, "csv");
  if (!destination) return fail(std::move(destination).error());
  if (auto written = files::write_new_file(*destination, bytes); !written) {
    return fail(std::move(written).error());
  }
  return true;
}

}  // namespace tavrel::import
