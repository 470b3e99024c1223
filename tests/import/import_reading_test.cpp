// Reading the chosen sheet into the import table (configure_import): the CSV reader, the workbook
// reader and the building of the table, each as a table of small generated files. The staged
// table is read back with the test command test_import_table ("#" marks a cell from a number).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/import_fixture.hpp"
#include "support/workbook_builder.hpp"

namespace tavrel {
namespace {

using test_support::error_text;
using test_support::ImportHarness;
using test_support::sheet_row;
using test_support::sheet_rows;
using test_support::text_cell;
using test_support::value_cell;
using test_support::WorkbookSpec;
using test_support::workbook_bytes;

// The delimiter and sheet default to a ';'-separated CSV; workbook cases set the sheet to
// "Feuil1".
struct ReadingCase {
  std::string name;
  std::string bytes;
  std::string expected;  // an IMPORT_* code, "rows:N", or the staged table as JSON text
  std::string delimiter = ";";
  std::string sheet = "CSV";
};

// Stages each case's file, reads it, and compares the outcome.
void run_cases(const std::vector<ReadingCase>& cases, const std::string& extension) {
  // A fresh harness per table keeps one table's stages from touching another table's.
  ImportHarness import;
  int n = 0;
  for (const auto& c : cases) {
    // Each case writes its own file and goes through select_import_file, so the extension picks
    // the reader. A refused selection stops the table, since only the configure step's outcome is
    // compared.
    auto selected = import.select(import.write_file("f" + std::to_string(++n) + extension, c.bytes).string());
    ASSERT_TRUE(selected.ok) << c.name << ": " << selected.value.dump();
    const std::string token = selected.value["token"].get<std::string>();
    auto configured = import.configure(token, c.sheet, c.delimiter);
    std::string outcome;
    if (!configured.ok) {
      outcome = error_text(configured);
    } else if (c.expected.rfind("rows:", 0) == 0) {
      outcome = "rows:" + configured.value["rows"].dump();
    } else {
      outcome = import.table(token).dump();
    }
    EXPECT_EQ(outcome, c.expected) << c.name;
  }
}

// Builds long inputs by concatenation: repeat("x\n", 3) is "x\nx\nx\n", and a count of zero or
// less gives "".
std::string repeat(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

TEST(ImportCsvReading, Table) {
  // 4,097 characters is one past the header length limit. The repeated character is two bytes in
  // UTF-8, so arabic_4096 is 8,192 bytes but 4,096 characters. Because it is still accepted, the
  // cell limit counts characters, not bytes; appending "n" makes 4,097 and IMPORT_LIMIT.
  const std::string long_header(4097, 'h');
  const std::string arabic_4096 = repeat("ن", 4096);
  // The delimiter is named ("tab") or given as ';' or ','; a literal tab, "TAB" and "|" are
  // refused. The 5,000 limit counts records, so quoted records spanning two lines still count
  // once. "33 headers, header only" gives IMPORT_EMPTY, so emptiness is reported before the column
  // limit. Headers are trimmed and compared ignoring case, so "Nom;NOM" and "Nom;Nom " both clash,
  // while data cells are kept exactly.
  const std::vector<ReadingCase> cases = {
      {"tab delimiter", "a\tb\n1\t2\n", R"({"headers":["a","b"],"rows":[["1","2"]]})", "tab"},
      {"comma delimiter", "a,b\n1,2\n", R"({"headers":["a","b"],"rows":[["1","2"]]})", ","},
      {"a tab character as the delimiter text", "a\tb\n1\t2\n", "IMPORT_DELIMITER", "\t"},
      {"TAB in capitals", "a\tb\n1\t2\n", "IMPORT_DELIMITER", "TAB"},
      {"empty delimiter", "a;b\n1;2\n", "IMPORT_DELIMITER", ""},
      {"pipe", "a|b\n1|2\n", "IMPORT_DELIMITER", "|"},
      {"two leading byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBFMatricule;Nom\nE1;A\n",
       R"({"headers":["Matricule","Nom"],"rows":[["E1","A"]]})"},
      {"empty lines skipped", "a;b\n\n1;2\r\n\r\n\n3;4", R"({"headers":["a","b"],"rows":[["1","2"],["3","4"]]})"},
      {"a line of two delimiters", "a;b;c\n;;\n", R"({"headers":["a","b","c"],"rows":[["","",""]]})"},
      {"nothing trimmed", "a;b\n x ;\t\n", R"({"headers":["a","b"],"rows":[[" x ","\t"]]})"},
      {"quoted delimiter, CR, LF and doubled quotes", "a;b\n\"x;y\r\nz\";\"il dit \"\"oui\"\"\"\n",
       R"({"headers":["a","b"],"rows":[["x;y\r\nz","il dit \"oui\""]]})"},
      {"stray quote", "a;b\nx\"y;z\n", "IMPORT_INVALID_FILE"},
      {"text after a closing quote", "a;b\n\"ab\"c;z\n", "IMPORT_INVALID_FILE"},
      {"unclosed quote", "a;b\n\"x;y\n", "IMPORT_INVALID_FILE"},
      {"short line", "a;b\nx\n", "IMPORT_INVALID_FILE"},
      {"long line", "a;b\nx;y;z\n", "IMPORT_INVALID_FILE"},
      {"header only", "a;b\n", "IMPORT_EMPTY"},
      {"5,000 data records", "a\n" + repeat("x\n", 5000), "rows:5000"},
      {"5,001 data records", "a\n" + repeat("x\n", 5001), "IMPORT_LIMIT"},
      {"records counted, not lines", "a\n" + repeat("\"x\ny\"\n", 5000), "rows:5000"},
      {"a header of 4,097 characters beside an empty one", long_header + ";\nx;y\n", "IMPORT_LIMIT"},
      {"33 headers", repeat("h;", 32) + "h33\n" + repeat("x;", 32) + "x\n", "IMPORT_LIMIT"},
      {"33 headers, header only", repeat("h;", 32) + "h33\n", "IMPORT_EMPTY"},
      {"a header repeated in another case", "Nom;NOM\nx;y\n", "IMPORT_HEADERS"},
      {"a header repeated with a trailing space", "Nom;Nom \nx;y\n", "IMPORT_HEADERS"},
      {"accented headers in two cases", "Élément;élément\nx;y\n", "IMPORT_HEADERS"},
      {"an empty header", "a;;b\nx;y;z\n", "IMPORT_HEADERS"},
      {"headers trimmed, byte-order mark after white space removed", " a ;\xEF\xBB\xBF b\nx;y\n",
       R"({"headers":["a"," b"],"rows":[["x","y"]]})"},
      {"a cell of 4,096 characters", "a\n" + arabic_4096 + "\n", "rows:1"},
      {"a cell of 4,097 characters", "a\n" + arabic_4096 + "n\n", "IMPORT_LIMIT"},
      {"U+0000 in data", std::string("a;b\nx\0y;z\n", 10), "IMPORT_LIMIT"},
      {"the sheet name is case-sensitive", "a\nx\n", "IMPORT_SHEET", ";", "csv"},
  };
  // The ".csv" extension makes select_import_file choose the CSV reader, whose single sheet is
  // "CSV".
  run_cases(cases, ".csv");
}

// A cell's s attribute indexes cell_styles, so s=1 is built-in format 14 (a date), s=3 is 46
// (elapsed time) and s=5 is custom format 165. Shared string 1 is "00123", so a shared-string cell
// keeps its leading zeros as text.
std::string book_of(const std::string& sheet_data, bool date1904 = false) {
  WorkbookSpec book;
  book.date1904 = date1904;
  // Styles: 0 general, 1 a date (14), 2 a date-time (22), 3 an elapsed time (46), 4 a custom date,
  // 5 a custom elapsed time.
  book.cell_styles = {0, 14, 22, 46, 164, 165};
  // Format 164 is a day/month/year date pattern; format 165's bracketed minutes mark elapsed time,
  // which the reader refuses like built-in 46.
  book.number_formats =
      "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/><numFmt numFmtId=\"165\" formatCode=\"[mm]:ss\"/>";
  book.shared_strings = {"Matricule", "00123", "Nom"};
  book.sheets.push_back({"Feuil1", sheet_data});
  return workbook_bytes(book);
}

// Shared strings 0 and 2 give the headers "Matricule" and "Nom".
std::string header_row() { return sheet_row(1, value_cell("A1", "0", "s") + value_cell("B1", "2", "s")); }

std::string data_row(int row, const std::string& a, const std::string& b) { return sheet_row(row, a + b); }

TEST(ImportXlsxReading, Table) {
  // These helpers build cell references such as "A2" and "B2" for a given row.
  auto a = [](int row) { return "A" + std::to_string(row); };
  auto b = [](int row) { return "B" + std::to_string(row); };
  std::string wide_row;
  // The 33 cells have no references, so they take columns A onward in turn; the 33rd falls past AF
  // (column 32).
  for (int c = 0; c < 33; ++c) wide_row += "<c t=\"inlineStr\"><is><t>h" + std::to_string(c) + "</t></is></c>";
  std::string tall;
  // A header row plus 5,001 data rows is one more than the 5,000-record limit.
  for (int r = 1; r <= 5002; ++r) tall += "<row><c t=\"inlineStr\"><is><t>x</t></is></c></row>";

  // Numbers come back with a "#" prefix in shortest form: 5.0 gives "#5", 1E+21 is written out in
  // full and -0 gives "#0". The delimiter text in the first case is ignored by a workbook. In the
  // 1900 system serials 59 and 60 both give 1900-02-28, 61 gives 1900-03-01 and 1 gives
  // 1900-01-01. In the 1904 system serial 0 gives 1904-01-01. Date-times lose their time part.
  const std::vector<ReadingCase> cases = {
      {"numbers", book_of(header_row() + data_row(2, value_cell(a(2), "5.0"), value_cell(b(2), "0.1")) +
                          data_row(3, value_cell(a(3), "1E+21"), value_cell(b(3), "-12.25")) +
                          data_row(4, value_cell(a(4), "12345"), value_cell(b(4), "-0"))),
       R"({"headers":["Matricule","Nom"],"rows":[["#5","#0.1"],["#1000000000000000000000","#-12.25"],["#12345","#0"]]})",
       "ignored by a workbook", "Feuil1"},
      {"dates in the 1900 system", book_of(header_row() +
                                           data_row(2, value_cell(a(2), "45356.604166", "", 2),
                                                    value_cell(b(2), "45356", "", 1)) +
                                           data_row(3, value_cell(a(3), "59", "", 1), value_cell(b(3), "60", "", 1)) +
                                           data_row(4, value_cell(a(4), "61", "", 4), value_cell(b(4), "1", "", 1))),
       R"({"headers":["Matricule","Nom"],"rows":[["#2024-03-05","#2024-03-05"],["#1900-02-28","#1900-02-28"],["#1900-03-01","#1900-01-01"]]})",
       ";", "Feuil1"},
      {"dates in the 1904 system", book_of(header_row() + data_row(2, value_cell(a(2), "43894.604166", "", 2),
                                                                    value_cell(b(2), "0", "", 1)),
                                           true),
       R"({"headers":["Matricule","Nom"],"rows":[["#2024-03-05","#1904-01-01"]]})", ";", "Feuil1"},
      {"texts", book_of(header_row() + data_row(2, value_cell(a(2), "1", "s"), text_cell(b(2), "42")) +
                        data_row(3, value_cell(a(3), "2024-03-05T14:30:00", "d"), value_cell(b(3), "x", "str"))),
       R"({"headers":["Matricule","Nom"],"rows":[["00123","42"],["2024-03-05T14:30:00","x"]]})", ";", "Feuil1"},
      {"an empty inner row is kept", book_of(header_row() + data_row(2, text_cell(a(2), "E1"), "") +
                                              data_row(4, "", text_cell(b(4), "x"))),
       R"({"headers":["Matricule","Nom"],"rows":[["E1",""],["",""],["","x"]]})", ";", "Feuil1"},
      {"cells without references follow the one before", book_of("<row>" + text_cell("A1", "a") +
                                                                  "<c t=\"inlineStr\"><is><t>b</t></is></c></row>"
                                                                  "<row><c><v>7</v></c></row>"),
       R"({"headers":["a","b"],"rows":[["#7",""]]})", ";", "Feuil1"},
      {"style-only cells do not widen the range", book_of(header_row() + "<row r=\"2\"><c r=\"A2\"><v>1</v></c>"
                                                                          "<c r=\"C2\" s=\"1\"/></row>"),
       R"({"headers":["Matricule","Nom"],"rows":[["#1",""]]})", ";", "Feuil1"},
      {"an empty value widens the range", book_of(header_row() + "<row r=\"2\"><c r=\"A2\"><v>1</v></c>"
                                                                   "<c r=\"C2\"><v></v></c></row>"),
       "IMPORT_HEADERS", ";", "Feuil1"},
      {"data from B2", book_of(sheet_row(2, text_cell("B2", "Nom")) + sheet_row(3, text_cell("B3", "x"))),
       "IMPORT_HEADERS", ";", "Feuil1"},
      {"A1 and C3 only", book_of(sheet_row(1, text_cell("A1", "Nom")) + sheet_row(3, text_cell("C3", "x"))),
       "IMPORT_HEADERS", ";", "Feuil1"},
      {"a column past AF", book_of("<row>" + wide_row + "</row><row>" + wide_row + "</row>"), "IMPORT_LIMIT", ";",
       "Feuil1"},
      {"a row past 5001", book_of(tall), "IMPORT_LIMIT", ";", "Feuil1"},
      {"boolean", book_of(header_row() + data_row(2, value_cell(a(2), "1", "b"), "")), "IMPORT_CELL_TYPE", ";",
       "Feuil1"},
      {"error", book_of(header_row() + data_row(2, value_cell(a(2), "#DIV/0!", "e"), "")), "IMPORT_CELL_TYPE", ";",
       "Feuil1"},
      {"ISO duration", book_of(header_row() + data_row(2, value_cell(a(2), "PT1H30M", "d"), "")), "IMPORT_CELL_TYPE",
       ";", "Feuil1"},
      {"elapsed-time number", book_of(header_row() + data_row(2, value_cell(a(2), "1.5", "", 3), "")),
       "IMPORT_CELL_TYPE", ";", "Feuil1"},
      {"custom elapsed-time number", book_of(header_row() + data_row(2, value_cell(a(2), "1.5", "", 5), "")),
       "IMPORT_CELL_TYPE", ";", "Feuil1"},
      {"shared string out of range", book_of(header_row() + data_row(2, value_cell(a(2), "3", "s"), "")),
       "IMPORT_INVALID_FILE", ";", "Feuil1"},
      {"header only", book_of(header_row()), "IMPORT_EMPTY", ";", "Feuil1"},
      {"nothing at all", book_of(""), "IMPORT_EMPTY", ";", "Feuil1"},
      {"a sheet that is not listed", book_of(header_row()), "IMPORT_SHEET", ";", "feuil1"},
  };
  // A style-only cell does not widen the range, but an empty <v> does: C2 then adds a third column
  // whose header is empty, giving IMPORT_HEADERS. Data starting at B2 leaves column A headerless
  // in the same way. Booleans, errors, ISO durations and elapsed-time numbers are
  // IMPORT_CELL_TYPE. Index 3 is out of range among three shared strings, giving
  // IMPORT_INVALID_FILE.
  run_cases(cases, ".xlsx");
}

// The runs "Matri" and "cule" join into one header, and the phonetic rPh text "x" is left out. The
// second entry keeps its preserved spaces and decodes &amp;, giving " E&1 ".
TEST(ImportXlsxReading, RichTextSharedStringsAreJoined) {
  WorkbookSpec book;
  book.sheets.push_back({"Feuil1", sheet_row(1, value_cell("A1", "0", "s")) + sheet_row(2, value_cell("A2", "1", "s"))});
  auto members = test_support::workbook_members(book);
  for (auto& member : members) {
    // The built shared-strings part is replaced outright with hand-written XML; the sheet refers
    // to its indices 0 and 1.
    if (member.name != "xl/sharedStrings.xml") continue;
    member.data =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><r><t>Matri</t></r><r><rPr/><t>cule</t></r><rPh><t>x</t></rPh></si>"
        "<si><t xml:space=\"preserve\"> E&amp;1 </t></si></sst>";
  }
  ImportHarness import;
  // The edited members are zipped directly, because workbook_bytes would rebuild the shared
  // strings from the spec.
  const std::string token = import.stage("riche.xlsx", test_support::zip_bytes(members));
  ASSERT_TRUE(import.configure(token, "Feuil1").ok);
  EXPECT_EQ(import.table(token).dump(), R"({"headers":["Matricule"],"rows":[[" E&1 "]]})");
}

// Spreadsheet programs write a character XML cannot carry as _xHHHH_ (and an underscore that would
// start one as _x005F_); the reader gives back the characters, one <t> at a time.
TEST(ImportXlsxReading, TextEscapesAreDecoded) {
  WorkbookSpec book;
  // _x000D_ becomes CR, and _x005F_ escapes the underscore, so "_x005F_x0041_" gives the literal
  // "_x0041_". Hex digits may be lower case. Two escaped surrogate halves join into U+1F600, while
  // a lone half stays as written. Escapes that are too short, use capital X, hold a non-hex digit
  // or lack the leading underscore are left alone.
  book.shared_strings = {"Nom",
                         "Ligne1_x000D_\nLigne2",
                         "a_x0009_b",
                         "_x005F_x0041_",
                         "bip_x0007_",
                         "_x00e9_t_x00E9_",
                         "_xD83D__xDE00_",
                         "_xD83D_ seul",
                         "_x12_ _X0041_ _x00G1_ x0041_"};
  // Row 1 holds header string 0, and shared string i lands in row i+1, so data row i-1 in the
  // table pairs with expected[i-1].
  std::string rows = sheet_row(1, value_cell("A1", "0", "s"));
  for (int i = 1; i < static_cast<int>(book.shared_strings.size()); ++i) {
    rows += sheet_row(i + 1, value_cell("A" + std::to_string(i + 1), std::to_string(i), "s"));
  }
  // With nine strings next is 10. Row 10 is an inline string, and row 11 is inline rich text whose
  // runs decode separately: "_x0041_" gives "A", while "_x00" and "41_" stay as written, giving
  // "A_x0041_".
  const int next = static_cast<int>(book.shared_strings.size()) + 1;
  rows += sheet_row(next, text_cell("A" + std::to_string(next), "en_x000D_ligne"));
  rows += sheet_row(next + 1, "<c r=\"A" + std::to_string(next + 1) +
                                  "\" t=\"inlineStr\"><is><r><t>_x0041_</t></r><r><t>_x00</t></r>"
                                  "<r><t>41_</t></r></is></c>");
  book.sheets.push_back({"Feuil1", rows});
  auto members = test_support::workbook_members(book);
  for (auto& member : members) {
    if (member.name != "xl/sharedStrings.xml") continue;
    // One more entry, in rich-text runs: each run's escapes are its own.
    member.data.insert(member.data.rfind("</sst>"), "<si><r><t>_x0042_</t></r><r><rPr/><t>_x005F_</t></r></si>");
  }
  for (auto& member : members) {
    if (member.name.find("worksheets/sheet1") == std::string::npos) continue;
    // Row 12 (next + 2) refers to index 9, the entry appended above. Its runs decode on their own,
    // "_x0042_" to "B" and "_x005F_" to "_", giving "B_".
    const std::string last = std::to_string(next + 2);
    member.data.insert(member.data.find("</sheetData>"),
                       sheet_row(next + 2, value_cell("A" + last, std::to_string(book.shared_strings.size()), "s")));
  }
  ImportHarness import;
  const std::string token = import.stage("echappements.xlsx", test_support::zip_bytes(members));
  ASSERT_TRUE(import.configure(token, "Feuil1").ok);
  const Json table = import.table(token);
  EXPECT_EQ(table["headers"], Json::array({"Nom"}));
  const std::vector<std::string> expected = {"Ligne1\r\nLigne2",
                                             "a\tb",
                                             "_x0041_",
                                             "bip\x07",
                                             "\u00e9t\u00e9",
                                             "\U0001F600",
                                             "_xD83D_ seul",
                                             "_x12_ _X0041_ _x00G1_ x0041_",
                                             "en\rligne",
                                             "A_x0041_",
                                             "B_"};
  // Eleven values: eight listed shared strings, the two inline cells, then the appended rich-text
  // entry.
  ASSERT_EQ(table["rows"].size(), expected.size()) << table.dump();
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table["rows"][i][0], expected[i]) << i;
}

}  // namespace
}  // namespace tavrel
