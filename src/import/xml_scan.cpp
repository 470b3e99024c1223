#include "import/xml_scan.hpp"

#include <pugixml.hpp>

#include <cstring>
#include <limits>
#include <string>

#include "core/unicode_text.hpp"
#include "import/import_errors.hpp"

namespace tavrel::import {

namespace {

// Elements only: no unescaping, no end-of-line normalisation, text kept inside its element (no
// node of its own), and a DOCTYPE kept as a node so that the scan can refuse it.
constexpr unsigned kScanOptions = pugi::parse_minimal | pugi::parse_doctype | pugi::parse_embed_pcdata;

constexpr std::uint64_t kNumberCeiling = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kMaxReferenceLetters = 3;

bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits into `out`; false when there are none, another character stands among them, or
// the number exceeds 32 bits.
bool read_decimal(std::string_view digits, std::uint64_t& out) {
  if (digits.empty()) return false;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > kNumberCeiling) return false;
  }
  out = value;
  return true;
}

bool within_limits(std::uint64_t column, std::uint64_t row) {
  return column >= 1 && column <= kMaxColumnNumber && row >= 1 && row <= kMaxRowNumber;
}

}  // namespace

Result<std::uint32_t> read_row_number(std::string_view value) {
  if (!app::is_valid_utf8(value)) return refuse(kImportInvalidFile);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  std::uint64_t row = 0;
  if (!read_decimal(value, row) || row > kMaxRowNumber) return refuse(kImportLimit);
  return static_cast<std::uint32_t>(row);
}

Status check_dimension(std::string_view value) {
  if (!app::is_valid_utf8(value)) return refuse(kImportInvalidFile);
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = value.find(':', start);
    std::string_view part = value.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    std::size_t letters = 0;
    std::uint64_t column = 0;
    while (letters < part.size() && is_capital(part[letters])) {
      column = column * 26 + static_cast<std::uint64_t>(part[letters] - 'A' + 1);
      ++letters;
      if (letters > kMaxReferenceLetters) return refuse(kImportLimit);
    }
    if (letters == 0) return refuse(kImportLimit);
    part.remove_prefix(letters);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    std::uint64_t row = 0;
    if (!read_decimal(part, row)) return refuse(kImportInvalidFile);
    if (!within_limits(column, row)) return refuse(kImportLimit);
    if (colon == std::string_view::npos) return {};
    start = colon + 1;
  }
}

Result<CellPosition> read_cell_reference(std::string_view value) {
  if (!app::is_valid_utf8(value)) return refuse(kImportInvalidFile);
  std::size_t i = 0;
  std::uint64_t column = 0;
  for (; i < value.size() && is_capital(value[i]); ++i) {
    column = column * 26 + static_cast<std::uint64_t>(value[i] - 'A' + 1);
    if (column > kNumberCeiling) return refuse(kImportLimit);
  }
  std::uint64_t row = 0;
  // After the letters: digits only (a letter after a digit or any other character is malformed).
  if (!read_decimal(value.substr(i), row)) return refuse(kImportInvalidFile);
  if (!within_limits(column, row)) return refuse(kImportLimit);
  return CellPosition{static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)};
}

Status scan_xml_part(std::string_view bytes) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size(), kScanOptions);
  if (!parsed) return refuse(kImportInvalidFile);

  std::size_t cells = 0;
  // A forward walk of the whole tree without recursion (nesting depth is the file's to choose).
  pugi::xml_node node = document.first_child();
  while (node) {
    if (node.type() == pugi::node_doctype) return refuse(kImportInvalidFile);
    if (node.type() == pugi::node_element) {
      const std::string_view name = local_name(node.name());
      if (name == "f") return refuse(kImportFormula);
      if (name == "row") {
        for (const pugi::xml_attribute attribute : node.attributes()) {
          if (std::strcmp(attribute.name(), "r") != 0) continue;
          auto row = read_row_number(attribute.value());
          if (!row) return fail(std::move(row).error());
        }
      } else if (name == "dimension") {
        for (const pugi::xml_attribute attribute : node.attributes()) {
          if (std::strcmp(attribute.name(), "ref") != 0) continue;
          auto checked = check_dimension(attribute.value());
          if (!checked) return checked;
        }
      } else if (name == "c") {
        if (++cells > kMaxCellsPerPart) return refuse(kImportLimit);
        for (const pugi::xml_attribute attribute : node.attributes()) {
          if (std::strcmp(attribute.name(), "r") != 0) continue;
          auto position = read_cell_reference(attribute.value());
          if (!position) return fail(std::move(position).error());
        }
      }
    }
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return {};
}

}  // namespace tavrel::import
