/*
 * Used by the XLSX import fuzz target: check_table checks the header list, then every row, and
 * calls std::abort at the first broken limit so the fuzzer records a crash.
 */
#pragma once

// What every import table must hold, whatever file it was read from; aborts otherwise.

#include <cstdlib>
#include <string>
#include <unordered_set>

#include "core/unicode_text.hpp"
#include "import/import_table.hpp"

namespace tavrel::fuzzing {

inline void check_table(const import::ImportTable& table) {
  if (table.headers.empty() || table.headers.size() > 32) std::abort();
  if (table.rows.empty() || table.rows.size() > 5000) std::abort();
  std::unordered_set<std::string> seen;
  for (const auto& header : table.headers) {
    if (header.empty() || !core::is_valid_utf8(header) || core::code_point_count(header) > 4096) std::abort();
    // Headers are compared after full lowercasing, so "Name" and "NAME" count as a duplicate.
    if (!seen.insert(core::full_lowercase(header)).second) std::abort();
  }
  for (const auto& row : table.rows) {
    // Every row must be exactly as wide as the header list.
    if (row.size() != table.headers.size()) std::abort();
    for (const auto& cell : row) {
      if (!core::is_valid_utf8(cell.text) || cell.text.find('\0') != std::string::npos) std::abort();
      if (core::code_point_count(cell.text) > 4096) std::abort();
    }
  }
}

}  // namespace tavrel::fuzzing
