/*
 * Builds both CSV texts by appending records to one string. append_record joins fields with commas
 * and ends each record with LF, and append_field quotes a field only when needed, doubling every
 * inner quote.
 */
#include "import/import_export.hpp"

#include <initializer_list>
#include <string_view>

namespace tavrel::import {

namespace {

// A field of a,b becomes "a,b". A field of say "hi" becomes "say ""hi""".
void append_field(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

template <typename Fields>
void append_record(std::string& out, const Fields& fields) {
  bool first = true;
  for (const auto& field : fields) {
    if (!first) out += ',';
    append_field(out, field);
    first = false;
  }
  out += '\n';
}

}  // namespace

std::string write_import_template_csv(ImportEntity entity) {
  std::string out;
  append_record(out, import_fields(entity));
  return out;
}

std::string write_import_error_csv(const ImportValidation& validation) {
  std::string out;
  append_record(out, std::initializer_list<std::string_view>{"row", "field", "error"});
  for (const auto& row : validation.rows) {
    for (const auto& issue : row.issues) {
      // This is the issue's own row number, not the position of the row in validation.rows.
      const std::string number = std::to_string(issue.row);
      append_record(out, std::initializer_list<std::string_view>{number, issue.field, issue.code});
    }
  }
  return out;
}

}  // namespace tavrel::import
