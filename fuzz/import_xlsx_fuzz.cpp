// Fuzz target: arbitrary bytes as an import XLSX file, through the inspection and then the reading
// of every sheet it lists. Checked: 1 to 16 sheet names of valid UTF-8, and every table read obeys
// the table's limits (see import_table_checks.hpp).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/unicode_text.hpp"
#include "import/import_inspection.hpp"
#include "import/import_table.hpp"
#include "import_table_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto sheets = tavrel::import::inspect_import_file(bytes, "xlsx");
  if (!sheets) return 0;
  if (sheets->empty() || sheets->size() > 16) std::abort();
  for (const auto& sheet : *sheets) {
    if (!tavrel::core::is_valid_utf8(sheet)) std::abort();
    auto table = tavrel::import::parse_import_table(bytes, "xlsx", sheet, ";");
    if (table) tavrel::fuzzing::check_table(*table);
  }
  return 0;
}
