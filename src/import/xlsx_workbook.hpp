#pragma once

// The workbook reader of the import, on the bytes in memory: the sheet list of the workbook and
// the used range of one sheet as rows of import cells. Every part it decompresses is read with
// the 32 MiB cap and passes the safety scan (xml_scan.hpp), whatever its name, in the same single
// forward pass that reads it: no part is ever held whole or as a tree.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "import/import_table.hpp"
#include "import/part_archive.hpp"
#include "import/xml_scan.hpp"

namespace tavrel::import {

enum class SheetVisibility { Visible, Hidden, VeryHidden };

struct SheetRecord {
  std::string name;
  SheetVisibility visibility = SheetVisibility::Visible;
  std::string part;  // the worksheet's entry name; empty when the workbook names none
};

// The names of the visible sheets, in workbook order.
std::vector<std::string> list_visible_sheets(const std::vector<SheetRecord>& sheets);

class XlsxWorkbook {
 public:
  // Opens the archive and reads the workbook part and its relationships. Fails with
  // "IMPORT_INVALID_FILE" or a code of the safety scan. `bytes` must outlive the workbook.
  static Result<XlsxWorkbook> open(std::string_view bytes);

  const std::vector<SheetRecord>& sheets() const { return sheets_; }
  bool uses_1904_dates() const { return date1904_; }

  // The used range of the sheet named `name` (cells holding a value, even an empty one), which
  // must start at A1 and end by AF5001, cut into rows of import cells. Fails with
  // "IMPORT_INVALID_FILE", "IMPORT_EMPTY", "IMPORT_HEADERS", "IMPORT_LIMIT", "IMPORT_CELL_TYPE"
  // or a code of the safety scan.
  Result<std::vector<ImportRow>> read_used_range(std::string_view name) const;

  // The same read in two steps, so that the parts it needs can be read during the archive check
  // (check_import_archive) instead of being inflated a second time: visits() lists them with their
  // handlers; finish() reads those the check did not visit, then builds the rows.
  class UsedRangeRead {
   public:
    UsedRangeRead(const XlsxWorkbook& workbook, std::string_view name);
    ~UsedRangeRead();
    UsedRangeRead(const UsedRangeRead&) = delete;
    UsedRangeRead& operator=(const UsedRangeRead&) = delete;
    std::vector<PartVisit>& visits() { return visits_; }
    Result<std::vector<ImportRow>> finish();

    struct Parts;

   private:
    const XlsxWorkbook& workbook_;
    const SheetRecord* record_ = nullptr;
    std::unique_ptr<Parts> parts_;
    std::vector<PartVisit> visits_;
  };

 private:
  explicit XlsxWorkbook(PartArchive archive) : archive_(std::move(archive)) {}

  PartArchive archive_;
  std::vector<SheetRecord> sheets_;
  bool date1904_ = false;
  std::optional<std::string> shared_strings_part_;
  std::optional<std::string> styles_part_;
};

// A workbook serial as its calendar date "YYYY-MM-DD" (time of day dropped). 1900 system: serials
// below 60 count from 1899-12-31, 60 reads 1900-02-28, from 61 on they count from 1899-12-30.
// Nothing when the date falls outside the years 0001 to 9999.
std::optional<std::string> serial_to_date_text(double serial, bool date1904);

// The shortest decimal text that reads back as `value`, never in exponent form, without a
// fractional part for a whole value ("5", "0.1", "-12.25").
std::string number_text(double value);

}  // namespace tavrel::import
