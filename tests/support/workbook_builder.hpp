#pragma once

// Small XLSX workbooks and ZIP archives built in memory for the import tests, fuzz seeds and
// benchmarks: each case writes exactly the parts it needs.
//
//   WorkbookSpec book;
//   book.sheets.push_back({"Feuil1", sheet_rows({{"Matricule", "Nom"}, {"E1", "Alaoui"}})});
//   std::string bytes = workbook_bytes(book);

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel::test_support {

struct ZipMember {
  std::string name;
  std::string data;
  bool encrypted = false;  // AES-256 with a fixed password
};

// The archive of `members` in this order (deflated).
std::string zip_bytes(const std::vector<ZipMember>& members);

struct SheetSpec {
  SheetSpec(std::string sheet_name, std::string data, std::string visibility = "", std::string before = "")
      : name(std::move(sheet_name)), sheet_data(std::move(data)), state(std::move(visibility)),
        before_data(std::move(before)) {}

  std::string name;
  std::string sheet_data;  // the content of <sheetData>
  std::string state;       // "" (visible), "hidden" or "veryHidden"
  std::string before_data; // elements before <sheetData>, such as <dimension ref="A1:B2"/>
};

struct WorkbookSpec {
  std::vector<SheetSpec> sheets;
  std::vector<std::string> shared_strings;  // plain texts, escaped by the builder
  std::string number_formats;               // <numFmt .../> elements
  std::vector<int> cell_styles{0};          // the numFmtId of each cell style, by style index
  bool date1904 = false;
  std::string sheet_extension = ".xml";     // of the worksheet parts
  std::vector<ZipMember> extra;             // added after the workbook's own parts
};

// The parts of the workbook, in archive order, for cases that change one of them.
std::vector<ZipMember> workbook_members(const WorkbookSpec& spec);
std::string workbook_bytes(const WorkbookSpec& spec);

std::string xml_escape(std::string_view text);

// <c r="ref" [t="type"] [s="style"]><v>value</v></c>
std::string value_cell(std::string_view ref, std::string_view value, std::string_view type = "", int style = -1);
// <c r="ref" t="inlineStr"><is><t>text</t></is></c>
std::string text_cell(std::string_view ref, std::string_view text);
// <row r="n">cells</row>
std::string sheet_row(int number, const std::string& cells);
// Rows of inline text cells from A1; an empty text leaves its cell out.
std::string sheet_rows(const std::vector<std::vector<std::string>>& rows);
// "A", "B", … "AF" for 1, 2, … 32.
std::string column_name(int column);

}  // namespace tavrel::test_support
