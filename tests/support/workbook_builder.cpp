/*
 * Builds small XLSX packages and plain ZIP archives in memory for tests. workbook_members turns a
 * WorkbookSpec into the package parts as XML text. The sheet index i+1 ties together each sheet's
 * content-type override, workbook entry, relationship and part name. zip_bytes writes any member
 * list into an in-memory archive and returns its bytes, and workbook_bytes chains the two. The
 * cell and row helpers produce the fragments that callers place in SheetSpec::sheet_data, and
 * check turns every libzip failure into a std::runtime_error.
 */
#include "support/workbook_builder.hpp"

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace tavrel::test_support {

namespace {

// Every member flagged encrypted uses this one password.
constexpr const char* kPassword = "secret";
constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelationshipNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";

// The message names the failed step, e.g. "zip builder: add".
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("zip builder: ") + what);
}

}  // namespace

std::string zip_bytes(const std::vector<ZipMember>& members) {
  zip_error_t error;
  zip_error_init(&error);
  // An empty, growable memory buffer receives the archive, and ZIP_TRUNCATE starts it with no
  // entries.
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  check(target != nullptr, "buffer");
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  check(archive != nullptr, "open");
  // The extra reference keeps the buffer alive after zip_close releases the archive's source, so
  // the bytes can be read back below.
  zip_source_keep(target);
  for (const auto& member : members) {
    // With freep 0, libzip neither copies nor frees the member's data and reads it only at
    // zip_close, so `members` must outlive that call.
    zip_source_t* data = zip_source_buffer(archive, member.data.data(), member.data.size(), 0);
    check(data != nullptr, "member");
    // A name already in the archive makes zip_file_add fail, and check then throws.
    const zip_int64_t index = zip_file_add(archive, member.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    check(index >= 0, "add");
    if (member.encrypted) {
      check(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, kPassword) == 0,
            "encrypt");
    }
  }
  // Compression, encryption and writing into the buffer all happen here.
  check(zip_close(archive) == 0, "close");
  // The buffer is opened again so that exactly the stat size can be read back in one read.
  check(zip_source_open(target) == 0, "reopen");
  zip_stat_t stat;
  zip_stat_init(&stat);
  check(zip_source_stat(target, &stat) == 0, "stat");
  std::string bytes(stat.size, '\0');
  check(zip_source_read(target, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size()), "read");
  zip_source_close(target);
  zip_source_free(target);
  zip_error_fini(&error);
  return bytes;
}

// Escapes the characters that could end text or a double-quoted attribute; apostrophes pass
// through, since every attribute written here is double-quoted.
std::string xml_escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Bijective base 26: subtracting 1 at each step makes 26 map to Z rather than carry. For 28, (27 %
// 26)=1 gives B, then 27/26=1 gives A, so "AB". Zero or a negative column gives an empty name.
std::string column_name(int column) {
  std::string name;
  while (column > 0) {
    const int digit = (column - 1) % 26;
    name.insert(name.begin(), static_cast<char>('A' + digit));
    column = (column - 1) / 26;
  }
  return name;
}

// An empty type or a negative style leaves its attribute out. Only value is escaped, so ref and
// type must already be valid XML.
std::string value_cell(std::string_view ref, std::string_view value, std::string_view type, int style) {
  std::string cell = "<c r=\"" + std::string(ref) + "\"";
  if (!type.empty()) cell += " t=\"" + std::string(type) + "\"";
  if (style >= 0) cell += " s=\"" + std::to_string(style) + "\"";
  return cell + "><v>" + xml_escape(value) + "</v></c>";
}

// xml:space="preserve" keeps the text's leading and trailing spaces.
std::string text_cell(std::string_view ref, std::string_view text) {
  return "<c r=\"" + std::string(ref) + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + xml_escape(text) +
         "</t></is></c>";
}

std::string sheet_row(int number, const std::string& cells) {
  return "<row r=\"" + std::to_string(number) + "\">" + cells + "</row>";
}

std::string sheet_rows(const std::vector<std::vector<std::string>>& rows) {
  std::string xml;
  // Rows and columns are counted from 1, so rows[1][2] becomes cell C2 in row 2.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string cells;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      // Skipped cells leave gaps, but the row element is still written even when all its cells are
      // empty.
      if (rows[r][c].empty()) continue;
      cells += text_cell(column_name(static_cast<int>(c) + 1) + std::to_string(r + 1), rows[r][c]);
    }
    xml += sheet_row(static_cast<int>(r) + 1, cells);
  }
  return xml;
}

// Part names, content-type overrides and relationship targets are all built from the same index
// and sheet_extension, so they stay consistent. For example, index 0 with ".xml" becomes
// xl/worksheets/sheet1.xml with rId1.
std::vector<ZipMember> workbook_members(const WorkbookSpec& spec) {
  std::vector<ZipMember> members;
  std::string content_types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  for (std::size_t i = 0; i < spec.sheets.size(); ++i) {
    content_types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i + 1) + spec.sheet_extension +
                     "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  }
  content_types +=
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>";
  members.push_back({"[Content_Types].xml", content_types});
  members.push_back({"_rels/.rels", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"") +
                                        kPackageRelationships +
                                        "\"><Relationship Id=\"rId1\" Type=\"" + kRelationshipNamespace +
                                        "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});

  std::string workbook = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"") + kMainNamespace +
                         "\" xmlns:r=\"" + kRelationshipNamespace + "\">";
  // Without date1904 the workbook has no workbookPr element at all.
  if (spec.date1904) workbook += "<workbookPr date1904=\"1\"/>";
  workbook += "<sheets>";
  std::string relationships =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"") + kPackageRelationships + "\">";
  for (std::size_t i = 0; i < spec.sheets.size(); ++i) {
    const auto& sheet = spec.sheets[i];
    const std::string id = "rId" + std::to_string(i + 1);
    workbook += "<sheet name=\"" + xml_escape(sheet.name) + "\" sheetId=\"" + std::to_string(i + 1) + "\"";
    // state is written unescaped and only when it is non-empty.
    if (!sheet.state.empty()) workbook += " state=\"" + sheet.state + "\"";
    workbook += " r:id=\"" + id + "\"/>";
    const std::string part = "worksheets/sheet" + std::to_string(i + 1) + spec.sheet_extension;
    relationships += "<Relationship Id=\"" + id + "\" Type=\"" + kRelationshipNamespace + "/worksheet\" Target=\"" +
                     part + "\"/>";
  }
  workbook += "</sheets></workbook>";
  // The fixed ids rIdS and rIdT cannot collide with the numbered sheet ids rId1 to rIdN.
  relationships += std::string("<Relationship Id=\"rIdS\" Type=\"") + kRelationshipNamespace +
                   "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  relationships +=
      std::string("<Relationship Id=\"rIdT\" Type=\"") + kRelationshipNamespace + "/styles\" Target=\"styles.xml\"/>";
  relationships += "</Relationships>";
  members.push_back({"xl/workbook.xml", workbook});
  members.push_back({"xl/_rels/workbook.xml.rels", relationships});

  // count is the number of listed strings, and entry k of shared_strings is shared string k.
  std::string strings = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"") + kMainNamespace +
                        "\" count=\"" + std::to_string(spec.shared_strings.size()) + "\">";
  for (const auto& text : spec.shared_strings) strings += "<si><t xml:space=\"preserve\">" + xml_escape(text) + "</t></si>";
  strings += "</sst>";
  members.push_back({"xl/sharedStrings.xml", strings});

  std::string styles = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"") + kMainNamespace + "\">";
  // number_formats is inserted unchanged and without a count attribute.
  if (!spec.number_formats.empty()) styles += "<numFmts>" + spec.number_formats + "</numFmts>";
  // Style index i in a cell's s attribute selects cell_styles[i]. The default {0} gives a single
  // style with format 0.
  styles += "<cellXfs count=\"" + std::to_string(spec.cell_styles.size()) + "\">";
  for (const int id : spec.cell_styles) styles += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
  styles += "</cellXfs></styleSheet>";
  members.push_back({"xl/styles.xml", styles});

  for (std::size_t i = 0; i < spec.sheets.size(); ++i) {
    const auto& sheet = spec.sheets[i];
    // before_data is inserted raw, ahead of sheetData.
    members.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + spec.sheet_extension,
                       std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + kMainNamespace +
                           "\">" + sheet.before_data + "<sheetData>" + sheet.sheet_data + "</sheetData></worksheet>"});
  }
  // Extra members come after every built part. One that reuses a built part's name makes zip_bytes
  // throw.
  for (const auto& member : spec.extra) members.push_back(member);
  return members;
}

std::string workbook_bytes(const WorkbookSpec& spec) { return zip_bytes(workbook_members(spec)); }

}  // namespace tavrel::test_support
