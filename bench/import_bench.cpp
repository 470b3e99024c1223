// Reading an import workbook: inspection, then the sheet read into the import table
// (parse_import_table), on generated workbooks shaped like an employee export: 12 columns of
// shared strings, numbers and dates.
// - 5,000 data rows: the most a table accepts;
// - 50,000 data rows: refused with IMPORT_LIMIT (the caps bound the work).
// The floor is openpyxl (read_only=True, every value visited) on the same files:
// bash bench/import/run_import_bench.sh writes the files (TAVREL_BENCH_WORKBOOK_DIR) and times both.
// BM_ImportWorkbook_RequiredWorkFloor5000x12 is the floor of the work the two commands must do:
// every XML and relationship part inflated and parsed twice (once when the file is chosen, once
// when the sheet is read, which inspects the bytes again), with nothing kept of what is read.

#include <benchmark/benchmark.h>
#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "import/import_inspection.hpp"
#include "import/import_table.hpp"
#include "support/workbook_builder.hpp"

namespace {

using namespace tavrel::test_support;

constexpr int kColumns = 12;

// Header row, then `rows` data rows: texts from the shared strings, a number column and a date.
std::string employee_workbook(int rows) {
  WorkbookSpec book;
  book.cell_styles = {0, 14};
  const char* headers[kColumns] = {"Matricule", "Prénom", "Nom",  "Prénom (ar)",   "Nom (ar)",       "CIN",
                                   "Téléphone", "Email",  "Né le", "Embauché le", "ID Département", "Statut"};
  std::string data;
  data.reserve(static_cast<std::size_t>(rows) * 420);
  std::string cells;
  for (int c = 0; c < kColumns; ++c) {
    book.shared_strings.push_back(headers[c]);
    cells += value_cell(column_name(c + 1) + "1", std::to_string(c), "s");
  }
  data += sheet_row(1, cells);
  for (int r = 2; r <= rows + 1; ++r) {
    const std::string n = std::to_string(r);
    const auto s = static_cast<int>(book.shared_strings.size());
    book.shared_strings.push_back("EMP-" + n);
    book.shared_strings.push_back("Prénom " + n);
    book.shared_strings.push_back("Nom " + n);
    cells.clear();
    cells += value_cell("A" + n, std::to_string(s), "s");
    cells += value_cell("B" + n, std::to_string(s + 1), "s");
    cells += value_cell("C" + n, std::to_string(s + 2), "s");
    cells += text_cell("D" + n, "سارة");
    cells += text_cell("E" + n, "العلوي");
    cells += text_cell("F" + n, "AB" + n);
    cells += value_cell("G" + n, "0612" + n);
    cells += text_cell("H" + n, "p" + n + "@example.ma");
    cells += value_cell("I" + n, std::to_string(30000 + r % 5000), "", 1);
    cells += value_cell("J" + n, std::to_string(44000 + r % 1000), "", 1);
    cells += value_cell("K" + n, std::to_string(r % 40 + 1));
    cells += text_cell("L" + n, "active");
    data += sheet_row(r, cells);
  }
  book.sheets.push_back({"Employés", data});
  return workbook_bytes(book);
}

const std::string& workbook(int rows) {
  static std::map<int, std::string> cache;
  auto found = cache.find(rows);
  if (found != cache.end()) return found->second;
  std::string bytes = employee_workbook(rows);
  if (const char* folder = std::getenv("TAVREL_BENCH_WORKBOOK_DIR")) {
    std::ofstream out(std::string(folder) + "/employees_" + std::to_string(rows) + ".xlsx", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return cache.emplace(rows, std::move(bytes)).first->second;
}

void BM_ImportWorkbook_Read5000x12(benchmark::State& state) {
  const std::string& bytes = workbook(5000);
  for (auto _ : state) {
    auto table = tavrel::import::parse_import_table(bytes, "xlsx", "Employés", ";");
    if (!table || table->rows.size() != 5000) throw std::runtime_error("the 5,000-row workbook was not read");
    benchmark::DoNotOptimize(table->rows.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ImportWorkbook_Read5000x12)->Unit(benchmark::kMillisecond);

// What choosing and reading the sheet cost: the inspection of select_import_file, then the read of
// configure_import (the dialog, the stage and the answers left out).
void BM_ImportWorkbook_SelectConfigure5000x12(benchmark::State& state) {
  const std::string& bytes = workbook(5000);
  for (auto _ : state) {
    auto sheets = tavrel::import::inspect_import_file(bytes, "xlsx");
    if (!sheets || sheets->size() != 1) throw std::runtime_error("the 5,000-row workbook was not inspected");
    auto table = tavrel::import::parse_import_table(bytes, "xlsx", "Employés", ";");
    if (!table || table->rows.size() != 5000) throw std::runtime_error("the 5,000-row workbook was not read");
    benchmark::DoNotOptimize(table->rows.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ImportWorkbook_SelectConfigure5000x12)->Unit(benchmark::kMillisecond);

// libzip and expat alone: each XML part inflated 64 KiB at a time into the parser's own buffer,
// parsed with handlers that only count elements and text bytes.
std::uint64_t scan_every_xml_part(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (archive == nullptr) throw std::runtime_error("the workbook did not open");
  struct Counts {
    std::uint64_t elements = 0;
    std::uint64_t text = 0;
  } counts;
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(
        parser, [](void* data, const XML_Char*, const XML_Char**) { ++static_cast<Counts*>(data)->elements; },
        nullptr);
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char*, int length) {
      static_cast<Counts*>(data)->text += static_cast<std::uint64_t>(length);
    });
    constexpr int kChunk = 64 * 1024;
    for (;;) {
      void* buffer = XML_GetBuffer(parser, kChunk);
      const zip_int64_t got = zip_fread(file, buffer, kChunk);
      if (got < 0) throw std::runtime_error("a part did not inflate");
      if (XML_ParseBuffer(parser, static_cast<int>(got), got == 0) != XML_STATUS_OK) {
        throw std::runtime_error("a part did not parse");
      }
      if (got == 0) break;
    }
    XML_ParserFree(parser);
    zip_fclose(file);
  }
  zip_close(archive);
  return counts.elements + counts.text;
}

void BM_ImportWorkbook_RequiredWorkFloor5000x12(benchmark::State& state) {
  const std::string& bytes = workbook(5000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scan_every_xml_part(bytes));  // the file chosen
    benchmark::DoNotOptimize(scan_every_xml_part(bytes));  // the sheet read, the bytes inspected again
  }
}
BENCHMARK(BM_ImportWorkbook_RequiredWorkFloor5000x12)->Unit(benchmark::kMillisecond);

void BM_ImportWorkbook_Refuse50000x12(benchmark::State& state) {
  const std::string& bytes = workbook(50000);
  for (auto _ : state) {
    auto table = tavrel::import::parse_import_table(bytes, "xlsx", "Employés", ";");
    if (table || table.error() != "IMPORT_LIMIT") throw std::runtime_error("the 50,000-row workbook was not refused");
    benchmark::DoNotOptimize(table);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ImportWorkbook_Refuse50000x12)->Unit(benchmark::kMillisecond);

}  // namespace
