#include "import/import_table.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "core/unicode_text.hpp"
#include "import/csv_reader.hpp"
#include "import/import_errors.hpp"
#include "import/import_inspection.hpp"
#include "import/xlsx_workbook.hpp"

namespace tavrel::import {

namespace {

// A header as the table keeps it: White_Space trimmed from both ends, then every leading U+FEFF
// removed (white space after such a mark stays).
std::string normalise_header(std::string_view text) {
  std::string_view header = core::trim_white_space(text);
  while (header.substr(0, kByteOrderMark.size()) == kByteOrderMark) header.remove_prefix(kByteOrderMark.size());
  return std::string(header);
}

}  // namespace

Result<ImportTable> build_import_table(std::vector<ImportRow> rows) {
  if (rows.size() < 2) return refuse(kImportEmpty);
  ImportTable table;
  table.headers.reserve(rows.front().size());
  for (const auto& cell : rows.front()) table.headers.push_back(normalise_header(cell.text));
  if (table.headers.empty() || table.headers.size() > kMaxHeaders) return refuse(kImportLimit);
  for (const auto& header : table.headers) {
    if (core::code_point_count(header) > kMaxTextLength) return refuse(kImportLimit);
  }
  std::unordered_set<std::string> seen;
  for (const auto& header : table.headers) {
    if (header.empty()) return refuse(kImportHeaders);
    if (!seen.insert(core::full_lowercase(header)).second) return refuse(kImportHeaders);
  }
  if (rows.size() > kMaxTableRows) return refuse(kImportLimit);

  const std::size_t width = table.headers.size();
  table.rows.reserve(rows.size() - 1);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    ImportRow& row = rows[r];
    if (row.size() > width) return refuse(kImportHeaders);
    row.resize(width);
    for (const auto& cell : row) {
      if (cell.text.find('\0') != std::string::npos) return refuse(kImportLimit);
      if (cell.text.size() > kMaxTextLength && core::code_point_count(cell.text) > kMaxTextLength) {
        return refuse(kImportLimit);
      }
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

Result<ImportTable> parse_import_table(std::string_view bytes, std::string_view format, std::string_view sheet,
                                       std::string_view delimiter) {
  if (format != "xlsx") {
    auto sheets = inspect_import_file(bytes, format);
    if (!sheets) return fail(std::move(sheets).error());
    if (std::find(sheets->begin(), sheets->end(), sheet) == sheets->end()) return refuse(kImportSheet);
    auto rows = read_csv_rows(bytes, delimiter);
    if (!rows) return fail(std::move(rows).error());
    return build_import_table(std::move(rows).value());
  }

  // A workbook is checked as inspect_import_file checks it, with the same outcome for every file;
  // but the parts the sheet needs are read during the archive check, in the pass that scans them,
  // so that each part is inflated and parsed once.
  if (bytes.empty()) return refuse(kImportEmpty);
  if (bytes.size() > kMaxFileBytes) return refuse(kImportLimit);
  auto archive = PartArchive::open(bytes);
  if (!archive) return fail(std::move(archive).error());
  // Opened first for the names of the sheet's parts; a failure is told after the archive check.
  auto workbook = XlsxWorkbook::open(bytes);
  std::optional<XlsxWorkbook::UsedRangeRead> read;
  std::vector<PartVisit> none;
  if (workbook) read.emplace(*workbook, sheet);
  if (auto checked = check_import_archive(*archive, read ? read->visits() : none); !checked) {
    return fail(std::move(checked).error());
  }
  if (!workbook) return fail(std::move(workbook).error());
  const auto names = list_visible_sheets(workbook->sheets());
  if (names.empty()) return refuse(kImportEmpty);
  if (names.size() > kMaxVisibleSheets) return refuse(kImportLimit);
  if (std::find(names.begin(), names.end(), sheet) == names.end()) return refuse(kImportSheet);
  auto rows = read->finish();
  if (!rows) return fail(std::move(rows).error());
  return build_import_table(std::move(rows).value());
}

}  // namespace tavrel::import
