#pragma once

// Whether the bytes of a file chosen for import may enter the wizard at all, and which sheets it
// offers. A pure function of the bytes and the format: no database, no state, no file system.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "import/part_archive.hpp"
#include "import/xml_scan.hpp"

namespace tavrel::import {

// The sheet names (["CSV"] for a CSV file; the visible sheets of a workbook, 1 to 16, in workbook
// order), or the first failing check's code: "IMPORT_EMPTY", "IMPORT_LIMIT", "IMPORT_FORMAT",
// "IMPORT_ENCODING", "IMPORT_FORMULA" or "IMPORT_INVALID_FILE". `format` is already lower-cased.
Result<std::vector<std::string>> inspect_import_file(std::string_view bytes, std::string_view format);

// The checks of the archive itself (entry count, declared and inflated sizes, macro projects) and the
// safety scan of every XML and relationship part, in directory order. A part named in `visits` is
// read by its handler in the same pass as its scan (and marked visited).
Status check_import_archive(const PartArchive& archive, std::vector<PartVisit>& visits);

// The one sheet name of a CSV file.
inline constexpr std::string_view kCsvSheetName = "CSV";

}  // namespace tavrel::import
