// Which files may enter the import wizard: every check of the inspection, in its order, as one
// table of generated files chosen through select_import_file.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "import/import_fixture.hpp"
#include "support/workbook_builder.hpp"

namespace tavrel {
namespace {

using test_support::column_name;
using test_support::error_text;
using test_support::ImportHarness;
using test_support::sheet_row;
using test_support::sheet_rows;
using test_support::text_cell;
using test_support::value_cell;
using test_support::WorkbookSpec;
using test_support::workbook_bytes;
using test_support::workbook_members;
using test_support::zip_bytes;
using test_support::ZipMember;

// A workbook of one visible sheet "Feuil1" holding a header and one data row.
WorkbookSpec plain_book() {
  WorkbookSpec book;
  book.sheets.push_back({"Feuil1", sheet_rows({{"Nom"}, {"RH"}})});
  return book;
}

std::string with_dimension(const std::string& ref) {
  WorkbookSpec book = plain_book();
  book.sheets[0].before_data = "<dimension ref=\"" + ref + "\"/>";
  return workbook_bytes(book);
}

// Replaces the only sheet's data entirely, so the header and data row of plain_book are gone
// unless sheet_data repeats them.
std::string with_sheet_data(const std::string& sheet_data) {
  WorkbookSpec book = plain_book();
  book.sheets[0].sheet_data = sheet_data;
  return workbook_bytes(book);
}

std::string with_extra(const std::string& name, const std::string& data) {
  WorkbookSpec book = plain_book();
  book.extra.push_back({name, data});
  return workbook_bytes(book);
}

// Hidden sheets are pushed first, then the visible ones. For example with_sheets(16, 2) builds 18
// sheets in workbook order, two of them hidden.
std::string with_sheets(int visible, int hidden) {
  WorkbookSpec book;
  for (int i = 0; i < hidden; ++i) book.sheets.push_back({"Caché" + std::to_string(i), sheet_rows({{"A"}, {"1"}}), "hidden"});
  for (int i = 0; i < visible; ++i) book.sheets.push_back({"Feuil" + std::to_string(i), sheet_rows({{"A"}, {"1"}})});
  return workbook_bytes(book);
}

// Builds one root holding `count` empty cells, e.g. cells(2) gives "<x><c/><c/></x>". The cases
// put it in a docProps part to count cells in a part that is not a sheet.
std::string cells(int count) {
  std::string xml = "<x>";
  for (int i = 0; i < count; ++i) xml += "<c/>";
  return xml + "</x>";
}

// Only an existing member with that exact name is changed; no member is added when none matches.
std::string with_member_changed(const std::string& name, const std::string& data) {
  auto members = workbook_members(plain_book());
  for (auto& member : members) {
    if (member.name == name) member.data = data;
  }
  return zip_bytes(members);
}

// The sheet data is set before the member is removed, so the formula survives while the named part
// is absent.
std::string without_member(const std::string& name, const std::string& sheet_data) {
  WorkbookSpec book = plain_book();
  book.sheets[0].sheet_data = sheet_data;
  auto members = workbook_members(book);
  std::erase_if(members, [&](const ZipMember& member) { return member.name == name; });
  return zip_bytes(members);
}

// Pads with one-byte members until the archive holds exactly `count` entries. A count at or below
// the workbook's own member count leaves it unchanged.
std::string entries(int count) {
  auto members = workbook_members(plain_book());
  for (int i = static_cast<int>(members.size()); i < count; ++i) members.push_back({"docProps/p" + std::to_string(i) + ".bin", "x"});
  return zip_bytes(members);
}

// The archive with the uncompressed size that the central directory and the local header declare
// for the member `name` replaced by `size`; the compressed data and its checksum stay as they are.
std::string declaring(std::string bytes, const std::string& name, std::uint32_t size) {
  // Little-endian, as ZIP stores integers; the unsigned char cast keeps bytes of 0x80 and above
  // from sign-extending.
  const auto read16 = [&bytes](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  const auto read32 = [&](std::size_t at) { return read16(at) | read16(at + 2) << 16; };
  const auto write32 = [&bytes](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
  };
  // The last end-of-central-directory record. Its offset 16 holds where the central directory
  // starts and its offset 10 the total entry count.
  const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  std::size_t at = read32(end + 16);  // the central directory
  for (std::uint32_t entry = 0; entry < read16(end + 10); ++entry) {
    // In a central directory header the name length sits at offset 28 and the name starts at
    // offset 46.
    const std::size_t name_length = read16(at + 28);
    if (bytes.compare(at + 46, name_length, name) == 0) {
      // Offset 24 is the central header's uncompressed size. Offset 42 points to the local header,
      // whose uncompressed size is at offset 22. Both are rewritten so the two records still
      // agree.
      write32(at + 24, size);
      write32(read32(at + 42) + 22, size);
    }
    // The next header follows the 46 fixed bytes, the name, the extra field (length at 30) and the
    // comment (length at 32).
    at += 46 + name_length + read16(at + 30) + read16(at + 32);
  }
  return bytes;
}

struct Case {
  std::string name;
  std::string file_name;
  std::string bytes;
  // The outcome is one string, so a format and an error code compare the same way.
  std::string expected;  // "csv" or "xlsx" for a file let in, else the code
};

TEST(ImportInspection, EachCheckInItsOrder) {
  WorkbookSpec sheet_xml_upper = plain_book();
  // The upper-case extension checks that the sheet part is still scanned; its formula must still
  // be found.
  sheet_xml_upper.sheet_extension = ".XML";
  sheet_xml_upper.sheets[0].sheet_data = sheet_row(1, "<c r=\"A1\"><f>1+1</f><v>2</v></c>");
  WorkbookSpec encrypted = plain_book();
  const std::string formula_row = sheet_row(1, "<c r=\"A1\"><f>SUM(B1)</f><v>2</v></c>");

  // Each limit is tested on both sides. 10,485,760 bytes (10 MiB) is accepted, and 33,554,433
  // declared bytes is one over 32 MiB. AF is column 32 and AG column 33, so AF5001 is the last
  // allowed cell; 160,032 is 32 × 5001 cells. Hidden sheets do not count toward the 16. The empty
  // .xlsx answering IMPORT_EMPTY and the formula beside a missing workbook.xml answering
  // IMPORT_FORMULA show those checks run before the workbook is read.
  const std::vector<Case> cases = {
      // Size
      {"0 bytes, before the workbook checks", "vide.xlsx", "", "IMPORT_EMPTY"},
      {"0 bytes CSV", "vide.csv", "", "IMPORT_EMPTY"},
      {"exactly 10 MiB", "grand.csv", std::string(10'485'760, 'a'), "csv"},
      // CSV encoding
      {"CSV with a Latin-1 byte", "latin.csv", "Pr\xE9nom\nA\n", "IMPORT_ENCODING"},
      {"CSV with a byte-order mark", "bom.csv", "\xEF\xBB\xBFNom\nA\n", "csv"},
      // Archive
      {"not an archive", "faux.xlsx", "Nom;Prénom\n", "IMPORT_INVALID_FILE"},
      {"256 entries", "n256.xlsx", entries(256), "xlsx"},
      {"257 entries", "n257.xlsx", entries(257), "IMPORT_LIMIT"},
      {"declared sizes over 32 MiB", "gros.xlsx", with_extra("docProps/zeros.bin", std::string(33'554'433, '\0')),
       "IMPORT_LIMIT"},
      {"encrypted entry", "secret.xlsx",
       [&] {
         auto members = workbook_members(encrypted);
         // The true third field is what makes this member the encrypted entry the case names.
         members.push_back({"docProps/app.xml", "<Properties/>", true});
         return zip_bytes(members);
       }(),
       "IMPORT_INVALID_FILE"},
      {"macro project", "macro.xlsx", with_extra("xl/vbaProject.bin", "binary"), "IMPORT_FORMAT"},
      {"macro project in any case", "macro2.xlsx", with_extra("xl/VBAPROJECT.BIN", "binary"), "IMPORT_FORMAT"},
      // Scan of each part
      {"malformed XML", "mal.xlsx", with_sheet_data("<row r=\"1\"><c r=\"A1\"></row>"), "IMPORT_INVALID_FILE"},
      {"document type declaration", "dtd.xlsx",
       with_extra("docProps/custom.xml", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><x>&a;</x>"), "IMPORT_INVALID_FILE"},
      {"formula", "formule.xlsx", with_sheet_data(formula_row), "IMPORT_FORMULA"},
      {"shared formula reference without text", "partage.xlsx",
       with_sheet_data(sheet_row(1, "<c r=\"A1\"><x:f xmlns:x=\"urn:x\" t=\"shared\" si=\"0\"/><v>1</v></c>")),
       "IMPORT_FORMULA"},
      {"formula beside an unreadable workbook", "illisible.xlsx", without_member("xl/workbook.xml", formula_row),
       "IMPORT_FORMULA"},
      {"formula in a relationship part", "rels.xlsx",
       with_member_changed("xl/_rels/workbook.xml.rels", "<Relationships><f/></Relationships>"), "IMPORT_FORMULA"},
      {"formula in sheet1.XML", "majuscules.xlsx", workbook_bytes(sheet_xml_upper), "IMPORT_FORMULA"},
      {"dimension A1:AF5001", "dim1.xlsx", with_dimension("A1:AF5001"), "xlsx"},
      {"dimension A1:B5002", "dim2.xlsx", with_dimension("A1:B5002"), "IMPORT_LIMIT"},
      {"dimension A1:AG1", "dim3.xlsx", with_dimension("A1:AG1"), "IMPORT_LIMIT"},
      {"dimension $A$1", "dim4.xlsx", with_dimension("$A$1"), "IMPORT_LIMIT"},
      {"dimension 1A", "dim5.xlsx", with_dimension("1A"), "IMPORT_LIMIT"},
      {"dimension A0", "dim6.xlsx", with_dimension("A0"), "IMPORT_LIMIT"},
      {"dimension AAAA1", "dim7.xlsx", with_dimension("AAAA1"), "IMPORT_LIMIT"},
      {"dimension A", "dim8.xlsx", with_dimension("A"), "IMPORT_INVALID_FILE"},
      {"dimension A1:", "dim9.xlsx", with_dimension("A1:"), "IMPORT_LIMIT"},
      {"row 5001", "row1.xlsx", with_sheet_data(sheet_rows({{"Nom"}, {"RH"}}) + "<row r=\"+5001\"/>"), "xlsx"},
      {"row 5002", "row2.xlsx", with_sheet_data(sheet_rows({{"Nom"}, {"RH"}}) + "<row r=\"5002\"/>"), "IMPORT_LIMIT"},
      {"row x", "row3.xlsx", with_sheet_data(sheet_rows({{"Nom"}, {"RH"}}) + "<row r=\"x\"/>"), "IMPORT_LIMIT"},
      {"row -1", "row4.xlsx", with_sheet_data(sheet_rows({{"Nom"}, {"RH"}}) + "<row r=\"-1\"/>"), "IMPORT_LIMIT"},
      {"cell AF5001", "c1.xlsx", with_sheet_data(sheet_rows({{"Nom"}, {"RH"}}) + "<row><c r=\"AF5001\"/></row>"), "xlsx"},
      {"cell AG1", "c2.xlsx", with_sheet_data(sheet_row(1, text_cell("AG1", "x"))), "IMPORT_LIMIT"},
      {"cell A5002", "c3.xlsx", with_sheet_data(sheet_row(1, "<c r=\"A5002\"/>")), "IMPORT_LIMIT"},
      {"cell 1 (no letters)", "c4.xlsx", with_sheet_data(sheet_row(1, "<c r=\"1\"/>")), "IMPORT_LIMIT"},
      {"cell a1", "c5.xlsx", with_sheet_data(sheet_row(1, "<c r=\"a1\"/>")), "IMPORT_INVALID_FILE"},
      {"cell A", "c6.xlsx", with_sheet_data(sheet_row(1, "<c r=\"A\"/>")), "IMPORT_INVALID_FILE"},
      {"cell 1A", "c7.xlsx", with_sheet_data(sheet_row(1, "<c r=\"1A\"/>")), "IMPORT_INVALID_FILE"},
      {"cell reference with an escape", "c8.xlsx", with_sheet_data(sheet_row(1, "<c r=\"&#65;1\"/>")),
       "IMPORT_INVALID_FILE"},
      {"160,032 cells in one part", "cells1.xlsx", with_extra("docProps/cells.xml", cells(160'032)), "xlsx"},
      {"160,033 cells in one part", "cells2.xlsx", with_extra("docProps/cells.xml", cells(160'033)), "IMPORT_LIMIT"},
      // Sheets
      {"only a hidden sheet", "cache.xlsx", with_sheets(0, 1), "IMPORT_EMPTY"},
      {"16 visible sheets", "s16.xlsx", with_sheets(16, 2), "xlsx"},
      {"17 visible sheets", "s17.xlsx", with_sheets(17, 0), "IMPORT_LIMIT"},
  };

  // One harness serves every case; each file lands in its own folder, and each selection is
  // independent.
  ImportHarness import;
  for (const auto& c : cases) {
    auto answer = import.select(import.write_file(c.file_name, c.bytes).string());
    // A success is recorded as its format, a refusal as its code, so both compare against
    // `expected` alike.
    const std::string outcome = answer.ok ? answer.value["format"].get<std::string>() : error_text(answer);
    EXPECT_EQ(outcome, c.expected) << c.name;
  }
}

// The 32 MiB guard cannot be talked round by the sizes the parts declare: a part is never inflated
// past the size it declares, so a few small parts that each inflate to megabytes are refused
// without being read whole.
TEST(ImportInspection, PartsThatInflatePastTheirDeclaredSizeAreRefused) {
  // The sheet's real size comes from the same builder, so declaring can state it exactly and one
  // byte either side.
  const std::string sheet = "xl/worksheets/sheet1.xml";
  std::size_t sheet_size = 0;
  for (const auto& member : workbook_members(plain_book())) {
    if (member.name == sheet) sheet_size = member.data.size();
  }
  // Without this check a missing sheet would leave 0, and sheet_size - 1 would wrap round to the
  // largest size_t.
  ASSERT_GT(sheet_size, 0u);
  // Three parts of 12 MiB each (36 MiB together) that declare one byte each.
  WorkbookSpec padded = plain_book();
  for (int i = 0; i < 3; ++i) {
    // 12 << 20 is 12,582,912 spaces per part, 36 MiB over three parts against the 32 MiB limit,
    // while each declares only one byte.
    padded.extra.push_back({"docProps/pad" + std::to_string(i) + ".xml", "<a>" + std::string(12 << 20, ' ') + "</a>"});
  }
  std::string lying = workbook_bytes(padded);
  for (int i = 0; i < 3; ++i) lying = declaring(lying, "docProps/pad" + std::to_string(i) + ".xml", 1);

  // The exact size is accepted, while one byte short, zero and one byte long are all refused. A
  // part must therefore inflate to exactly its declared size.
  const std::vector<Case> cases = {
      {"the sheet as it is", "juste.xlsx", declaring(workbook_bytes(plain_book()), sheet, sheet_size), "xlsx"},
      {"the sheet one byte short", "court.xlsx", declaring(workbook_bytes(plain_book()), sheet, sheet_size - 1),
       "IMPORT_INVALID_FILE"},
      {"the sheet declared empty", "vide.xlsx", declaring(workbook_bytes(plain_book()), sheet, 0),
       "IMPORT_INVALID_FILE"},
      {"the sheet one byte long", "long.xlsx", declaring(workbook_bytes(plain_book()), sheet, sheet_size + 1),
       "IMPORT_INVALID_FILE"},
      {"three parts of 12 MiB declaring one byte", "bombe.xlsx", lying, "IMPORT_INVALID_FILE"},
  };
  ImportHarness import;
  for (const auto& c : cases) {
    auto answer = import.select(import.write_file(c.file_name, c.bytes).string());
    const std::string outcome = answer.ok ? answer.value["format"].get<std::string>() : error_text(answer);
    EXPECT_EQ(outcome, c.expected) << c.name;
  }
}

// The two hidden states, hidden and veryHidden, are left out. A name with & and angle brackets
// must come back as written, not escaped.
TEST(ImportInspection, ListsTheVisibleSheetsInWorkbookOrder) {
  WorkbookSpec book;
  book.sheets.push_back({"Employés", sheet_rows({{"Nom"}, {"A"}})});
  book.sheets.push_back({"Masqué", sheet_rows({{"Nom"}, {"A"}}), "hidden"});
  book.sheets.push_back({"Très masqué", sheet_rows({{"Nom"}, {"A"}}), "veryHidden"});
  book.sheets.push_back({"R&D <2025>", sheet_rows({{"Nom"}, {"A"}})});
  ImportHarness import;
  auto answer = import.select(import.write_file("classeur.xlsx", workbook_bytes(book)).string());
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value["sheets"], Json({"Employés", "R&D <2025>"}));
  EXPECT_EQ(answer.value["format"], "xlsx");
}

}  // namespace
}  // namespace tavrel
