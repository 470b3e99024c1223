// Fuzz target: arbitrary bytes as an import CSV file. The first byte picks the delimiter text
// (",", ";", "tab" or a refused one); the rest is read through parse_import_table. Checked on every
// table read: 1 to 32 distinct headers, 1 to 5000 rows exactly as wide, no cell over 4096
// characters or holding U+0000, every text valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/unicode_text.hpp"
#include "import/import_table.hpp"
#include "import_table_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::string_view kDelimiters[] = {",", ";", "tab", "|"};
  const std::string_view delimiter = kDelimiters[data[0] % 4];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto table = tavrel::import::parse_import_table(bytes, "csv", "CSV", delimiter);
  if (table) tavrel::fuzzing::check_table(*table);
  return 0;
}
