/*
 * Checks one XML part of a workbook as expat streams it. The reference readers turn row numbers,
 * dimension ranges and cell references into bounded numbers. XmlPartScan::State receives expat's
 * callbacks and refuses a DOCTYPE, any element named f, nesting past kMaxElementDepth and
 * out-of-range references, then passes each event on to an optional PartHandler. The first refusal
 * is kept in State and stops the parser, so later callbacks, feed and filled do nothing and finish
 * reports it. Bytes arrive through feed, or through buffer then filled; finish must come after the
 * last byte.
 */
#include "import/xml_scan.hpp"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "core/unicode_text.hpp"
#include "import/import_errors.hpp"

namespace tavrel::import {

namespace {

// Numbers stop at the 32-bit maximum, so the 64-bit accumulators below can never wrap before their
// limit checks run.
constexpr std::uint64_t kNumberCeiling = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kMaxReferenceLetters = 3;

bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits into `out`; false when there are none, another character stands among them, or
// the number exceeds 32 bits.
bool read_decimal(std::string_view digits, std::uint64_t& out) {
  // An empty digit string is refused, so a reference of letters only ("AB") or a bare "+" reads as
  // malformed.
  if (digits.empty()) return false;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after every digit: while value stays at most 2^32-1, value*10+9 cannot overflow 64
    // bits. "4294967296" is refused at its last digit.
    if (value > kNumberCeiling) return false;
  }
  out = value;
  return true;
}

bool within_limits(std::uint64_t column, std::uint64_t row) {
  // Zero is refused for both, since positions are one-based.
  return column >= 1 && column <= kMaxColumnNumber && row >= 1 && row <= kMaxRowNumber;
}

}  // namespace

Result<std::uint32_t> read_row_number(std::string_view value) {
  if (!core::is_valid_utf8(value)) return refuse(kImportInvalidFile);
  // Only one leading '+' is dropped: "++5" leaves "+5", which read_decimal refuses. Both a
  // malformed number and one above the row limit answer kImportLimit here.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  std::uint64_t row = 0;
  if (!read_decimal(value, row) || row > kMaxRowNumber) return refuse(kImportLimit);
  return static_cast<std::uint32_t>(row);
}

Status check_dimension(std::string_view value) {
  if (!core::is_valid_utf8(value)) return refuse(kImportInvalidFile);
  std::size_t start = 0;
  // Each colon-separated part is one reference. "A1:AF5001" checks A1 and then AF5001. An empty
  // value or a trailing colon leaves an empty part, which has no letters and is refused.
  while (true) {
    const std::size_t colon = value.find(':', start);
    std::string_view part = value.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    std::size_t letters = 0;
    std::uint64_t column = 0;
    while (letters < part.size() && is_capital(part[letters])) {
      // Letters are read in base 26 with A=1: "AF" gives 1*26+6 = 32.
      column = column * 26 + static_cast<std::uint64_t>(part[letters] - 'A' + 1);
      ++letters;
      // A fourth letter ("AAAA1") is refused as a limit at once, which keeps the column tiny.
      if (letters > kMaxReferenceLetters) return refuse(kImportLimit);
    }
    if (letters == 0) return refuse(kImportLimit);
    part.remove_prefix(letters);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    std::uint64_t row = 0;
    // Missing digits or a stray character after them ("A1B") make the reference malformed rather
    // than out of range.
    if (!read_decimal(part, row)) return refuse(kImportInvalidFile);
    if (!within_limits(column, row)) return refuse(kImportLimit);
    if (colon == std::string_view::npos) return {};
    start = colon + 1;
  }
}

Result<CellPosition> read_cell_reference(std::string_view value) {
  if (!core::is_valid_utf8(value)) return refuse(kImportInvalidFile);
  // Unlike check_dimension, this reader caps the letters only through the 32-bit ceiling and
  // accepts no '+'. "5" with no letters gives column 0, which within_limits refuses as a limit.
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

namespace {

// The value of attribute `name` as it stands in the start tag `tag` (well-formed, as the parser
// has read it); nothing when the tag cannot be walked as UTF-8 text (another encoding).
std::optional<std::string_view> raw_attribute(std::string_view tag, std::string_view name) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // Skips the element name, then walks name="value" pairs; a value ends at the next copy of its
  // own opening quote.
  std::size_t i = 1;  // past '<'
  while (i < tag.size() && !is_space(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;
  while (i < tag.size()) {
    while (i < tag.size() && is_space(tag[i])) ++i;
    const std::size_t name_start = i;
    while (i < tag.size() && !is_space(tag[i]) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/') ++i;
    const std::string_view found = tag.substr(name_start, i - name_start);
    while (i < tag.size() && is_space(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') return std::nullopt;
    ++i;
    while (i < tag.size() && is_space(tag[i])) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return std::nullopt;
    const char quote = tag[i++];
    const std::size_t close = tag.find(quote, i);
    if (close == std::string_view::npos) return std::nullopt;
    // The name must match exactly, prefix included, because the raw text is compared as written.
    if (found == name) return tag.substr(i, close - i);
    i = close + 1;
  }
  return std::nullopt;
}

}  // namespace

const char* find_attribute(const char** attributes, std::string_view name) {
  // expat hands attributes as a null-ended array that alternates names and values.
  for (const char** at = attributes; *at != nullptr; at += 2) {
    if (name == at[0]) return at[1];
  }
  return nullptr;
}

// Reached by expat through the user data. depth counts the open elements, cells counts every c
// element in the part, and refusal holds the first refusal code.
struct XmlPartScan::State {
  XML_Parser parser = nullptr;
  PartHandler* handler = nullptr;
  std::size_t depth = 0;
  std::size_t cells = 0;
  std::optional<std::string> refusal;
  std::string spare;         // where bytes go once the parser takes no more
  bool in_parser = false;    // whether the last buffer() was the parser's

  void refuse_with(std::string code) {
    if (refusal) return;
    refusal = std::move(code);
    // XML_FALSE makes the stop final, so the pending XML_Parse call fails. Callers keep the code
    // already stored here instead of overwriting it with kImportInvalidFile.
    XML_StopParser(parser, XML_FALSE);
  }

  // An attribute's value as it stands in the file: the parser's own unless the start tag holds a
  // reference ('&'), which the file's bytes then show unexpanded.
  std::string_view stated_value(const char* value, std::string_view name) const {
    int offset = 0;
    int size = 0;
    // The input context and the current byte count cover the start tag being reported. When expat
    // cannot give them, the unescaped value is used.
    const char* context = XML_GetInputContext(parser, &offset, &size);
    const int count = XML_GetCurrentByteCount(parser);
    if (context == nullptr || count <= 0 || offset < 0 || offset + count > size) return value;
    const std::string_view tag(context + offset, static_cast<std::size_t>(count));
    // Without a reference the parser's value matches the file's bytes. With one, "&#65;1" is
    // checked as written and refused, instead of being read as A1.
    if (tag.find('&') == std::string_view::npos) return value;
    return raw_attribute(tag, name).value_or(std::string_view(value));
  }

  void start(const char* qualified, const char** attributes) {
    if (refusal) return;
    // Once refused, the parser stops, so no end() follows to balance this increment.
    if (++depth > kMaxElementDepth) return refuse_with(kImportInvalidFile);
    const std::string_view name = local_name(qualified);
    if (name == "f") return refuse_with(kImportFormula);
    if (name == "row") {
      for (const char** at = attributes; *at != nullptr; at += 2) {
        if (std::strcmp(at[0], "r") != 0) continue;
        auto row = read_row_number(stated_value(at[1], "r"));
        if (!row) return refuse_with(std::move(row).error());
      }
    } else if (name == "dimension") {
      for (const char** at = attributes; *at != nullptr; at += 2) {
        if (std::strcmp(at[0], "ref") != 0) continue;
        auto checked = check_dimension(stated_value(at[1], "ref"));
        if (!checked) return refuse_with(std::move(checked).error());
      }
    } else if (name == "c") {
      // Counted before the reference is read, over the whole part and whatever the nesting.
      if (++cells > kMaxCellsPerPart) return refuse_with(kImportLimit);
      for (const char** at = attributes; *at != nullptr; at += 2) {
        if (std::strcmp(at[0], "r") != 0) continue;
        auto position = read_cell_reference(stated_value(at[1], "r"));
        if (!position) return refuse_with(std::move(position).error());
      }
    }
    // The handler learns of an element only after every check on it has passed. It gets the
    // unprefixed name and the parser's unescaped attributes.
    if (handler != nullptr) handler->start_element(name, attributes);
  }

  void end() {
    if (refusal) return;
    --depth;
    if (handler != nullptr) handler->end_element();
  }

  void characters(const char* text, int length) {
    // After a refusal, text is dropped just like elements.
    if (refusal || handler == nullptr) return;
    handler->text(std::string_view(text, static_cast<std::size_t>(length)));
  }
};

namespace {

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  static_cast<XmlPartScan::State*>(data)->start(name, attributes);
}
void XMLCALL on_end(void* data, const XML_Char* /*name*/) { static_cast<XmlPartScan::State*>(data)->end(); }
void XMLCALL on_text(void* data, const XML_Char* text, int length) {
  static_cast<XmlPartScan::State*>(data)->characters(text, length);
}
// Any document type declaration is refused before its content is read.
void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<XmlPartScan::State*>(data)->refuse_with(kImportInvalidFile);
}

}  // namespace

// If the parser cannot be created, the refusal is stored at once. Every later step checks it
// first, finish reports it, and the destructor skips the free.
XmlPartScan::XmlPartScan(PartHandler* handler) : state_(std::make_unique<State>()) {
  state_->handler = handler;
  state_->parser = XML_ParserCreate(nullptr);
  if (state_->parser == nullptr) {
    state_->refusal = kImportInvalidFile;
    return;
  }
  XML_SetUserData(state_->parser, state_.get());
  XML_SetElementHandler(state_->parser, on_start, on_end);
  // Text matters to a reader only: without one, the parser is not asked to hand it over.
  if (handler != nullptr) XML_SetCharacterDataHandler(state_->parser, on_text);
  XML_SetStartDoctypeDeclHandler(state_->parser, on_doctype);
  // Parameter entities are never expanded, so no external subset is ever loaded.
  XML_SetParamEntityParsing(state_->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlPartScan::~XmlPartScan() {
  if (state_->parser != nullptr) XML_ParserFree(state_->parser);
}

void XmlPartScan::feed(std::string_view bytes) {
  if (state_->refusal) return;
  while (!bytes.empty()) {
    // XML_Parse takes an int length, so larger views go in slices of at most INT_MAX bytes.
    const std::size_t step = std::min<std::size_t>(bytes.size(), std::numeric_limits<int>::max());
    if (XML_Parse(state_->parser, bytes.data(), static_cast<int>(step), XML_FALSE) != XML_STATUS_OK) {
      if (!state_->refusal) state_->refusal = kImportInvalidFile;
      return;
    }
    bytes.remove_prefix(step);
  }
}

char* XmlPartScan::buffer(std::size_t size) {
  State& state = *state_;
  // Reset on every call, so filled() knows whether the bytes went into the parser or into spare.
  state.in_parser = false;
  if (!state.refusal && size <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    if (void* room = XML_GetBuffer(state.parser, static_cast<int>(size))) {
      state.in_parser = true;
      return static_cast<char*>(room);
    }
    // The caller still gets room (spare) to write into, but filled() will ignore those bytes.
    state.refusal = kImportInvalidFile;  // as XML_Parse fails when it cannot buffer the bytes
  }
  // spare only grows and is reused. After a refusal, the bytes written there are simply dropped. A
  // size too large for an int without a refusal goes through feed(), which slices it.
  if (state.spare.size() < size) state.spare.resize(size);
  return state.spare.data();
}

void XmlPartScan::filled(std::size_t count) {
  State& state = *state_;
  if (state.refusal) return;
  if (!state.in_parser) {
    feed(std::string_view(state.spare.data(), count));
    return;
  }
  // Parses the count bytes written into the room that XML_GetBuffer returned.
  if (XML_ParseBuffer(state.parser, static_cast<int>(count), XML_FALSE) != XML_STATUS_OK) {
    if (!state.refusal) state.refusal = kImportInvalidFile;
  }
}

Status XmlPartScan::finish() {
  // The final call tells expat the input has ended, so an unclosed root or trailing content fails
  // here.
  if (!state_->refusal && XML_Parse(state_->parser, "", 0, XML_TRUE) != XML_STATUS_OK) {
    if (!state_->refusal) state_->refusal = kImportInvalidFile;
  }
  if (state_->refusal) return fail(std::string(*state_->refusal));
  return {};
}

Status scan_xml_part(std::string_view bytes) {
  // With no handler, neither character data nor a reader is involved; only the checks run.
  XmlPartScan scan;
  scan.feed(bytes);
  return scan.finish();
}

Status scan_archive_part(const PartArchive& archive, std::size_t index, std::size_t cap, PartHandler* handler,
                         std::uint64_t* inflated) {
  // Adapts the scan to PartSink, so inflation writes straight into the parser's buffer.
  class ScanSink final : public PartSink {
   public:
    explicit ScanSink(XmlPartScan& scan) : scan_(scan) {}
    char* buffer(std::size_t size) override { return scan_.buffer(size); }
    void filled(std::size_t count) override { scan_.filled(count); }

   private:
    XmlPartScan& scan_;
  };
  XmlPartScan scan(handler);
  ScanSink sink(scan);
  auto read = archive.read_into(index, cap, sink);
  // An inflation failure is returned before finish(), so it takes precedence over any refusal of
  // the scan.
  if (!read) return fail(std::move(read).error());
  // Set only when the inflation succeeded.
  if (inflated != nullptr) *inflated = *read;
  return scan.finish();
}

}  // namespace tavrel::import
