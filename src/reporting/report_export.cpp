/*
 * Produces an export file of a report run and records it. export_report_file prepares the run,
 * builds its bytes either as CSV (quoted cells split by semicolons, with a formula guard) or as a
 * PDF through report_document, and then creates a new file in the data directory's reports folder.
 * record_report_export writes and syncs those bytes before it opens a transaction that checks the
 * export permission and the report's visibility again, inserts the report_exports row and the
 * audit entry, and commits. Any failure at that stage removes the file. A process-wide hook,
 * guarded by a mutex, runs between the sync and the transaction.
 */
#include "reporting/report_export.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include "access/rbac.hpp"
#include "database/audit_log.hpp"
#include "database/sqlite.hpp"
#include "files/file_entries.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"
#include "platform/random.hpp"
#include "platform/sha256.hpp"
#include "reporting/report_catalog.hpp"
#include "reporting/report_clock.hpp"
#include "reporting/report_document.hpp"
#include "reporting/report_request.hpp"

namespace tavrel::reporting {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
constexpr char kCellSeparator = ';';
// Owner-only access for the folder and for each export file.
constexpr unsigned kReportsFolderMode = 0700;
constexpr unsigned kExportFileMode = 0600;
// Takes the first company row, using legal_name unless it is NULL or empty, and name otherwise.
constexpr const char* kCompanyQuery = "SELECT COALESCE(NULLIF(legal_name,''),name) FROM companies LIMIT 1";

// Guards recording_hook, which any thread's export reads and which ScopedExportRecordingHook sets
// and clears.
std::mutex hook_mutex;
std::function<void()> recording_hook;

// Copies the hook under the lock and calls it after the lock is released, so a hook that installs
// or clears a hook does not wait on the mutex it would need.
void run_recording_hook() {
  std::function<void()> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = recording_hook;
  }
  if (hook) hook();
}

// The first characters that make a spreadsheet program read a cell as a formula. It drops a leading
// tab or carriage return before it looks, so those count too.
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

// "-?[0-9]+": the only numeric cell text written without the formula guard.
bool is_plain_integer(std::string_view text) {
  // An optional leading minus, then at least one digit: "" and "-" give false, "-12" gives true,
  // "1.5" and "12 " give false.
  std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  if (at == text.size()) return false;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
  }
  return true;
}

// Decides per kind whether the formula guard applies to the written cell.
Result<std::string, ServiceError> csv_cell(std::string_view value, const ReportColumn& column) {
  switch (column.kind) {
    case ColumnKind::Money: {
      auto money = format_report_money(value);
      if (!money) return fail(money.error());
      // The formatted amount may start with "-", which the guard would prefix, so it is written
      // unguarded to stay a number.
      return escape_csv_cell(*money, false);
    }
    case ColumnKind::Integer:
    case ColumnKind::Minutes:
      // A numeric column's cell that is not a plain integer is written like a text cell.
      return escape_csv_cell(value, !is_plain_integer(value));
    case ColumnKind::Text:
    case ColumnKind::Date:
      break;
  }
  // Text and date cells are always guarded.
  return escape_csv_cell(value, true);
}

// The company's display name, or MISSING_COMPANY (no row, NULL, not text, any failure).
Result<std::string, ServiceError> company_display_name(database::Connection& connection) {
  try {
    auto statement = connection.prepare(kCompanyQuery);
    if (!statement.step()) return fail(ServiceError::MissingCompany);
    // A NULL value (both name columns empty or NULL) fails here, as does any non-text value.
    if (sqlite3_column_type(statement.handle(), 0) != SQLITE_TEXT) return fail(ServiceError::MissingCompany);
    return statement.get_text(0);
  } catch (const database::SqliteError&) {
    return fail(ServiceError::MissingCompany);
  }
}

std::string export_metadata(std::string_view code, std::string_view format, std::uint64_t rows) {
  Json metadata = Json::object();
  metadata["code"] = code;
  metadata["format"] = format;
  metadata["rows"] = rows;
  return metadata.dump();
}

// Rolls back an open transaction when the recording does not reach its commit.
class RollbackUnlessCommitted {
 public:
  explicit RollbackUnlessCommitted(database::Connection& connection) : connection_(connection) {}
  RollbackUnlessCommitted(const RollbackUnlessCommitted&) = delete;
  RollbackUnlessCommitted& operator=(const RollbackUnlessCommitted&) = delete;
  ~RollbackUnlessCommitted() {
    if (committed_) return;
    try {
      connection_.exec("ROLLBACK");
    } catch (const database::SqliteError&) {
      // The rollback's own failure is ignored: the file is removed either way.
    }
  }
  void committed() { committed_ = true; }

 private:
  database::Connection& connection_;
  bool committed_ = false;
};

// Views into the caller's bytes and result strings; they must stay alive for the whole
// record_report_export call.
struct ExportFile {
  platform::FileDescriptor& file;
  std::string_view bytes;
  std::string_view export_id;
  std::string_view filename;
  std::string_view format;
  std::uint64_t row_count = 0;
};

// The bytes are written and synced before the transaction starts, so the commit is reached only
// once the file content is on disk; every failure is returned for the caller to remove the file.
Result<void, ServiceError> record_report_export(const ExportFile& out, database::Connection& connection,
                                                const std::string& user_id, const Request& request) {
  if (!platform::write_all(out.file.get(), out.bytes) || !platform::sync_file(out.file.get())) {
    return fail(ServiceError::Storage);
  }
  run_recording_hook();

  try {
    connection.exec("BEGIN DEFERRED");
  } catch (const database::SqliteError&) {
    return fail(log_database_error());
  }
  RollbackUnlessCommitted transaction(connection);
  // Permission and report visibility are checked again inside the transaction, since they may have
  // changed while the bytes were being built.
  if (auto allowed = access::require_active_permission(connection, user_id, "reports.export"); !allowed) {
    return fail(allowed.error());
  }
  if (auto visible = find_report(connection, user_id, request.code); !visible) return fail(visible.error());
  // The checksum is of the same bytes that were written to the file.
  const std::string checksum = platform::sha256_hex(out.bytes);
  try {
    connection
        .prepare(
            "INSERT INTO report_exports(id,actor_id,report_code,filename,format,checksum,row_count,byte_count) "
            "VALUES(?1,?2,?3,?4,?5,?6,?7,?8)")
        .bind(1, out.export_id)
        .bind(2, user_id)
        .bind(3, request.code)
        .bind(4, out.filename)
        .bind(5, out.format)
        .bind(6, checksum)
        .bind(7, static_cast<std::int64_t>(out.row_count))
        .bind(8, static_cast<std::int64_t>(out.bytes.size()))
        .run();
  } catch (const database::SqliteError&) {
    return fail(log_database_error());
  }
  // The audit entry is in the same transaction as the insert, so both commit or neither does.
  if (!database::write_audit_log(connection, user_id, "reports.export", "reports", "report_export", out.export_id,
                                 "Report exported", export_metadata(request.code, out.format, out.row_count))) {
    return fail(ServiceError::Database);
  }
  try {
    connection.exec("COMMIT");
  } catch (const database::SqliteError&) {
    return fail(log_database_error());
  }
  // Marked only after COMMIT succeeds; a failed COMMIT still leads to a ROLLBACK attempt.
  transaction.committed();
  return {};
}

// The canonical folder "reports" of the data directory, created when missing; STORAGE when it
// cannot be made or resolves outside the data directory.
Result<std::string, ServiceError> reports_folder(const std::filesystem::path& data_dir) {
  auto root = platform::canonical_path(data_dir.string());
  if (!root) return fail(ServiceError::Storage);
  const std::string folder = platform::join_path(*root, kReportsFolder);
  if (!files::make_directories(folder, kReportsFolderMode)) return fail(ServiceError::Storage);
  auto canonical = platform::canonical_path(folder);
  if (!canonical) return fail(ServiceError::Storage);
  // The folder must be strictly inside the resolved data directory; a reports entry that resolves
  // to the root itself or elsewhere is refused.
  if (*canonical == *root || !platform::is_same_or_inside(*canonical, *root)) return fail(ServiceError::Storage);
  return *canonical;
}

}  // namespace

// Replaces whatever hook is installed; the destructor clears it to none rather than restoring the
// earlier one.
ScopedExportRecordingHook::ScopedExportRecordingHook(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex);
  recording_hook = std::move(hook);
}

ScopedExportRecordingHook::~ScopedExportRecordingHook() {
  std::lock_guard lock(hook_mutex);
  recording_hook = nullptr;
}

Json to_json(const ReportExportResult& result) {
  Json out = Json::object();
  out["id"] = result.id;
  out["filename"] = result.filename;
  out["format"] = result.format;
  out["rowCount"] = result.row_count;
  out["byteCount"] = result.byte_count;
  return out;
}

// Wraps the text in double quotes and doubles each quote inside; with guard set, a first character
// from kFormulaStarts gets an apostrophe before it: =SUM(A1) becomes "'=SUM(A1)" and a"b becomes
// "a""b".
std::string escape_csv_cell(std::string_view text, bool guard) {
  std::string out = "\"";
  if (guard && !text.empty() && kFormulaStarts.find(text[0]) != std::string_view::npos) out += '\'';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// The header labels are always guarded, and every line ends with CRLF, the last one included; with
// no rows the result is the header alone.
Result<std::string, ServiceError> build_report_csv(const ReportPreview& result, std::string_view language) {
  const auto& columns = result.definition.columns;
  const bool arabic = language == "ar";
  std::string out(kByteOrderMark);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += kCellSeparator;
    out += escape_csv_cell(arabic ? columns[i].label.ar : columns[i].label.fr, true);
  }
  out += kLineEnd;
  for (const auto& row : result.rows) {
    // Cells beyond the column count are dropped, and a shorter row is written with fewer cells and
    // separators.
    const std::size_t n = std::min(row.cells.size(), columns.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += kCellSeparator;
      auto cell = csv_cell(row.cells[i], columns[i]);
      if (!cell) return fail(cell.error());
      out += *cell;
    }
    out += kLineEnd;
  }
  return out;
}

Result<ReportExportResult, ServiceError> export_report_file(database::Connection& connection,
                                                            const std::filesystem::path& data_dir,
                                                            const std::string& user_id, const Request& request,
                                                            std::string_view format) {
  // The format is checked before any query or file work.
  if (format != "csv" && format != "pdf") return fail(ServiceError::Validation);
  auto run = prepare_report_request(connection, user_id, request, RunMode::Export);
  if (!run) return fail(run.error());

  std::string bytes;
  if (format == "csv") {
    auto csv = build_report_csv(*run, request.language);
    if (!csv) return fail(csv.error());
    bytes = std::move(*csv);
  } else {
    // Only the PDF needs the company, so a missing company fails PDF exports and never CSV ones.
    auto company = company_display_name(connection);
    if (!company) return fail(company.error());
    auto pdf = build_report_document(*run, request.language, *company);
    if (!pdf) return fail(pdf.error());
    bytes = std::move(*pdf);
  }

  ReportExportResult result;
  result.id = platform::new_uuid_v4();
  result.format = std::string(format);
  // The filename joins report code, today's date and the fresh identifier, so two exports of one
  // report on the same day get different names.
  result.filename = request.code + "-" + report_today() + "-" + result.id + "." + result.format;
  result.row_count = run->total;
  result.byte_count = bytes.size();

  // The folder is resolved only after the bytes are built, so a failed build creates no folder or
  // file.
  auto folder = reports_folder(data_dir);
  if (!folder) return fail(folder.error());
  const std::string path = platform::join_path(*folder, result.filename);
  auto file = files::create_new_file(path, kExportFileMode);
  if (!file) return fail(ServiceError::Storage);

  const ExportFile out{*file, bytes, result.id, result.filename, result.format, result.row_count};
  auto recorded = record_report_export(out, connection, user_id, request);
  // The descriptor is closed before the file may be removed, whatever the recording's result.
  file->reset();
  if (!recorded) {
    (void)platform::remove_file(path);
    return fail(recorded.error());
  }
  return result;
}

// Opens its own connection for the call; a connection failure is reported as DATABASE.
Result<ReportExportResult, ServiceError> generate_report_export(const database::Database& database,
                                                                const std::string& user_id, const Request& request,
                                                                const std::string& format) {
  auto connection = database::connect(database);
  if (!connection) return fail(ServiceError::Database);
  return export_report_file(connection.value().connection, database.data_dir, user_id, request, format);
}

}  // namespace tavrel::reporting
