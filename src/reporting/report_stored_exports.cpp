/*
 * Checks and serves the stored report export files. load_report_export is the gate: it checks the
 * export permission and the id's form, loads the export row, then checks that the report is still
 * visible, that the user created the export, the file name's form, that the resolved path lies
 * inside the reports folder, and finally the SHA-256 of the whole file. open_report_export and
 * save_report_export each hold a counted maintenance operation for the whole command and reach the
 * gate through checked_export_path, which opens its own short-lived connection. The save command
 * runs the gate a second time after the dialog closes and copies the bytes it reads after that
 * check.
 */
#include "reporting/report_stored_exports.hpp"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "access/rbac.hpp"
#include "files/file_entries.hpp"
#include "platform/file_system.hpp"
#include "files/native_files.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "reporting/report_catalog.hpp"
#include "reporting/report_export.hpp"
#include "reporting/report_export_id.hpp"
#include "reporting/service_errors.hpp"

namespace tavrel::reporting {

namespace {

// The largest uint64 is passed as read_up_to's limit, so the read itself sets no size cap.
constexpr std::uint64_t kReadWholeFile = std::numeric_limits<std::uint64_t>::max();

// Reads a whole regular file; the errno of a failure.
Result<std::string, int> read_whole_file(const std::string& path) {
  auto file = files::open_for_reading(path);
  if (!file) return fail(file.error());
  auto info = files::open_file_info(file->get());
  if (!info) return fail(info.error());
  // Directories and other non-regular entries are refused with EINVAL before any read, and the
  // save command converts that errno through service_error_from_read_error.
  if (info->kind != files::EntryKind::RegularFile) return fail(EINVAL);
  return platform::read_up_to(file->get(), kReadWholeFile);
}

// A counted operation of its own for the whole command, dialog included; STORAGE when refused.
Result<database::OperationGuard, ServiceError> begin_export_operation(const database::Database& database) {
  // The guard is returned by value and the callers keep it in a local, so the operation stays
  // counted until the command returns, file dialog included.
  auto guard = database.maintenance->begin_operation();
  if (!guard) return fail(ServiceError::Storage);
  return std::move(*guard);
}

// Connects, checks the export and closes the connection again.
Result<std::string, ServiceError> checked_export_path(const database::Database& database, const std::string& user_id,
                                                      const std::string& export_id) {
  // The connection lives only in this function, so none stays open while the save dialog waits.
  auto connection = database::connect(database);
  if (!connection) return fail(ServiceError::Database);
  return load_report_export(connection.value().connection, database.data_dir, user_id, export_id);
}

}  // namespace

Result<std::string, ServiceError> load_report_export(database::Connection& connection,
                                                     const std::filesystem::path& data_dir, const std::string& user_id,
                                                     const std::string& export_id) {
  // Permission is checked before the id's form, so a user who lacks "reports.export" gets that
  // error even for a malformed id.
  if (auto allowed = access::require_active_permission(connection, user_id, "reports.export"); !allowed) {
    return fail(allowed.error());
  }
  if (!is_uuid_text(export_id)) return fail(ServiceError::Validation);

  std::string report_code;
  std::string filename;
  std::string checksum;
  std::string actor_id;
  try {
    // Any SQLite error during the lookup answers NOT_FOUND, not DATABASE.
    auto statement =
        connection.prepare("SELECT report_code,filename,checksum,actor_id FROM report_exports WHERE id=?1");
    statement.bind(1, export_id);
    if (!statement.step()) return fail(ServiceError::NotFound);
    report_code = statement.get_text(0);
    filename = statement.get_text(1);
    checksum = statement.get_text(2);
    actor_id = statement.get_text(3);
  } catch (const database::SqliteError&) {
    return fail(ServiceError::NotFound);
  }

  // The report must still be visible to the user; find_report's error is passed on unchanged.
  if (auto visible = find_report(connection, user_id, report_code); !visible) return fail(visible.error());
  if (actor_id != user_id) return fail(ServiceError::Forbidden);
  // Either separator is refused, so the stored name can only name an entry directly inside the
  // reports folder.
  if (filename.find('/') != std::string::npos || filename.find('\\') != std::string::npos) {
    return fail(ServiceError::Storage);
  }
  // rfind at position 0 is a prefix test: for report code "R12" the name must begin with "R12-".
  if (filename.rfind(report_code + "-", 0) != 0) return fail(ServiceError::Storage);

  // The data directory is made canonical so the folder it builds can be compared with the
  // canonical file path below.
  auto root = platform::canonical_path(data_dir.string());
  if (!root) return fail(ServiceError::Storage);
  const std::string folder = platform::join_path(*root, kReportsFolder);
  auto path = platform::canonical_path(platform::join_path(folder, filename));
  if (!path) return fail(ServiceError::Storage);
  // The file path is canonical, so links are resolved first; a name that resolves to the folder
  // itself or to anything outside it is refused.
  if (*path == folder || !platform::is_same_or_inside(*path, folder)) return fail(ServiceError::Storage);

  auto bytes = read_whole_file(*path);
  if (!bytes) return fail(ServiceError::Storage);
  // The digest is compared as exact hex text with the stored checksum; any difference is
  // DOCUMENT_INTEGRITY, not STORAGE.
  if (platform::sha256_hex(*bytes) != checksum) return fail(ServiceError::DocumentIntegrity);
  return *path;
}

Result<void, ServiceError> open_report_export(invoke::AppContext& app, const database::Database& database,
                                              const std::string& user_id, const std::string& export_id) {
  auto operation = begin_export_operation(database);
  if (!operation) return fail(operation.error());
  auto path = checked_export_path(database, user_id, export_id);
  if (!path) return fail(path.error());
  // The shell reporting failure is the only error after the check; there is no result value on
  // success.
  if (!app.shell.open_with_default_application(*path)) return fail(ServiceError::Storage);
  return {};
}

Result<bool, ServiceError> save_report_export(invoke::AppContext& app, const database::Database& database,
                                              const std::string& user_id, const std::string& export_id) {
  auto operation = begin_export_operation(database);
  if (!operation) return fail(operation.error());
  auto path = checked_export_path(database, user_id, export_id);
  if (!path) return fail(path.error());

  // The name comes from the canonical path, so the dialog suggests the stored file name.
  const auto split = platform::split_file_name(*path);
  if (!split) return fail(ServiceError::Storage);
  const auto extension = platform::file_extension(split->name);
  // A name without an extension fails with STORAGE before any dialog is shown, because the
  // extension drives both the dialog filter and the save-path check.
  if (!extension || extension->empty()) return fail(ServiceError::Storage);

  invoke::FileDialogRequest request;
  request.kind = invoke::FileDialogRequest::Kind::Save;
  request.filters.push_back(invoke::FileFilter{*extension, {*extension}});
  request.default_path = split->name;
  const auto chosen = app.shell.show_file_dialog(request);
  // A cancelled dialog or an empty selection answers false, not an error.
  if (!chosen || chosen->empty()) return false;
  const std::string& destination = chosen->front();
  if (destination.empty() || platform::has_nul_byte(destination)) return fail(ServiceError::Storage);

  // The dialog may have stayed open for long: the export is checked again.
  auto checked = checked_export_path(database, user_id, export_id);
  if (!checked) return fail(checked.error());
  // Failures are native-file code texts, converted by exact match in service_error_from_file_code.
  auto target = files::validate_save_path(database.data_dir.string(), destination, *extension);
  if (!target) return fail(service_error_from_file_code(target.error()));
  // The path from the second check is read, and an errno is converted in the read direction.
  auto bytes = read_whole_file(*checked);
  if (!bytes) return fail(service_error_from_read_error(bytes.error()));
  if (auto written = files::write_new_file(*target, *bytes); !written) {
    return fail(service_error_from_file_code(written.error()));
  }
  return true;
}

}  // namespace tavrel::reporting
