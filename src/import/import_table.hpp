#pragma once

// The sheet read for an import: one header row and at most 5000 data rows of text cells, each
// cell remembering whether it came from a number or date cell of a workbook.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tavrel::import {

struct ImportCell {
  std::string text;          // as read, not trimmed; at most 4096 characters, never U+0000
  bool from_number = false;  // true only for a workbook's number, date or date-time cell
};

using ImportRow = std::vector<ImportCell>;

struct ImportTable {
  std::vector<std::string> headers;  // 1 to 32, trimmed, distinct ignoring case
  std::vector<ImportRow> rows;       // 1 to 5000, each as wide as the headers; file row 2 first
};

// The common last step of both readers: the first row becomes the headers (trimmed, leading
// U+FEFF removed), the others the data rows (short rows padded). Refuses with "IMPORT_EMPTY",
// "IMPORT_LIMIT" or "IMPORT_HEADERS".
Result<ImportTable> build_import_table(std::vector<ImportRow> rows);

// Reads the sheet `sheet` of a staged file: inspects the bytes again, checks the sheet name, reads
// CSV with `delimiter` ("," ";" or "tab"; ignored for a workbook) or the workbook's sheet, and
// builds the table. Fails with one IMPORT_* code.
Result<ImportTable> parse_import_table(std::string_view bytes, std::string_view format, std::string_view sheet,
                                       std::string_view delimiter);

}  // namespace tavrel::import
