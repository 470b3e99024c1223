// What reading a workbook may cost in memory: a file of some 31 KB that inflates to millions of
// empty elements is chosen and read (select_import_file, then configure_import) while the peak
// resident size of the process is watched; it must be read or refused without the memory growing
// past a fixed ceiling.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "import/import_fixture.hpp"
#include "support/workbook_builder.hpp"

namespace tavrel {
namespace {

using test_support::error_text;
using test_support::ImportHarness;
using test_support::sheet_rows;
using test_support::WorkbookSpec;
using test_support::workbook_bytes;
using test_support::ZipMember;

constexpr std::size_t kEmptyElements = 7'800'000;
constexpr std::int64_t kCeilingKib = 64 * 1024;

// One line of /proc/self/status in KiB ("VmHWM", "VmRSS"), or nothing.
std::optional<std::int64_t> status_kib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  }
  return std::nullopt;
}

// Sets the peak resident size back to the current one; false where the system does not allow it.
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

std::string empty_elements(const std::string& root) {
  std::string xml = "<" + root + ">";
  xml.reserve(kEmptyElements * 4 + 32);
  for (std::size_t i = 0; i < kEmptyElements; ++i) xml += "<a/>";
  return xml + "</" + root + ">";
}

struct MemoryCase {
  std::string name;
  std::string bytes;
};

TEST(ImportMemory, MillionsOfEmptyElementsAreReadOrRefusedUnderAFixedCeiling) {
  if (!reset_peak() || !status_kib("VmHWM")) GTEST_SKIP() << "no /proc/self/clear_refs or VmHWM here";

  std::vector<MemoryCase> cases;
  {
    WorkbookSpec book;
    book.sheets.push_back({"Feuil1", sheet_rows({{"Nom"}, {"RH"}}) + empty_elements("x")});
    cases.push_back({"in the sheet's data", workbook_bytes(book)});
  }
  {
    WorkbookSpec book;
    book.sheets.push_back({"Feuil1", sheet_rows({{"Nom"}, {"RH"}})});
    book.extra.push_back(ZipMember{"docProps/custom.xml", empty_elements("Properties")});
    cases.push_back({"in a part the reader does not use", workbook_bytes(book)});
  }

  ImportHarness import;
  int n = 0;
  for (const auto& c : cases) {
    EXPECT_LT(c.bytes.size(), 64u * 1024) << c.name;
    const auto path = import.write_file("vide" + std::to_string(++n) + ".xlsx", c.bytes).string();
    ASSERT_TRUE(reset_peak());
    const std::int64_t before = *status_kib("VmRSS");
    std::string outcome;
    auto selected = import.select(path);
    if (!selected.ok) {
      outcome = "select:" + error_text(selected);
    } else {
      auto configured = import.configure(selected.value["token"].get<std::string>(), "Feuil1");
      outcome = configured.ok ? "read" : error_text(configured);
    }
    const std::int64_t growth = *status_kib("VmHWM") - before;
    EXPECT_TRUE(outcome == "read" || outcome.find("IMPORT_") != std::string::npos) << c.name << ": " << outcome;
    EXPECT_LT(growth, kCeilingKib) << c.name << ": peak grew by " << growth << " KiB (" << outcome << ")";
    std::cout << "[ memory ] " << c.name << ": " << outcome << ", peak grew by " << growth << " KiB\n";
  }
}

}  // namespace
}  // namespace tavrel
