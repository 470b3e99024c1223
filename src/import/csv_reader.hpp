#pragma once

// Strict CSV reading for the import: a delimiter chosen by the user (never guessed), the double
// quote for quoting, nothing trimmed, empty lines skipped, every record as wide as the first.

#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "import/import_table.hpp"

namespace tavrel::import {

// The UTF-8 byte order mark a text file may start with.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The records of `bytes` as rows of cells (from_number false), the header record first. Fails with
// "IMPORT_DELIMITER", "IMPORT_ENCODING", "IMPORT_INVALID_FILE" (a stray, unclosed or badly closed
// quote, a record of another width than the first) or "IMPORT_LIMIT" (more than 5001 records).
Result<std::vector<ImportRow>> read_csv_rows(std::string_view bytes, std::string_view delimiter);

}  // namespace tavrel::import
