/*
 * Turns an XLSX package held in memory into rows of cells. open() follows the package
 * relationships to the workbook part, reads its sheet list and date system, and maps each sheet's
 * relationship id to the part that holds it, noting the styles and shared-strings parts on the
 * way. UsedRangeRead lists one PartHandler per distinct part (styles, shared strings, sheet), and
 * finish() reads whichever of them is still unvisited, in that order, before it places the sheet's
 * cells in a grid that must start at A1 and converts each one through convert_cell. Every handler
 * keeps its own element depth, honours only the first section of its kind, and sees elements
 * through start_element, end_element and text.
 */
#include "import/xlsx_workbook.hpp"

#include <date/date.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "core/unicode_text.hpp"
#include "import/import_errors.hpp"
#include "import/xml_scan.hpp"

namespace tavrel::import {

// The readers of the parts live in a namespace of their own (not an anonymous one) because the
// workbook's UsedRangeRead holds them.
namespace xlsx_parts {

// Used when the package relationships name no officeDocument target.
constexpr std::string_view kDefaultWorkbookPart = "xl/workbook.xml";
// The relationships of the package itself, read when read_relationships is given an empty source
// part.
constexpr std::string_view kPackageRelationships = "_rels/.rels";
// Serials farther than this from the epoch are beyond year 9999 (or before year 1) anyway.
constexpr double kMaxSerialDays = 3'000'000;
// Years outside kFirstYear..kLastYear are refused, so the date text in serial_to_date_text always
// has exactly four year digits.
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;
// If to_chars still finds no room, number_text answers "0".
constexpr std::size_t kNumberTextBuffer = 512;  // the longest fixed form of a double, with room

// An unsigned attribute value read leniently: leading white space, an optional sign, decimal or
// 0x hexadecimal digits; 0 when there are none or it is negative, the largest value on overflow.
std::uint32_t lenient_unsigned(const char* text) {
  // A missing attribute counts as 0.
  if (text == nullptr) return 0;
  const char* at = text;
  while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n') ++at;
  // The sign is only noted here and applied after the digits, so "-5" and "-0x10" both answer 0.
  const bool negative = *at == '-';
  if (*at == '+' || *at == '-') ++at;
  std::uint64_t value = 0;
  bool overflow = false;
  // value stays at most UINT32_MAX before each step, so value * 16 + 15 fits in 64 bits and
  // overflow is seen after the first digit too many. Example: "0x1F" gives 31, while "4294967296"
  // overflows and answers UINT32_MAX.
  auto add = [&](unsigned base, unsigned digit) {
    value = value * base + digit;
    if (value > UINT32_MAX) overflow = true;
  };
  // OR-ing with a space lowers an 'X'. at[1] is read only after at[0] proved to be '0', so it
  // never lies past the terminator. "0x" with no digits answers 0.
  if (at[0] == '0' && (at[1] | ' ') == 'x') {
    at += 2;
    for (; !overflow; ++at) {
      const char c = *at;
      if (c >= '0' && c <= '9') add(16, static_cast<unsigned>(c - '0'));
      else if ((c | ' ') >= 'a' && (c | ' ') <= 'f') add(16, static_cast<unsigned>((c | ' ') - 'a' + 10));
      else break;
    }
  } else {
    for (; !overflow && *at >= '0' && *at <= '9'; ++at) add(10, static_cast<unsigned>(*at - '0'));
  }
  if (negative) return 0;
  return overflow ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

// Reads one part, scanned in the same pass: "IMPORT_INVALID_FILE" when the archive has no entry of
// that name.
Status read_part(const PartArchive& archive, std::string_view name, PartHandler& handler) {
  // Only an exact entry name matches, and the part is read with the kMaxPartBytes cap.
  const auto index = archive.find(name);
  if (!index) return refuse(kImportInvalidFile);
  return scan_archive_part(archive, *index, kMaxPartBytes, &handler);
}

// One _xHHHH_ escape at `at` (four hexadecimal digits of a UTF-16 unit), or nothing.
std::optional<char16_t> escaped_unit(std::string_view text, std::size_t at) {
  constexpr std::size_t kEscapeLength = 7;
  // Requires at <= text.size(); the size is checked before text[at + 6] is read. Example:
  // "_x000D_" answers unit 0x000D.
  if (text.size() - at < kEscapeLength || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') {
    return std::nullopt;
  }
  const char* digits = text.data() + at + 2;
  std::uint16_t value = 0;
  // from_chars in base 16 takes no sign and no "0x" prefix, and end must land on the fourth digit,
  // so all four characters must be hexadecimal digits.
  const auto [end, error] = std::from_chars(digits, digits + 4, value, 16);
  if (error != std::errc() || end != digits + 4) return std::nullopt;
  return static_cast<char16_t>(value);
}

// Spreadsheet text carries a character XML cannot (a control character, a lone carriage return) as
// _xHHHH_, and an underscore that would start such an escape as _x005F_; a character beyond the
// first plane is two escapes, its surrogate pair. Decodes the escapes of text[from..] in place
// (the decoded form is never longer) and leaves a lone surrogate as written.
void decode_text_escapes(std::string& text, std::size_t from) {
  // Text with no "_x" is left untouched without a copy.
  if (text.find("_x", from) == std::string::npos) return;
  constexpr std::size_t kEscapeLength = 7;
  // out never passes at: an escape of 7 bytes writes at most 3 UTF-8 bytes and a pair of 14 bytes
  // writes 4, so each write lands on bytes already consumed.
  std::size_t out = from;
  std::size_t at = from;
  while (at < text.size()) {
    if (text[at] == '_') {
      if (const auto unit = escaped_unit(text, at)) {
        UChar32 code_point = *unit;
        std::size_t length = kEscapeLength;
        // A lead unit needs a trail escape right after it. Without one, code_point becomes -1 and
        // the '_' is copied like any other byte, so the escape stays as written.
        if (U16_IS_LEAD(*unit)) {
          const auto trail = escaped_unit(text, at + kEscapeLength);
          // Example: "_xD83D__xDE00_" joins into U+1F600, four UTF-8 bytes, and consumes 14 bytes
          // of input.
          code_point = trail && U16_IS_TRAIL(*trail) ? U16_GET_SUPPLEMENTARY(*unit, *trail) : -1;
          length = 2 * kEscapeLength;
        } else if (U16_IS_TRAIL(*unit)) {
          // A trail unit with no lead before it is left as written.
          code_point = -1;
        }
        if (code_point >= 0) {
          std::uint8_t bytes[U8_MAX_LENGTH];
          std::int32_t written = 0;
          // The unchecked append is used on a code point that has already passed the surrogate
          // checks.
          U8_APPEND_UNSAFE(bytes, written, code_point);
          std::memcpy(&text[out], bytes, static_cast<std::size_t>(written));
          out += static_cast<std::size_t>(written);
          at += length;
          continue;
        }
      }
    }
    // Bytes that are not a decodable escape are shifted down over the gap the escapes left.
    text[out++] = text[at++];
  }
  // Drops the tail that the shorter decoded form left behind.
  text.resize(out);
}

// The direct text of one element at a time (its text and CDATA, not that of nested elements). The
// text of a spreadsheet text element (<t>) has its escapes decoded when the element ends.
class TextCapture {
 public:
  // Only one element is captured at a time; starting a new one replaces the old. Depth 0 means
  // none, which no element has, because handlers count the root element as depth 1.
  void start(std::size_t depth) {
    depth_ = depth;
    escaped_ = false;
  }
  // Starts a <t> whose text begins at `from` in its buffer.
  void start_text(std::size_t depth, std::size_t from) {
    depth_ = depth;
    escaped_ = true;
    from_ = from;
  }
  // Only the end of the captured element itself stops the capture; ends of nested elements are
  // ignored.
  void stop(std::size_t depth, std::string& buffer) {
    if (depth != depth_) return;
    if (escaped_) decode_text_escapes(buffer, from_);
    depth_ = 0;
  }
  // Text of a nested element arrives at a greater depth and is left out, while text after the
  // nested element ends counts again.
  bool active(std::size_t depth) const { return depth_ != 0 && depth == depth_; }

 private:
  std::size_t depth_ = 0;
  bool escaped_ = false;
  std::size_t from_ = 0;
};

// Example: "xl/workbook.xml" gives "xl", and "book.xml" gives an empty folder.
std::string_view part_folder(std::string_view part) {
  const auto slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash);
}

// Example: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and "book.xml" gives
// "_rels/book.xml.rels".
std::string relationships_part(std::string_view part) {
  const auto folder = part_folder(part);
  const auto file = folder.empty() ? part : part.substr(folder.size() + 1);
  std::string name(folder);
  if (!name.empty()) name += '/';
  name += "_rels/";
  name += file;
  name += ".rels";
  return name;
}

// A relationship target resolved against the folder of its source part; nothing when it climbs
// above the archive root.
std::optional<std::string> resolve_target(std::string_view folder, std::string_view target) {
  std::string joined;
  // A target that starts with '/' is taken from the archive root and ignores the folder.
  if (!target.empty() && target.front() == '/') {
    joined = std::string(target.substr(1));
  } else {
    joined = std::string(folder);
    if (!joined.empty()) joined += '/';
    joined += target;
  }
  // The segments are views into joined, which lives until resolved has been built.
  std::vector<std::string_view> segments;
  std::string_view rest = joined;
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // Example: folder "xl" with "../docProps/a.xml" gives "docProps/a.xml", while "../../a.xml"
    // climbs above the root and gives nothing. Empty and "." segments are dropped, so "xl//a"
    // gives "xl/a".
    if (segment == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string resolved;
  for (const auto segment : segments) {
    if (!resolved.empty()) resolved += '/';
    resolved += segment;
  }
  return resolved;
}

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // resolved entry name
};

// <Relationships><Relationship Id Type Target [TargetMode]/>...: internal targets, resolved.
class RelationshipsHandler final : public PartHandler {
 public:
  explicit RelationshipsHandler(std::string_view source_part) : folder_(part_folder(source_part)) {}
  std::vector<Relationship> relationships;

  void start_element(std::string_view name, const char** attributes) override {
    // The depth is counted before the early return, so end_element stays balanced. Only
    // Relationship elements directly under the root count.
    if (++depth_ != 2 || name != "Relationship") return;
    const char* mode = find_attribute(attributes, "TargetMode");
    // External targets are skipped because they name no entry of the archive.
    if (mode != nullptr && std::string_view(mode) == "External") return;
    const char* target_text = find_attribute(attributes, "Target");
    // A missing Target resolves to the source part's folder itself.
    auto target = resolve_target(folder_, target_text != nullptr ? target_text : "");
    // A target that climbs above the root is dropped without an error.
    if (!target) return;
    const char* id = find_attribute(attributes, "Id");
    const char* type = find_attribute(attributes, "Type");
    relationships.push_back(Relationship{id != nullptr ? id : "", type != nullptr ? type : "", std::move(*target)});
  }
  void end_element() override { --depth_; }
  void text(std::string_view) override {}

 private:
  std::string folder_;
  std::size_t depth_ = 0;
};

Result<std::vector<Relationship>> read_relationships(const PartArchive& archive, std::string_view source_part) {
  // An empty source part stands for the package.
  const std::string name = source_part.empty() ? std::string(kPackageRelationships) : relationships_part(source_part);
  // A part without a relationships part has no relationships, which is not an error.
  if (!archive.find(name)) return std::vector<Relationship>{};
  RelationshipsHandler handler(source_part);
  if (auto read = read_part(archive, name, handler); !read) return fail(std::move(read).error());
  return std::move(handler.relationships);
}

// <workbook><workbookPr date1904/><sheets><sheet name state r:id/>...: the first workbookPr and
// sheets elements count.
class WorkbookHandler final : public PartHandler {
 public:
  struct Sheet {
    SheetRecord record;
    std::vector<std::string> ids;  // relationship ids, in attribute order
  };
  std::vector<Sheet> sheets;
  bool date1904 = false;
  bool invalid = false;  // not a workbook, or a sheet without a name

  void start_element(std::string_view name, const char** attributes) override {
    ++depth_;
    // Any root element other than workbook marks the part invalid, and open() refuses it after
    // reading the relationships.
    if (depth_ == 1) {
      if (name != "workbook") invalid = true;
    } else if (depth_ == 2) {
      if (name == "workbookPr" && !properties_seen_) {
        properties_seen_ = true;
        const char* flag = find_attribute(attributes, "date1904");
        const std::string_view value = flag != nullptr ? flag : "";
        // Only "1" or "true" turns on the 1904 date system; any other value, or none, leaves it
        // off.
        date1904 = value == "1" || value == "true";
      } else if (name == "sheets" && !sheets_seen_) {
        sheets_seen_ = true;
        in_sheets_ = true;
      }
    } else if (depth_ == 3 && in_sheets_ && name == "sheet") {
      add_sheet(attributes);
    }
  }
  void end_element() override {
    // Leaving any element directly under the root ends the sheets section.
    if (depth_ == 2) in_sheets_ = false;
    --depth_;
  }
  void text(std::string_view) override {}

 private:
  void add_sheet(const char** attributes) {
    // Once the workbook is invalid, later sheets are not recorded.
    if (invalid) return;
    const char* name = find_attribute(attributes, "name");
    // A sheet needs a name that is valid UTF-8, or the whole workbook is refused.
    if (name == nullptr || !core::is_valid_utf8(name)) {
      invalid = true;
      return;
    }
    Sheet sheet;
    sheet.record.name = name;
    const char* state_text = find_attribute(attributes, "state");
    const std::string_view state = state_text != nullptr ? state_text : "";
    // Any other state, or none, keeps the record's default visibility.
    if (state == "hidden") sheet.record.visibility = SheetVisibility::Hidden;
    if (state == "veryHidden") sheet.record.visibility = SheetVisibility::VeryHidden;
    // attributes is a null-terminated array of name and value pairs. Every prefixed attribute
    // whose local name is "id" is kept, and an unprefixed "id" is skipped.
    for (const char** at = attributes; *at != nullptr; at += 2) {
      const std::string_view key = at[0];
      if (key.find(':') == std::string_view::npos || local_name(at[0]) != "id") continue;
      sheet.ids.emplace_back(at[1]);
    }
    sheets.push_back(std::move(sheet));
  }

  std::size_t depth_ = 0;
  bool properties_seen_ = false;
  bool sheets_seen_ = false;
  bool in_sheets_ = false;
};

// ---- number formats ------------------------------------------------------------------------------

enum class NumberKind { Plain, Date, Duration };

// Ids outside these lists are Plain. A custom numFmt with the same id takes precedence in kinds().
NumberKind built_in_kind(std::uint32_t id) {
  if (id == 46) return NumberKind::Duration;  // [h]:mm:ss
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || id == 45 || id == 47 || (id >= 50 && id <= 58)) {
    return NumberKind::Date;
  }
  return NumberKind::Plain;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A custom format is a date format when a date or time letter stands outside quotes, escapes and
// brackets; an elapsed-time bracket ([h], [mm], [ss]) makes it a duration.
NumberKind custom_kind(std::string_view code) {
  // Example: "yyyy-mm-dd" is Date, "[h]:mm" is Duration, "[Red]0.00" is Plain, and "0 \"days\"" is
  // Plain because the quoted letters are skipped. An 'm' counts whether it means month or minute,
  // so time formats count as Date.
  bool date = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = ascii_lower(code[i]);
    if (c == '"') {
      const auto close = code.find('"', i + 1);
      // An unclosed quote ends the scan, and the letters seen before it still count.
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      // The character after a backslash, '_' or '*' is literal, padding or fill, so it is skipped:
      // "\d" is no date letter.
      ++i;
    } else if (c == '[') {
      const auto close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      const std::string_view inner = code.substr(i + 1, close - i - 1);
      if (!inner.empty()) {
        const char first = ascii_lower(inner.front());
        bool elapsed = first == 'h' || first == 'm' || first == 's';
        // Every letter inside the bracket must repeat the first one, so "[hh]" is a duration but
        // "[hm]" is not. A duration bracket wins even after a date letter was seen.
        for (const char k : inner) elapsed = elapsed && ascii_lower(k) == first;
        if (elapsed) return NumberKind::Duration;
      }
      i = close;
    } else if (c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 's') {
      date = true;
    }
  }
  return date ? NumberKind::Date : NumberKind::Plain;
}

// The kind of number each cell style shows, by style index: <styleSheet><numFmts><numFmt numFmtId
// formatCode/>...<cellXfs><xf numFmtId/>... (the first numFmts and cellXfs elements count).
class StylesHandler final : public PartHandler {
 public:
  // One kind per xf, in order, so a cell's s attribute indexes the result. Custom formats are
  // looked up before the built-in table.
  std::vector<NumberKind> kinds() const {
    std::vector<NumberKind> kinds;
    kinds.reserve(style_formats_.size());
    for (const std::uint32_t id : style_formats_) {
      const auto found = custom_.find(id);
      kinds.push_back(found != custom_.end() ? found->second : built_in_kind(id));
    }
    return kinds;
  }

  void start_element(std::string_view name, const char** attributes) override {
    ++depth_;
    if (depth_ == 2) {
      if (name == "numFmts" && !formats_seen_) {
        formats_seen_ = true;
        section_ = Section::Formats;
      } else if (name == "cellXfs" && !styles_seen_) {
        styles_seen_ = true;
        section_ = Section::Styles;
      }
    } else if (depth_ == 3) {
      if (section_ == Section::Formats && name == "numFmt") {
        const char* code = find_attribute(attributes, "formatCode");
        // A missing numFmtId reads as 0, and a repeated id keeps the last format code.
        custom_[lenient_unsigned(find_attribute(attributes, "numFmtId"))] = custom_kind(code != nullptr ? code : "");
      } else if (section_ == Section::Styles && name == "xf") {
        // The position of the xf is its style index, so every xf adds one entry even without a
        // numFmtId.
        style_formats_.push_back(lenient_unsigned(find_attribute(attributes, "numFmtId")));
      }
    }
  }
  void end_element() override {
    // Leaving any element directly under the root ends the section, so numFmt and xf elements
    // elsewhere are ignored.
    if (depth_ == 2) section_ = Section::None;
    --depth_;
  }
  void text(std::string_view) override {}

 private:
  enum class Section { None, Formats, Styles };
  std::size_t depth_ = 0;
  bool formats_seen_ = false;
  bool styles_seen_ = false;
  Section section_ = Section::None;
  std::unordered_map<std::uint32_t, NumberKind> custom_;
  std::vector<std::uint32_t> style_formats_;
};

// ---- shared strings --------------------------------------------------------------------------------

// The shared strings joined in one buffer, each known by where it starts, so that many tiny strings
// cost four bytes each. An entry (<si>) is its own <t>, then the <t> of each rich-text run
// (phonetic runs left out).
class SharedStrings final : public PartHandler {
 public:
  std::size_t size() const { return starts_.size(); }
  // index must be below size(). Example: pool "abcd" with starts {0, 2} gives "ab" for 0 and "cd"
  // for 1.
  std::string_view at(std::size_t index) const {
    const std::size_t start = starts_[index];
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : pool_.size();
    return std::string_view(pool_).substr(start, end - start);
  }

  void start_element(std::string_view name, const char**) override {
    ++depth_;
    if (depth_ == 2) {
      // Every si, even an empty one, gets a start, so indices match the order of the si elements.
      if (name == "si") starts_.push_back(static_cast<std::uint32_t>(pool_.size()));
      in_item_ = name == "si";
    } else if (depth_ == 3 && in_item_) {
      // Each child of the si resets run_has_text_, so every rich-text run may contribute its first
      // t.
      if (name == "t") capture_.start_text(depth_, pool_.size());
      run_has_text_ = false;
    } else if (depth_ == 4 && in_item_ && !run_has_text_ && name == "t" && run_open_) {
      run_has_text_ = true;
      capture_.start_text(depth_, pool_.size());
    }
    // Set after the checks above, so the depth-4 test sees the flag of the enclosing depth-3
    // element.
    if (depth_ == 3 && in_item_) run_open_ = name == "r";
  }
  void end_element() override {
    // Stops the capture before the depth drops, while the depth still matches the one captured.
    capture_.stop(depth_, pool_);
    if (depth_ == 3) run_open_ = false;
    if (depth_ == 2) in_item_ = false;
    --depth_;
  }
  void text(std::string_view text) override {
    if (capture_.active(depth_)) pool_ += text;
  }

 private:
  std::string pool_;
  std::vector<std::uint32_t> starts_;
  std::size_t depth_ = 0;
  bool in_item_ = false;
  bool run_open_ = false;
  bool run_has_text_ = false;
  TextCapture capture_;
};

// ---- cells ---------------------------------------------------------------------------------------

enum class CellType : std::uint8_t { None, Number, Shared, Formula, Inline, Date, Boolean, Error, Other };

CellType cell_type(const char* text) {
  if (text == nullptr) return CellType::None;
  const std::string_view type = text;
  if (type.empty()) return CellType::None;
  if (type == "n") return CellType::Number;
  if (type == "s") return CellType::Shared;
  if (type == "str") return CellType::Formula;
  if (type == "inlineStr") return CellType::Inline;
  if (type == "d") return CellType::Date;
  if (type == "b") return CellType::Boolean;
  if (type == "e") return CellType::Error;
  return CellType::Other;
}

// A cell holding a value (<v> or <is>, even empty), placed by its reference or, without one, after
// the cell or row before it; its texts are spans of the sheet's text buffer.
struct PlacedCell {
  std::uint32_t row = 0;     // one-based
  std::uint32_t column = 0;  // one-based
  std::uint32_t style = 0;
  CellType type = CellType::None;
  bool has_value = false;   // a <v>
  bool has_inline = false;  // an <is>
  std::uint32_t value_start = 0;
  std::uint32_t value_length = 0;
  std::uint32_t inline_start = 0;
  std::uint32_t inline_length = 0;
};

// <worksheet><sheetData><row r><c r t s><v/><is><t/><r><t/></r></is></c>...: the cells of the
// first sheetData element, with the first refusal met while placing them.
class SheetHandler final : public PartHandler {
 public:
  std::vector<PlacedCell> cells;
  // Each cell's value and inline texts are offset spans of this buffer.
  std::string texts;
  // Once set, no further cells are placed or texts captured, though depths are still counted.
  std::optional<std::string> refusal;

  void start_element(std::string_view name, const char** attributes) override {
    ++depth_;
    if (depth_ == 1) {
      // The refusal is recorded, but the depth stays counted so that end_element remains balanced.
      if (name != "worksheet") refuse_with(kImportInvalidFile);
      return;
    }
    if (refusal) return;
    if (depth_ == 2) {
      if (name == "sheetData" && !data_seen_) {
        data_seen_ = true;
        in_data_ = true;
      }
    } else if (depth_ == 3 && in_data_ && name == "row") {
      start_row(attributes);
    } else if (depth_ == 4 && in_row_ && name == "c") {
      start_cell(attributes);
    } else if (depth_ == 5 && in_cell_) {
      // Only the first v of a cell is captured. It uses start, not start_text, so its text keeps
      // any _xHHHH_ escapes.
      if (name == "v" && !cell_.has_value) {
        cell_.has_value = true;
        cell_.value_start = static_cast<std::uint32_t>(texts.size());
        capture_.start(depth_);
        capture_value_ = true;
      } else if (name == "is" && !cell_.has_inline) {
        cell_.has_inline = true;
        cell_.inline_start = static_cast<std::uint32_t>(texts.size());
        in_inline_ = true;
      }
    } else if (depth_ == 6 && in_inline_) {
      // Any child of the is element resets the run flags; a direct t is captured with its escapes
      // decoded.
      if (name == "t") capture_.start_text(depth_, texts.size());
      run_open_ = name == "r";
      run_has_text_ = false;
    } else if (depth_ == 7 && run_open_ && !run_has_text_ && name == "t") {
      run_has_text_ = true;
      capture_.start_text(depth_, texts.size());
    }
  }

  void end_element() override {
    // Stops the capture before the depth drops, so the captured element's own end matches its
    // depth.
    capture_.stop(depth_, texts);
    if (depth_ == 7 || depth_ == 6) {
      if (depth_ == 6) run_open_ = false;
    } else if (depth_ == 5 && in_cell_) {
      if (capture_value_) {
        // The value span covers everything captured since the v began, which is empty for an empty
        // v.
        cell_.value_length = static_cast<std::uint32_t>(texts.size() - cell_.value_start);
        capture_value_ = false;
      }
      if (in_inline_) {
        cell_.inline_length = static_cast<std::uint32_t>(texts.size() - cell_.inline_start);
        in_inline_ = false;
      }
    } else if (depth_ == 4 && in_cell_) {
      in_cell_ = false;
      // Cells without a v or an is, such as cells that only carry a style, are dropped, and so is
      // every cell once a refusal is recorded.
      if (!refusal && (cell_.has_value || cell_.has_inline)) cells.push_back(cell_);
    } else if (depth_ == 3) {
      in_row_ = false;
    } else if (depth_ == 2) {
      in_data_ = false;
    }
    --depth_;
  }

  void text(std::string_view text) override {
    if (!refusal && capture_.active(depth_)) texts += text;
  }

 private:
  void refuse_with(std::string code) {
    // Keeps the first refusal, so a later fault never hides an earlier one.
    if (!refusal) refusal = std::move(code);
  }

  void start_row(const char** attributes) {
    in_row_ = true;
    if (const char* r = find_attribute(attributes, "r")) {
      // The r attribute is parsed by read_row_number, and its error code becomes the sheet's
      // refusal.
      auto number = read_row_number(r);
      if (!number) return refuse_with(std::move(number).error());
      row_number_ = *number;
    } else {
      // A row without r follows the previous row, and the first row becomes 1.
      ++row_number_;
    }
    // Resets the column, so the first cell without a reference lands in column 1.
    column_ = 0;
  }

  void start_cell(const char** attributes) {
    std::uint64_t cell_row = row_number_;
    // A reference sets both row and column, and the column is remembered so that a following cell
    // without r lands after it. Example: r="C2" followed by a bare c gives D2.
    if (const char* r = find_attribute(attributes, "r")) {
      auto position = read_cell_reference(r);
      if (!position) return refuse_with(std::move(position).error());
      column_ = position->column;
      cell_row = position->row;
    } else {
      ++column_;
    }
    // A row number of 0, whatever its source, refuses the sheet.
    if (cell_row == 0) return refuse_with(kImportInvalidFile);
    in_cell_ = true;
    cell_ = PlacedCell{};
    cell_.row = static_cast<std::uint32_t>(cell_row);
    // The column is clamped rather than wrapped, so a long run of cells without references stays
    // large.
    cell_.column = static_cast<std::uint32_t>(std::min<std::uint64_t>(column_, UINT32_MAX));
    cell_.type = cell_type(find_attribute(attributes, "t"));
    // A missing s attribute means style 0.
    cell_.style = lenient_unsigned(find_attribute(attributes, "s"));
  }

  std::size_t depth_ = 0;
  bool data_seen_ = false;
  bool in_data_ = false;
  bool in_row_ = false;
  bool in_cell_ = false;
  bool in_inline_ = false;
  bool capture_value_ = false;
  bool run_open_ = false;
  bool run_has_text_ = false;
  std::uint64_t row_number_ = 0;
  std::uint64_t column_ = 0;
  PlacedCell cell_;
  TextCapture capture_;
};

struct CellContext {
  const SharedStrings& strings;
  const std::vector<NumberKind>& styles;
  bool date1904;
  std::string_view texts;
};

Result<ImportCell> convert_cell(const PlacedCell& cell, const CellContext& context) {
  const CellType type = cell.type;
  // A cell without a v has an empty span (start 0, length 0).
  const std::string_view value = context.texts.substr(cell.value_start, cell.value_length);
  // Boolean and error cells are refused as cell types rather than guessed at.
  if (type == CellType::Boolean || type == CellType::Error) return refuse(kImportCellType);
  // Untyped cells that hold only an is are also read as inline text.
  if (type == CellType::Inline || (type == CellType::None && cell.has_inline && !cell.has_value)) {
    if (cell.has_inline) return ImportCell{std::string(context.texts.substr(cell.inline_start, cell.inline_length)), false};
    // An inlineStr cell without an is falls back to its v text.
    return ImportCell{std::string(value), false};
  }
  const std::string_view raw = value;
  if (type == CellType::Shared) {
    std::uint64_t index = 0;
    const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), index);
    // The v must be a whole decimal index below the count of shared strings. With 3 strings, "3",
    // "" or " 1" are refused.
    if (raw.empty() || error != std::errc() || end != raw.data() + raw.size() || index >= context.strings.size()) {
      return refuse(kImportInvalidFile);
    }
    return ImportCell{std::string(context.strings.at(static_cast<std::size_t>(index))), false};
  }
  // A formula's string result stays the text of its v.
  if (type == CellType::Formula) return ImportCell{std::string(raw), false};
  if (type == CellType::Date) {
    // An ISO 8601 date or date-time stays text; an ISO 8601 duration is refused.
    if (raw.substr(0, 1) == "P" || raw.substr(0, 2) == "-P") return refuse(kImportCellType);
    return ImportCell{std::string(raw), false};
  }
  // Unknown types (Other) are refused; only untyped and "n" cells go on as numbers.
  if (type != CellType::None && type != CellType::Number) return refuse(kImportInvalidFile);
  // An empty number gives a default-constructed ImportCell.
  if (raw.empty()) return ImportCell{};
  double number = 0;
  const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
  // from_chars takes "inf" and "nan", so isfinite rejects those. A leading '+' or white space
  // leaves end short and is refused.
  if (error != std::errc() || end != raw.data() + raw.size() || !std::isfinite(number)) {
    return refuse(kImportInvalidFile);
  }
  // A style index beyond the cellXfs list counts as Plain.
  const NumberKind kind = cell.style < context.styles.size() ? context.styles[cell.style] : NumberKind::Plain;
  if (kind == NumberKind::Duration) return refuse(kImportCellType);
  if (kind == NumberKind::Date) {
    // Dates come out as YYYY-MM-DD, with the time of day dropped. Example: 45292 in the 1900
    // system is 2024-01-01.
    auto date = serial_to_date_text(number, context.date1904);
    if (!date) return refuse(kImportCellType);
    return ImportCell{std::move(*date), true};
  }
  return ImportCell{number_text(number), true};
}

}  // namespace xlsx_parts

using namespace xlsx_parts;

// Keeps only sheets whose visibility is Visible, in workbook order.
std::vector<std::string> list_visible_sheets(const std::vector<SheetRecord>& sheets) {
  std::vector<std::string> names;
  for (const auto& sheet : sheets) {
    if (sheet.visibility == SheetVisibility::Visible) names.push_back(sheet.name);
  }
  return names;
}

Result<XlsxWorkbook> XlsxWorkbook::open(std::string_view bytes) {
  auto archive = PartArchive::open(bytes);
  if (!archive) return fail(std::move(archive).error());
  // The workbook owns the archive, and parts refers to that member.
  XlsxWorkbook workbook(std::move(archive).value());
  const PartArchive& parts = workbook.archive_;

  std::string workbook_part(kDefaultWorkbookPart);
  auto package = read_relationships(parts, "");
  if (!package) return fail(std::move(package).error());
  for (const auto& relationship : *package) {
    // The first relationship whose type ends in "/officeDocument" names the workbook part.
    if (relationship.type.ends_with("/officeDocument")) {
      workbook_part = relationship.target;
      break;
    }
  }
  WorkbookHandler document;
  // A workbook part missing from the archive refuses the file.
  if (auto read = read_part(parts, workbook_part, document); !read) return fail(std::move(read).error());
  auto relationships = read_relationships(parts, workbook_part);
  if (!relationships) return fail(std::move(relationships).error());

  std::unordered_map<std::string, std::string> targets;
  for (const auto& relationship : *relationships) {
    // emplace keeps the first target of a repeated id.
    targets.emplace(relationship.id, relationship.target);
    // Only the first shared-strings and the first styles relationships are used.
    if (relationship.type.ends_with("/sharedStrings") && !workbook.shared_strings_part_) {
      workbook.shared_strings_part_ = relationship.target;
    } else if (relationship.type.ends_with("/styles") && !workbook.styles_part_) {
      workbook.styles_part_ = relationship.target;
    }
  }

  // Checked after the relationships are read, so a failure while reading them is reported first.
  if (document.invalid) return refuse(kImportInvalidFile);
  workbook.date1904_ = document.date1904;
  for (auto& sheet : document.sheets) {
    for (const auto& id : sheet.ids) {
      const auto found = targets.find(id);
      // With several ids, the last one found among the targets wins. A sheet with none keeps an
      // empty part, and finish() refuses it.
      if (found != targets.end()) sheet.record.part = found->second;
    }
    workbook.sheets_.push_back(std::move(sheet.record));
  }
  return workbook;
}

// Kept behind a pointer, so the handler addresses stored in visits_ stay fixed for the life of the
// read.
struct XlsxWorkbook::UsedRangeRead::Parts {
  StylesHandler styles;
  SharedStrings strings;
  SheetHandler sheet;
};

XlsxWorkbook::UsedRangeRead::UsedRangeRead(const XlsxWorkbook& workbook, std::string_view name)
    : workbook_(workbook), parts_(std::make_unique<Parts>()) {
  // The first sheet with exactly this name is the one read.
  for (const auto& sheet : workbook.sheets_) {
    if (sheet.name == name) {
      record_ = &sheet;
      break;
    }
  }
  // An unknown sheet or one without a part lists no visits, and finish() then refuses it.
  if (record_ == nullptr || record_->part.empty()) return;
  // One handler per part name: a part named twice is read twice, in finish().
  auto add = [this](const std::optional<std::string>& part, PartHandler& handler) {
    if (!part) return;
    for (const auto& visit : visits_) {
      if (visit.name == *part) return;
    }
    visits_.push_back(PartVisit{*part, &handler, false});
  };
  add(workbook.styles_part_, parts_->styles);
  add(workbook.shared_strings_part_, parts_->strings);
  add(record_->part, parts_->sheet);
}

XlsxWorkbook::UsedRangeRead::~UsedRangeRead() = default;

Result<std::vector<ImportRow>> XlsxWorkbook::UsedRangeRead::finish() {
  // An unknown sheet, or one without a part, is refused as an invalid file.
  if (record_ == nullptr || record_->part.empty()) return refuse(kImportInvalidFile);
  const PartArchive& archive = workbook_.archive_;
  // Whichever part the archive check did not read is read now, in the same order.
  auto read_unvisited = [&](const std::optional<std::string>& part, PartHandler& handler, bool optional) -> Status {
    if (!part) return {};
    for (const auto& visit : visits_) {
      if (visit.handler == &handler && visit.visited) return {};
    }
    // Styles and shared strings may be missing from the archive, but the sheet part may not:
    // read_part refuses it.
    if (optional && !archive.find(*part)) return {};
    return read_part(archive, *part, handler);
  };
  if (auto read = read_unvisited(workbook_.styles_part_, parts_->styles, true); !read) return fail(std::move(read).error());
  if (auto read = read_unvisited(workbook_.shared_strings_part_, parts_->strings, true); !read) {
    return fail(std::move(read).error());
  }
  if (auto read = read_unvisited(record_->part, parts_->sheet, false); !read) return fail(std::move(read).error());

  const SheetHandler& sheet = parts_->sheet;
  // The sheet's first refusal is reported before any range checks.
  if (sheet.refusal) return fail(std::string(*sheet.refusal));
  const auto& placed = sheet.cells;
  // A sheet with no cell holding a value is refused as empty.
  if (placed.empty()) return refuse(kImportEmpty);

  std::uint32_t first_row = UINT32_MAX, first_column = UINT32_MAX, last_row = 0, last_column = 0;
  for (const auto& cell : placed) {
    first_row = std::min(first_row, cell.row);
    first_column = std::min(first_column, cell.column);
    last_row = std::max(last_row, cell.row);
    last_column = std::max(last_column, cell.column);
  }
  // The used range must start at A1. Example: cells only in B1:C3 give first_column 2 and are
  // refused.
  if (first_row != 1 || first_column != 1) return refuse(kImportHeaders);
  // Checked before the grid is allocated, so width * height stays within the limits.
  if (last_row > kMaxRowNumber || last_column > kMaxColumnNumber) return refuse(kImportLimit);

  // Which placed cell stands at each position of the range (a later one wins), row by row.
  const auto width = static_cast<std::size_t>(last_column);
  const auto height = static_cast<std::size_t>(last_row);
  // Each position holds the index of its placed cell, or -1. When a position appears twice, the
  // later index overwrites the earlier.
  std::vector<std::int32_t> grid(width * height, -1);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const auto& cell = placed[i];
    grid[static_cast<std::size_t>(cell.row - 1) * width + static_cast<std::size_t>(cell.column - 1)] =
        static_cast<std::int32_t>(i);
  }

  const std::vector<NumberKind> styles = parts_->styles.kinds();
  const CellContext context{parts_->strings, styles, workbook_.date1904_, sheet.texts};
  // Every row is width cells wide, and positions with no placed cell stay default cells.
  std::vector<ImportRow> rows(height);
  for (std::size_t r = 0; r < height; ++r) {
    rows[r].resize(width);
    for (std::size_t c = 0; c < width; ++c) {
      const std::int32_t at = grid[r * width + c];
      if (at < 0) continue;
      auto converted = convert_cell(placed[static_cast<std::size_t>(at)], context);
      if (!converted) return fail(std::move(converted).error());
      // Text from v elements, inline strings and shared strings was not checked for UTF-8 before
      // this point.
      if (!core::is_valid_utf8(converted->text)) return refuse(kImportInvalidFile);
      rows[r][c] = std::move(converted).value();
    }
  }
  return rows;
}

Result<std::vector<ImportRow>> XlsxWorkbook::read_used_range(std::string_view name) const {
  // A one-shot read: the sheet part is read when finish() is called here.
  UsedRangeRead read(*this, name);
  return read.finish();
}

std::optional<std::string> serial_to_date_text(double serial, bool date1904) {
  if (!std::isfinite(serial)) return std::nullopt;
  // floor drops the time of day, and -0.5 becomes day -1.
  const double whole = std::floor(serial);
  // Bounded before the cast to int, so the conversion cannot overflow.
  if (whole < -kMaxSerialDays || whole > kMaxSerialDays) return std::nullopt;
  const auto count = static_cast<int>(whole);
  using namespace date;
  sys_days day;
  if (date1904) {
    // In the 1904 system, serial 0 is 1904-01-01.
    day = sys_days(year{1904} / January / 1) + days{count};
  } else if (count < 60) {
    // Serial 1 is 1900-01-01, and 59 is 1900-02-28.
    day = sys_days(year{1899} / December / 31) + days{count};
  } else if (count == 60) {
    day = sys_days(year{1900} / February / 28);  // the 1900 system's 29 February that never was
  } else {
    // From 61 on, the count is taken from 1899-12-30 to skip the missing day: 61 is 1900-03-01.
    day = sys_days(year{1899} / December / 30) + days{count};
  }
  const year_month_day calendar(day);
  const int y = static_cast<int>(calendar.year());
  if (y < kFirstYear || y > kLastYear) return std::nullopt;
  char text[11];
  const auto m = static_cast<unsigned>(calendar.month());
  const auto d = static_cast<unsigned>(calendar.day());
  // y lies within 1..9999 here, so the digits always fill four places; year 5 gives "0005".
  text[0] = static_cast<char>('0' + y / 1000);
  text[1] = static_cast<char>('0' + y / 100 % 10);
  text[2] = static_cast<char>('0' + y / 10 % 10);
  text[3] = static_cast<char>('0' + y % 10);
  text[4] = '-';
  text[5] = static_cast<char>('0' + m / 10);
  text[6] = static_cast<char>('0' + m % 10);
  text[7] = '-';
  text[8] = static_cast<char>('0' + d / 10);
  text[9] = static_cast<char>('0' + d % 10);
  text[10] = '\0';
  return std::string(text, 10);
}

std::string number_text(double value) {
  // Both zeros answer "0", so no "-0" comes out.
  if (value == 0) return "0";  // also -0
  char buffer[kNumberTextBuffer];
  // Without a precision, to_chars writes the shortest fixed form that reads back to the same
  // double, such as "0.1" or "100000000000000000000".
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace tavrel::import
