#pragma once

// The two shapes of a command's error value and the helpers that replace low-level failures by
// fixed texts, so that no database, file-system or lock detail reaches the front end.
//
//  - MessageError: a text, sent as a JSON string byte for byte.
//  - CodedError: a code, sent as {"code": CODE} with no other key (the gates, BackupError, ServiceError).

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace tavrel::core {

// Fixed replacement texts.
inline constexpr const char* kOperationFailed = "Impossible de terminer cette opération.";
inline constexpr const char* kRequestFailed = "Unable to complete the requested operation.";
inline constexpr const char* kAuthStorage = "AUTH_STORAGE";
inline constexpr const char* kAccessDenied = "Accès non autorisé.";
inline constexpr const char* kDatabaseFailureLine = "Application database operation failed";

// The coded error of the report, dashboard and overtime commands. Only the name goes on the wire.
enum class ServiceError {
  FileNotFound,
  FilePermissionDenied,
  FileInUse,
  FileExists,
  InvalidPath,
  FileReadError,
  FileWriteError,
  UnknownReport,
  ExportLimit,
  InvalidLanguage,
  MissingCompany,
  PdfGeneration,
  Storage,
  DocumentIntegrity,
  IneligibleEmployee,
  AttendanceIncomplete,
  Validation,
  NotFound,
  Forbidden,
  InactiveEmployee,
  Conflict,
  Database,
};
inline constexpr std::size_t kServiceErrorCount = 22;

// The coded error of backup and restore and of `restart_after_restore`.
enum class BackupError {
  Storage,
  Invalid,
  Limit,
  Incompatible,
  MissingFile,
  Busy,
  Forbidden,
  Recovery,
};
inline constexpr std::size_t kBackupErrorCount = 8;

// Wire code ("EXPORT_LIMIT") and English display text ("Export exceeds the row limit; narrow the filters").
std::string_view code_name(ServiceError error);
std::string_view display_text(ServiceError error);
std::string_view code_name(BackupError error);
std::string_view display_text(BackupError error);

// Reverse lookups by exact, case-sensitive code text.
std::optional<ServiceError> service_error_from_code(std::string_view code);
std::optional<BackupError> backup_error_from_code(std::string_view code);

// Puts the single entry "code" into `object`. Every coded error value is built through it.
void write_error_code(Json& object, std::string_view code);

// The error value {"code": CODE}.
Json coded_error(std::string_view code);
inline Json coded_error(ServiceError error) { return coded_error(code_name(error)); }
inline Json coded_error(BackupError error) { return coded_error(code_name(error)); }
// The error value of a text: a JSON string.
inline Json message_error(std::string_view text) { return Json(std::string(text)); }

// Writes "Application database operation failed" to standard error and answers DATABASE.
// The failure itself is dropped: nothing of it is printed.
ServiceError log_database_error();

// "Impossible de terminer cette opération." for a poisoned lock, a failed database or file operation.
inline std::string map_operation_error() { return kOperationFailed; }
// "Unable to complete the requested operation." for a failed database operation.
inline std::string map_request_error() { return kRequestFailed; }
// "AUTH_STORAGE" for a failed database operation of the account and recovery code.
inline std::string map_auth_storage_error() { return kAuthStorage; }

}  // namespace tavrel::core

// Named without a qualifier in every subsystem.
namespace tavrel {
using core::backup_error_from_code;
using core::BackupError;
using core::code_name;
using core::coded_error;
using core::display_text;
using core::kAccessDenied;
using core::kAuthStorage;
using core::kBackupErrorCount;
using core::kDatabaseFailureLine;
using core::kOperationFailed;
using core::kRequestFailed;
using core::kServiceErrorCount;
using core::log_database_error;
using core::map_auth_storage_error;
using core::map_operation_error;
using core::map_request_error;
using core::message_error;
using core::service_error_from_code;
using core::ServiceError;
using core::write_error_code;
}  // namespace tavrel
