#include "import/xlsx_workbook.hpp"

#include <date/date.h>
#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/unicode_text.hpp"
#include "import/import_errors.hpp"
#include "import/xml_scan.hpp"

namespace tavrel::import {

namespace {

// Text kept as written (also white space alone, as in <t xml:space="preserve"> </t>), entities
// and character references expanded.
constexpr unsigned kReadOptions = pugi::parse_default | pugi::parse_ws_pcdata;

constexpr std::string_view kDefaultWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kPackageRelationships = "_rels/.rels";
// Serials farther than this from the epoch are beyond year 9999 (or before year 1) anyway.
constexpr double kMaxSerialDays = 3'000'000;
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;
constexpr std::size_t kNumberTextBuffer = 512;  // the longest fixed form of a double, with room

// The concatenated text and CDATA children of an element.
std::string element_text(const pugi::xml_node& element) {
  std::string text;
  for (const pugi::xml_node child : element.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return text;
}

pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view name) {
  for (const pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element && local_name(child.name()) == name) return child;
  }
  return {};
}

// Every part goes through here: capped, then scanned, whatever its name.
Result<std::string> read_scanned_part(const PartArchive& archive, std::string_view name) {
  const auto index = archive.find(name);
  if (!index) return refuse(kImportInvalidFile);
  auto bytes = archive.read(*index, kMaxPartBytes);
  if (!bytes) return fail(std::move(bytes).error());
  if (auto scanned = scan_xml_part(*bytes); !scanned) return fail(std::move(scanned).error());
  return bytes;
}

Result<std::unique_ptr<pugi::xml_document>> load_part(const PartArchive& archive, std::string_view name) {
  auto bytes = read_scanned_part(archive, name);
  if (!bytes) return fail(std::move(bytes).error());
  auto document = std::make_unique<pugi::xml_document>();
  if (!document->load_buffer(bytes->data(), bytes->size(), kReadOptions)) return refuse(kImportInvalidFile);
  return document;
}

std::string_view part_folder(std::string_view part) {
  const auto slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash);
}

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
  if (!target.empty() && target.front() == '/') {
    joined = std::string(target.substr(1));
  } else {
    joined = std::string(folder);
    if (!joined.empty()) joined += '/';
    joined += target;
  }
  std::vector<std::string_view> segments;
  std::string_view rest = joined;
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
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

Result<std::vector<Relationship>> read_relationships(const PartArchive& archive, std::string_view source_part) {
  const std::string name = source_part.empty() ? std::string(kPackageRelationships) : relationships_part(source_part);
  std::vector<Relationship> relationships;
  if (!archive.find(name)) return relationships;
  auto document = load_part(archive, name);
  if (!document) return fail(std::move(document).error());
  const pugi::xml_node root = (*document)->document_element();
  for (const pugi::xml_node element : root.children()) {
    if (element.type() != pugi::node_element || local_name(element.name()) != "Relationship") continue;
    if (std::string_view(element.attribute("TargetMode").value()) == "External") continue;
    auto target = resolve_target(part_folder(source_part), element.attribute("Target").value());
    if (!target) continue;
    relationships.push_back(Relationship{element.attribute("Id").value(), element.attribute("Type").value(),
                                         std::move(*target)});
  }
  return relationships;
}

// ---- number formats ------------------------------------------------------------------------------

enum class NumberKind { Plain, Date, Duration };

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
  bool date = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = ascii_lower(code[i]);
    if (c == '"') {
      const auto close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const auto close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      const std::string_view inner = code.substr(i + 1, close - i - 1);
      if (!inner.empty()) {
        const char first = ascii_lower(inner.front());
        bool elapsed = first == 'h' || first == 'm' || first == 's';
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

std::uint32_t attribute_number(const pugi::xml_node& element, const char* name) {
  return element.attribute(name).as_uint(0);
}

// The kind of number each cell style shows, by style index.
Result<std::vector<NumberKind>> read_style_kinds(const PartArchive& archive, const std::optional<std::string>& part) {
  std::vector<NumberKind> kinds;
  if (!part || !archive.find(*part)) return kinds;
  auto document = load_part(archive, *part);
  if (!document) return fail(std::move(document).error());
  const pugi::xml_node root = (*document)->document_element();
  std::unordered_map<std::uint32_t, NumberKind> custom;
  for (const pugi::xml_node format : child_named(root, "numFmts").children()) {
    if (format.type() != pugi::node_element || local_name(format.name()) != "numFmt") continue;
    custom[attribute_number(format, "numFmtId")] = custom_kind(format.attribute("formatCode").value());
  }
  for (const pugi::xml_node style : child_named(root, "cellXfs").children()) {
    if (style.type() != pugi::node_element || local_name(style.name()) != "xf") continue;
    const std::uint32_t id = attribute_number(style, "numFmtId");
    const auto found = custom.find(id);
    kinds.push_back(found != custom.end() ? found->second : built_in_kind(id));
  }
  return kinds;
}

// ---- shared strings --------------------------------------------------------------------------------

// The shared strings as spans of one buffer (the part itself, unescaped in place, followed by the
// joined texts of rich-text entries), so that many tiny strings cost eight bytes each.
class SharedStrings {
 public:
  std::size_t size() const { return spans_.size(); }
  std::string_view at(std::size_t index) const {
    const auto [offset, length] = spans_[index];
    return std::string_view(pool_).substr(offset, length);
  }

  static Result<SharedStrings> load(const PartArchive& archive, const std::optional<std::string>& part) {
    SharedStrings strings;
    if (!part || !archive.find(*part)) return strings;
    auto bytes = read_scanned_part(archive, *part);
    if (!bytes) return fail(std::move(bytes).error());
    strings.pool_ = std::move(bytes).value();
    const std::size_t base = strings.pool_.size();
    const char* const begin = strings.pool_.data();
    std::string joined;
    {
      pugi::xml_document document;
      if (!document.load_buffer_inplace(strings.pool_.data(), strings.pool_.size(), kReadOptions)) {
        return refuse(kImportInvalidFile);
      }
      std::vector<std::string_view> pieces;
      for (const pugi::xml_node item : document.document_element().children()) {
        if (item.type() != pugi::node_element || local_name(item.name()) != "si") continue;
        pieces.clear();
        collect_text(item, pieces);
        if (pieces.size() == 1 && pieces.front().data() >= begin && pieces.front().data() <= begin + base) {
          strings.add(static_cast<std::size_t>(pieces.front().data() - begin), pieces.front().size());
          continue;
        }
        const std::size_t offset = base + joined.size();
        for (const auto piece : pieces) joined += piece;
        strings.add(offset, base + joined.size() - offset);
      }
    }
    strings.pool_ += joined;
    return strings;
  }

 private:
  // The texts of an entry: its own <t>, then the <t> of each rich-text run (phonetic runs left out).
  static void collect_text(const pugi::xml_node& item, std::vector<std::string_view>& pieces) {
    auto add_runs_of = [&pieces](const pugi::xml_node& text) {
      for (const pugi::xml_node child : text.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) pieces.emplace_back(child.value());
      }
    };
    for (const pugi::xml_node child : item.children()) {
      if (child.type() != pugi::node_element) continue;
      const auto name = local_name(child.name());
      if (name == "t") {
        add_runs_of(child);
      } else if (name == "r") {
        if (const pugi::xml_node text = child_named(child, "t")) add_runs_of(text);
      }
    }
  }

  void add(std::size_t offset, std::size_t length) {
    spans_.emplace_back(static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length));
  }

  std::string pool_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;
};

// The text of an inline string (<is>), built like a shared string.
std::string inline_text(const pugi::xml_node& item) {
  std::string text;
  for (const pugi::xml_node child : item.children()) {
    if (child.type() != pugi::node_element) continue;
    const auto name = local_name(child.name());
    if (name == "t") {
      text += element_text(child);
    } else if (name == "r") {
      if (const pugi::xml_node run = child_named(child, "t")) text += element_text(run);
    }
  }
  return text;
}

// ---- cells ---------------------------------------------------------------------------------------

struct PlacedCell {
  std::uint64_t row = 0;     // one-based
  std::uint64_t column = 0;  // one-based
  pugi::xml_node element;
};

struct CellContext {
  const SharedStrings& strings;
  const std::vector<NumberKind>& styles;
  bool date1904;
};

Result<ImportCell> convert_cell(const pugi::xml_node& cell, const CellContext& context) {
  const std::string_view type = cell.attribute("t").value();
  const pugi::xml_node value = child_named(cell, "v");
  const pugi::xml_node inline_string = child_named(cell, "is");
  if (type == "b" || type == "e") return refuse(kImportCellType);
  if (type == "inlineStr" || (type.empty() && inline_string && !value)) {
    return ImportCell{inline_string ? inline_text(inline_string) : element_text(value), false};
  }
  const std::string raw = element_text(value);
  if (type == "s") {
    std::uint64_t index = 0;
    const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), index);
    if (raw.empty() || error != std::errc() || end != raw.data() + raw.size() || index >= context.strings.size()) {
      return refuse(kImportInvalidFile);
    }
    return ImportCell{std::string(context.strings.at(static_cast<std::size_t>(index))), false};
  }
  if (type == "str") return ImportCell{raw, false};
  if (type == "d") {
    // An ISO 8601 date or date-time stays text; an ISO 8601 duration is refused.
    const std::string_view text = raw;
    if (text.substr(0, 1) == "P" || text.substr(0, 2) == "-P") return refuse(kImportCellType);
    return ImportCell{raw, false};
  }
  if (!type.empty() && type != "n") return refuse(kImportInvalidFile);
  if (raw.empty()) return ImportCell{};
  double number = 0;
  const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
  if (error != std::errc() || end != raw.data() + raw.size() || !std::isfinite(number)) {
    return refuse(kImportInvalidFile);
  }
  const std::uint32_t style = cell.attribute("s").as_uint(0);
  const NumberKind kind = style < context.styles.size() ? context.styles[style] : NumberKind::Plain;
  if (kind == NumberKind::Duration) return refuse(kImportCellType);
  if (kind == NumberKind::Date) {
    auto date = serial_to_date_text(number, context.date1904);
    if (!date) return refuse(kImportCellType);
    return ImportCell{std::move(*date), true};
  }
  return ImportCell{number_text(number), true};
}

// The cells of a worksheet that hold a value (<v> or <is>, even empty), placed by their
// references or, without one, after the cell or row before them.
Result<std::vector<PlacedCell>> place_cells(const pugi::xml_node& sheet_data) {
  std::vector<PlacedCell> cells;
  std::uint64_t row_number = 0;
  for (const pugi::xml_node row : sheet_data.children()) {
    if (row.type() != pugi::node_element || local_name(row.name()) != "row") continue;
    if (const pugi::xml_attribute r = row.attribute("r")) {
      auto number = read_row_number(r.value());
      if (!number) return fail(std::move(number).error());
      row_number = *number;
    } else {
      ++row_number;
    }
    std::uint64_t column = 0;
    for (const pugi::xml_node cell : row.children()) {
      if (cell.type() != pugi::node_element || local_name(cell.name()) != "c") continue;
      std::uint64_t cell_row = row_number;
      if (const pugi::xml_attribute r = cell.attribute("r")) {
        auto position = read_cell_reference(r.value());
        if (!position) return fail(std::move(position).error());
        column = position->column;
        cell_row = position->row;
      } else {
        ++column;
      }
      if (cell_row == 0) return refuse(kImportInvalidFile);
      if (!child_named(cell, "v") && !child_named(cell, "is")) continue;
      cells.push_back(PlacedCell{cell_row, column, cell});
    }
  }
  return cells;
}

}  // namespace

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
  XlsxWorkbook workbook(std::move(archive).value());
  const PartArchive& parts = workbook.archive_;

  std::string workbook_part(kDefaultWorkbookPart);
  auto package = read_relationships(parts, "");
  if (!package) return fail(std::move(package).error());
  for (const auto& relationship : *package) {
    if (relationship.type.ends_with("/officeDocument")) {
      workbook_part = relationship.target;
      break;
    }
  }
  auto document = load_part(parts, workbook_part);
  if (!document) return fail(std::move(document).error());
  auto relationships = read_relationships(parts, workbook_part);
  if (!relationships) return fail(std::move(relationships).error());

  std::unordered_map<std::string, std::string> targets;
  for (const auto& relationship : *relationships) {
    targets.emplace(relationship.id, relationship.target);
    if (relationship.type.ends_with("/sharedStrings") && !workbook.shared_strings_part_) {
      workbook.shared_strings_part_ = relationship.target;
    } else if (relationship.type.ends_with("/styles") && !workbook.styles_part_) {
      workbook.styles_part_ = relationship.target;
    }
  }

  const pugi::xml_node root = (*document)->document_element();
  if (local_name(root.name()) != "workbook") return refuse(kImportInvalidFile);
  if (const pugi::xml_node properties = child_named(root, "workbookPr")) {
    const std::string_view flag = properties.attribute("date1904").value();
    workbook.date1904_ = flag == "1" || flag == "true";
  }
  for (const pugi::xml_node sheet : child_named(root, "sheets").children()) {
    if (sheet.type() != pugi::node_element || local_name(sheet.name()) != "sheet") continue;
    const pugi::xml_attribute name = sheet.attribute("name");
    if (!name) return refuse(kImportInvalidFile);
    SheetRecord record;
    record.name = name.value();
    if (!app::is_valid_utf8(record.name)) return refuse(kImportInvalidFile);
    const std::string_view state = sheet.attribute("state").value();
    if (state == "hidden") record.visibility = SheetVisibility::Hidden;
    if (state == "veryHidden") record.visibility = SheetVisibility::VeryHidden;
    for (const pugi::xml_attribute attribute : sheet.attributes()) {
      const std::string_view key = attribute.name();
      if (key.find(':') == std::string_view::npos || local_name(attribute.name()) != "id") continue;
      const auto found = targets.find(attribute.value());
      if (found != targets.end()) record.part = found->second;
    }
    workbook.sheets_.push_back(std::move(record));
  }
  return workbook;
}

Result<std::vector<ImportRow>> XlsxWorkbook::read_used_range(std::string_view name) const {
  const SheetRecord* record = nullptr;
  for (const auto& sheet : sheets_) {
    if (sheet.name == name) {
      record = &sheet;
      break;
    }
  }
  if (record == nullptr || record->part.empty()) return refuse(kImportInvalidFile);

  auto styles = read_style_kinds(archive_, styles_part_);
  if (!styles) return fail(std::move(styles).error());
  auto strings = SharedStrings::load(archive_, shared_strings_part_);
  if (!strings) return fail(std::move(strings).error());
  auto document = load_part(archive_, record->part);
  if (!document) return fail(std::move(document).error());

  const pugi::xml_node root = (*document)->document_element();
  if (local_name(root.name()) != "worksheet") return refuse(kImportInvalidFile);
  auto placed = place_cells(child_named(root, "sheetData"));
  if (!placed) return fail(std::move(placed).error());
  if (placed->empty()) return refuse(kImportEmpty);

  std::uint64_t first_row = UINT64_MAX, first_column = UINT64_MAX, last_row = 0, last_column = 0;
  for (const auto& cell : *placed) {
    first_row = std::min(first_row, cell.row);
    first_column = std::min(first_column, cell.column);
    last_row = std::max(last_row, cell.row);
    last_column = std::max(last_column, cell.column);
  }
  if (first_row != 1 || first_column != 1) return refuse(kImportHeaders);
  if (last_row > kMaxRowNumber || last_column > kMaxColumnNumber) return refuse(kImportLimit);

  // Which placed cell stands at each position of the range (a later one wins), row by row.
  const auto width = static_cast<std::size_t>(last_column);
  const auto height = static_cast<std::size_t>(last_row);
  std::vector<std::int32_t> grid(width * height, -1);
  for (std::size_t i = 0; i < placed->size(); ++i) {
    const auto& cell = (*placed)[i];
    grid[static_cast<std::size_t>(cell.row - 1) * width + static_cast<std::size_t>(cell.column - 1)] =
        static_cast<std::int32_t>(i);
  }

  const CellContext context{*strings, *styles, date1904_};
  std::vector<ImportRow> rows(height);
  for (std::size_t r = 0; r < height; ++r) {
    rows[r].resize(width);
    for (std::size_t c = 0; c < width; ++c) {
      const std::int32_t at = grid[r * width + c];
      if (at < 0) continue;
      auto converted = convert_cell((*placed)[static_cast<std::size_t>(at)].element, context);
      if (!converted) return fail(std::move(converted).error());
      if (!app::is_valid_utf8(converted->text)) return refuse(kImportInvalidFile);
      rows[r][c] = std::move(converted).value();
    }
  }
  return rows;
}

std::optional<std::string> serial_to_date_text(double serial, bool date1904) {
  if (!std::isfinite(serial)) return std::nullopt;
  const double whole = std::floor(serial);
  if (whole < -kMaxSerialDays || whole > kMaxSerialDays) return std::nullopt;
  const auto count = static_cast<int>(whole);
  using namespace date;
  sys_days day;
  if (date1904) {
    day = sys_days(year{1904} / January / 1) + days{count};
  } else if (count < 60) {
    day = sys_days(year{1899} / December / 31) + days{count};
  } else if (count == 60) {
    day = sys_days(year{1900} / February / 28);  // the 1900 system's 29 February that never was
  } else {
    day = sys_days(year{1899} / December / 30) + days{count};
  }
  const year_month_day calendar(day);
  const int y = static_cast<int>(calendar.year());
  if (y < kFirstYear || y > kLastYear) return std::nullopt;
  char text[11];
  const auto m = static_cast<unsigned>(calendar.month());
  const auto d = static_cast<unsigned>(calendar.day());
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
  if (value == 0) return "0";  // also -0
  char buffer[kNumberTextBuffer];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace tavrel::import
