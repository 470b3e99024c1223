#include "import/import_inspection.hpp"

#include <algorithm>
#include <limits>

#include "core/unicode_text.hpp"
#include "platform/path_text.hpp"
#include "import/import_errors.hpp"
#include "import/part_archive.hpp"
#include "import/xlsx_workbook.hpp"
#include "import/xml_scan.hpp"

namespace tavrel::import {

namespace {

// The parts scanned before the workbook is opened: every XML part and every relationship part,
// whatever the letter case of its name. The workbook reader scans whatever else it reads.
bool is_scanned_part(std::string_view lower_name) {
  return lower_name.ends_with(".xml") || lower_name.ends_with(".rels");
}

// Walks the archive itself before any workbook reader touches it. The declared sizes are added up
// before anything is inflated; then every part read is counted by its real bytes, which may not go
// past its declared size (PartArchive::read) nor take the real total past the same 32 MiB.
}  // namespace

Status check_import_archive(const PartArchive& archive, std::vector<PartVisit>& visits) {
  if (archive.entry_count() > kMaxArchiveEntries) return refuse(kImportLimit);
  std::uint64_t declared_total = 0;
  std::uint64_t inflated_total = 0;
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    auto entry = archive.entry(i);
    if (!entry) return fail(std::move(entry).error());
    if (entry->declared_size > std::numeric_limits<std::uint64_t>::max() - declared_total) {
      return refuse(kImportLimit);
    }
    declared_total += entry->declared_size;
    if (declared_total > kMaxDeclaredBytes) return refuse(kImportLimit);
    const std::string lower = platform::ascii_lower(entry->name);
    if (lower.find("vbaproject") != std::string::npos) return refuse(kImportFormat);
    if (!is_scanned_part(lower)) continue;
    const std::uint64_t room = std::min<std::uint64_t>(kMaxPartBytes, kMaxDeclaredBytes - inflated_total);
    PartVisit* visit = nullptr;
    for (auto& candidate : visits) {
      if (!candidate.visited && candidate.name == entry->name) {
        visit = &candidate;
        break;
      }
    }
    std::uint64_t inflated = 0;
    const Status scanned = scan_archive_part(archive, i, static_cast<std::size_t>(room),
                                             visit != nullptr ? visit->handler : nullptr, &inflated);
    if (!scanned) return scanned;
    inflated_total += inflated;
    if (visit != nullptr) visit->visited = true;
  }
  return {};
}

Result<std::vector<std::string>> inspect_import_file(std::string_view bytes, std::string_view format) {
  if (bytes.empty()) return refuse(kImportEmpty);
  if (bytes.size() > kMaxFileBytes) return refuse(kImportLimit);
  if (format == "csv") {
    if (!core::is_valid_utf8(bytes)) return refuse(kImportEncoding);
    return std::vector<std::string>{std::string(kCsvSheetName)};
  }
  if (format != "xlsx") return refuse(kImportFormat);

  auto archive = PartArchive::open(bytes);
  if (!archive) return fail(std::move(archive).error());
  std::vector<PartVisit> none;
  if (auto checked = check_import_archive(*archive, none); !checked) return fail(std::move(checked).error());

  auto workbook = XlsxWorkbook::open(bytes);
  if (!workbook) return fail(std::move(workbook).error());
  auto names = list_visible_sheets(workbook->sheets());
  if (names.empty()) return refuse(kImportEmpty);
  if (names.size() > kMaxVisibleSheets) return refuse(kImportLimit);
  return names;
}

}  // namespace tavrel::import
