#pragma once

// The safety scan of one XML part of a workbook, run on every part before anything reads it:
// no document type declaration, no formula element, and cell and row references within the
// import's limits. Attribute values are looked at as they stand in the file (never unescaped).

#include <cstdint>
#include <string_view>

#include "core/result.hpp"

namespace tavrel::import {

// An element or attribute name without its namespace prefix ("x:row" is "row").
inline std::string_view local_name(const char* qualified) {
  const std::string_view name(qualified);
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Nothing, or the first refusal: "IMPORT_INVALID_FILE" (malformed XML, a DOCTYPE, an attribute
// value that is not UTF-8, a malformed reference), "IMPORT_FORMULA" (an element named f in any
// namespace) or "IMPORT_LIMIT" (a reference beyond row 5001 or column AF, more than 160,032
// cell elements).
Status scan_xml_part(std::string_view bytes);

// A cell position: one-based column (1 = A) and row.
struct CellPosition {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
};

// The "r" of a row element: an unsigned decimal, an optional leading "+", at most 5001.
Result<std::uint32_t> read_row_number(std::string_view value);
// The "ref" of a dimension element: cell references joined by ":".
Status check_dimension(std::string_view value);
// The "r" of a cell element: capital letters, then digits.
Result<CellPosition> read_cell_reference(std::string_view value);

}  // namespace tavrel::import
