#pragma once

// The safety scan of one XML part of a workbook, run on every part before anything reads it:
// no document type declaration, no formula element, and cell and row references within the
// import's limits. Attribute values are looked at as they stand in the file (never unescaped).
//
// The scan is one forward pass of a streaming parser (expat) over the part as it inflates: it
// keeps the cell counter and the open elements, never the document, so its memory does not grow
// with the part. A reader of the part rides on the same pass (PartHandler). Stricter than a
// lenient tree parser, it refuses as "IMPORT_INVALID_FILE" bytes that are not in the declared
// encoding, content after the root element, references to undeclared entities, and elements
// nested deeper than kMaxElementDepth.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "import/part_archive.hpp"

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

// Far deeper than any workbook part nests its elements.
inline constexpr std::size_t kMaxElementDepth = 256;

// What a reader of a part is told as the scan walks it: element names without their prefix,
// attributes as null-ended name/value pairs (values unescaped), and the text and CDATA of the
// current element, perhaps in several pieces. Nothing more is told once the scan has refused.
class PartHandler {
 public:
  virtual ~PartHandler() = default;
  virtual void start_element(std::string_view name, const char** attributes) = 0;
  virtual void end_element() = 0;
  virtual void text(std::string_view text) = 0;
};

// The value of the attribute named exactly `name`, or nothing.
const char* find_attribute(const char** attributes, std::string_view name);

// One scan of one part, fed block by block.
class XmlPartScan {
 public:
  explicit XmlPartScan(PartHandler* handler = nullptr);
  ~XmlPartScan();
  XmlPartScan(const XmlPartScan&) = delete;
  XmlPartScan& operator=(const XmlPartScan&) = delete;

  // The next bytes of the part; ignored once the scan has refused.
  void feed(std::string_view bytes);
  // The same in two steps, without a copy: room for the next `size` bytes (the parser's own buffer
  // while the scan goes on), then the number written there.
  char* buffer(std::size_t size);
  void filled(std::size_t count);
  // Nothing, or the first refusal, once every byte has been fed.
  Status finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// A part to be read by `handler` in the same pass as its scan, wherever the scan meets it.
struct PartVisit {
  std::string name;
  PartHandler* handler = nullptr;
  bool visited = false;
};

// Entry `index` of `archive` inflated (with the checks and `cap` of PartArchive::read) and scanned
// in the same pass, `handler` told of it. A refusal of the inflation (size, cap, damaged data)
// comes before one of the scan. `inflated` gets the number of bytes inflated.
Status scan_archive_part(const PartArchive& archive, std::size_t index, std::size_t cap, PartHandler* handler,
                         std::uint64_t* inflated = nullptr);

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
