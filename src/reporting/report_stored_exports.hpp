#pragma once

// The stored export files: the check both commands run (the export's creator, still allowed to
// export and see the report, a file inside "reports" whose bytes match the recorded checksum),
// opening a file with the desktop's default application, and saving a copy elsewhere.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "database/sqlite.hpp"
#include "invoke/invoke_handler.hpp"
#include "reporting/report_export_id.hpp"

namespace tavrel::reporting {

// The canonical path of the verified file. Failures: FORBIDDEN, VALIDATION, NOT_FOUND,
// UNKNOWN_REPORT, STORAGE, DOCUMENT_INTEGRITY, DATABASE.
Result<std::string, ServiceError> load_report_export(database::Connection& connection,
                                                     const std::filesystem::path& data_dir, const std::string& user_id,
                                                     const std::string& export_id);

// The bodies of `open_report_export` (answers nothing) and `save_report_export` (true when the
// copy was written, false when the dialog was cancelled).
Result<void, ServiceError> open_report_export(invoke::AppContext& app, const database::Database& database,
                                              const std::string& user_id, const std::string& export_id);
Result<bool, ServiceError> save_report_export(invoke::AppContext& app, const database::Database& database,
                                              const std::string& user_id, const std::string& export_id);

}  // namespace tavrel::reporting
