/*
 * Maps each ServiceError and BackupError to a wire code and an English display text through two
 * constant tables. Each table is indexed by the enumerator's position, so row order must follow
 * the enum order in the header. The reverse lookups scan the same table and cast the matching
 * index back to the enum. A coded error value is always a one-member JSON object. A database
 * failure is reported as a fixed line on standard error, and DATABASE is the answer.
 */
#include "core/errors.hpp"

#include <cstdio>

namespace tavrel::core {

namespace {

struct CodeText {
  std::string_view code;
  std::string_view display;
};

// Row i must describe enumerator i: for example, row 8, "EXPORT_LIMIT", is
// ServiceError::ExportLimit. An entry list longer than kServiceErrorCount fails to compile.
constexpr std::array<CodeText, kServiceErrorCount> kServiceErrors{{
    {"FILE_NOT_FOUND", "File not found"},
    {"FILE_PERMISSION_DENIED", "File access denied"},
    {"FILE_IN_USE", "File is in use"},
    {"FILE_EXISTS", "File already exists"},
    {"INVALID_PATH", "Invalid output path"},
    {"FILE_READ_ERROR", "File read failed"},
    {"FILE_WRITE_ERROR", "File write failed"},
    {"UNKNOWN_REPORT", "Unknown report"},
    {"EXPORT_LIMIT", "Export exceeds the row limit; narrow the filters"},
    {"INVALID_LANGUAGE", "Unsupported language"},
    {"MISSING_COMPANY", "Company identity is missing"},
    {"PDF_GENERATION", "PDF rendering failed"},
    {"STORAGE", "Document storage failed"},
    {"DOCUMENT_INTEGRITY", "Document is missing or has changed"},
    {"INELIGIBLE_EMPLOYEE", "Employee is not eligible for the period"},
    {"ATTENDANCE_INCOMPLETE", "Missing or inconsistent attendance inputs"},
    {"VALIDATION", "Invalid input"},
    {"NOT_FOUND", "Not found"},
    {"FORBIDDEN", "Access denied"},
    {"INACTIVE_EMPLOYEE", "Employee is inactive"},
    {"CONFLICT", "Invalid transition or conflicting replay"},
    {"DATABASE", "Unable to complete the operation"},
}};

// STORAGE and FORBIDDEN also appear among the service codes, but each table is searched only by
// its own lookup, so the kinds never mix.
constexpr std::array<CodeText, kBackupErrorCount> kBackupErrors{{
    {"STORAGE", "Backup storage is unavailable"},
    {"INVALID", "Backup archive is invalid or corrupt"},
    {"LIMIT", "Backup exceeds supported limits"},
    {"INCOMPATIBLE", "Backup schema is incompatible"},
    {"MISSING_FILE", "Referenced managed file is missing or corrupt"},
    {"BUSY", "Maintenance is busy; retry after active operations finish"},
    {"FORBIDDEN", "Backup permission is required"},
    {"RECOVERY", "Recovery requires support; original data retained"},
}};

}  // namespace

// at() throws std::out_of_range for a value cast from outside the enum instead of reading past the
// table.
std::string_view code_name(ServiceError error) { return kServiceErrors.at(static_cast<std::size_t>(error)).code; }
std::string_view display_text(ServiceError error) {
  return kServiceErrors.at(static_cast<std::size_t>(error)).display;
}
std::string_view code_name(BackupError error) { return kBackupErrors.at(static_cast<std::size_t>(error)).code; }
std::string_view display_text(BackupError error) { return kBackupErrors.at(static_cast<std::size_t>(error)).display; }

// This is a linear scan with exact, case-sensitive comparison, and the codes within a table are
// distinct. For example, "FORBIDDEN" gives ServiceError::Forbidden (index 18), while "forbidden"
// gives nothing.
std::optional<ServiceError> service_error_from_code(std::string_view code) {
  for (std::size_t i = 0; i < kServiceErrors.size(); ++i) {
    if (kServiceErrors[i].code == code) return static_cast<ServiceError>(i);
  }
  return std::nullopt;
}

std::optional<BackupError> backup_error_from_code(std::string_view code) {
  for (std::size_t i = 0; i < kBackupErrors.size(); ++i) {
    if (kBackupErrors[i].code == code) return static_cast<BackupError>(i);
  }
  return std::nullopt;
}

void write_error_code(Json& object, std::string_view code) {
  // Resetting to an empty object first drops whatever the value held, so "code" ends up as the
  // only member even when `object` was a filled object or not an object.
  object = Json::object();
  object["code"] = std::string(code);
}

Json coded_error(std::string_view code) {
  Json object;
  write_error_code(object, code);
  return object;
}

ServiceError log_database_error() {
  // One locked write of the whole line to the unbuffered standard error, so that lines of
  // concurrent failures never interleave.
  static constexpr char kLine[] = "Application database operation failed\n";
  // sizeof(kLine) - 1 leaves out the terminating NUL, so exactly the text and its newline are
  // written.
  std::fwrite(kLine, 1, sizeof(kLine) - 1, stderr);
  return ServiceError::Database;
}

}  // namespace tavrel::core
