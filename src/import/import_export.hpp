#pragma once

// The two small CSV files of the import wizard, built in memory: the template of an entity and the
// error report of a validation. UTF-8 without a byte-order mark, "," between fields, LF after each
// record; a field is quoted only when it holds a comma, a double quote, CR or LF.

#include <string>

#include "import/import_entity.hpp"
#include "import/import_validation.hpp"

namespace tavrel::import {

// One record: the entity's field keys in their fixed order.
std::string write_import_template_csv(ImportEntity entity);

// "row,field,error", then one record per issue, rows in order and issues in their order.
std::string write_import_error_csv(const ImportValidation& validation);

// The name the save dialog proposes for both files.
inline constexpr const char* kImportCsvFileName = "Tavrel-import.csv";

}  // namespace tavrel::import
