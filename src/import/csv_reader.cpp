#include "import/csv_reader.hpp"

#include <csv.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "core/unicode_text.hpp"
#include "import/import_errors.hpp"

namespace tavrel::import {

namespace {

constexpr char kQuote = '"';
// Bytes handed to the parser per call; between calls the reader stops once a limit is reached.
constexpr std::size_t kParseChunk = 64 * 1024;
constexpr std::size_t kMaxRecords = kMaxTableRows;

std::optional<char> delimiter_character(std::string_view delimiter) {
  if (delimiter == ",") return ',';
  if (delimiter == ";") return ';';
  if (delimiter == "tab") return '\t';
  return std::nullopt;
}

// libcsv trims spaces and tabs around unquoted fields by default; the import trims nothing.
int never_space(unsigned char) { return 0; }

// The quote rules checked before the parser runs: a quote opens a field only at its start, a
// closing quote is followed by a delimiter or a line end, and no quoted field is left open.
// Every character that matters is ASCII, so the walk may go byte by byte through UTF-8.
Status prescan_quotes(std::string_view text, char delimiter) {
  bool at_field_start = true;
  bool inside_quotes = false;
  bool after_closing_quote = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inside_quotes) {
      if (c != kQuote) continue;
      if (i + 1 < text.size() && text[i + 1] == kQuote) {
        ++i;  // an escaped quote; the field goes on
        continue;
      }
      inside_quotes = false;
      after_closing_quote = true;
      continue;  // the next character is handled outside quotes
    }
    if (c == kQuote) {
      if (!at_field_start) return refuse(kImportInvalidFile);
      inside_quotes = true;
      at_field_start = false;
    } else if (c == delimiter || c == '\n' || c == '\r') {
      at_field_start = true;
      after_closing_quote = false;
    } else {
      if (after_closing_quote) return refuse(kImportInvalidFile);
      at_field_start = false;
    }
  }
  if (inside_quotes) return refuse(kImportInvalidFile);
  return {};
}

struct Collector {
  std::vector<ImportRow> rows;
  ImportRow current;
  std::size_t current_width = 0;
  std::size_t first_width = 0;
  std::size_t records = 0;
  // A header wider than any table can be is counted, not kept: the outcome is decided anyway.
  bool header_too_wide = false;
  std::optional<const char*> failure;

  void field(const char* data, std::size_t length) {
    if (failure) return;
    ++current_width;
    if (header_too_wide || (records == 0 && current_width > kMaxHeaders)) return;
    current.push_back(ImportCell{std::string(data == nullptr ? "" : data, data == nullptr ? 0 : length), false});
  }

  void end_record() {
    if (failure) return;
    if (records == 0) {
      first_width = current_width;
      header_too_wide = current_width > kMaxHeaders;
    } else if (current_width != first_width) {
      failure = kImportInvalidFile;
      return;
    }
    if (records >= kMaxRecords) {
      failure = kImportLimit;
      return;
    }
    ++records;
    if (header_too_wide) {
      current.clear();
    } else {
      rows.push_back(std::move(current));
      current = ImportRow{};
    }
    current_width = 0;
  }
};

void on_field(void* data, std::size_t length, void* context) {
  static_cast<Collector*>(context)->field(static_cast<const char*>(data), length);
}
void on_record(int, void* context) { static_cast<Collector*>(context)->end_record(); }

struct ParserDeleter {
  void operator()(csv_parser* parser) const {
    csv_free(parser);
    delete parser;
  }
};

}  // namespace

Result<std::vector<ImportRow>> read_csv_rows(std::string_view bytes, std::string_view delimiter) {
  const auto separator = delimiter_character(delimiter);
  if (!separator) return refuse(kImportDelimiter);
  if (!core::is_valid_utf8(bytes)) return refuse(kImportEncoding);
  std::string_view text = bytes;
  while (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  if (auto quotes = prescan_quotes(text, *separator); !quotes) return fail(std::move(quotes).error());

  std::unique_ptr<csv_parser, ParserDeleter> parser(new csv_parser{});
  if (csv_init(parser.get(), CSV_STRICT | CSV_STRICT_FINI) != 0) return refuse(kImportInvalidFile);
  csv_set_delim(parser.get(), static_cast<unsigned char>(*separator));
  csv_set_quote(parser.get(), static_cast<unsigned char>(kQuote));
  csv_set_space_func(parser.get(), never_space);

  Collector collector;
  for (std::size_t offset = 0; offset < text.size() && !collector.failure; offset += kParseChunk) {
    const std::string_view chunk = text.substr(offset, kParseChunk);
    if (csv_parse(parser.get(), chunk.data(), chunk.size(), on_field, on_record, &collector) != chunk.size()) {
      return refuse(kImportInvalidFile);
    }
  }
  if (!collector.failure && csv_fini(parser.get(), on_field, on_record, &collector) != 0) {
    return refuse(kImportInvalidFile);
  }
  if (collector.failure) return refuse(*collector.failure);
  if (collector.header_too_wide) {
    // What building the table would answer: no data row, else too many headers.
    return refuse(collector.records < 2 ? kImportEmpty : kImportLimit);
  }
  return std::move(collector.rows);
}

}  // namespace tavrel::import
