// Fuzz target: arbitrary bytes as one cell of every kind and both languages through the texts of a
// printed report, and as the export id that the stored-export check reads.
//
// Input: the first byte picks the language (bit 0); the rest is the cell text. Checked on every
// input:
//  - nothing crashes, and the whole data object of a one-row run is built or refused with
//    VALIDATION only;
//  - a valid UTF-8 input gives valid UTF-8 texts everywhere;
//  - break_long_tokens and format_reference_text give the input back once U+200B, U+2066 and
//    U+2069 are removed;
//  - an export id passes the syntax check only in one of the four UUID forms.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/unicode_text.hpp"
#include "reporting/report_definitions.hpp"
#include "reporting/report_document.hpp"
#include "reporting/report_pdf_presentation.hpp"
#include "reporting/report_export_id.hpp"

namespace {

using namespace tavrel::reporting;

constexpr std::size_t kMaxInput = 4096;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

bool hex_only(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const bool arabic = (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool valid = tavrel::core::is_valid_utf8(text);
  const std::string plain = strip_presentation_marks(text);

  const std::string broken = break_long_tokens(text);
  const std::string reference = format_reference_text(text);
  check(strip_presentation_marks(broken) == plain, "break_long_tokens gives the input back");
  check(strip_presentation_marks(reference) == plain, "format_reference_text gives the input back");
  std::vector<std::string> outputs{broken, reference};
  for (const auto form : {DateForm::Numeric, DateForm::Long, DateForm::Month}) {
    outputs.push_back(format_report_date(text, arabic, form));
  }
  outputs.push_back(format_report_timestamp(text, arabic, true));
  outputs.push_back(format_report_timestamp(text, arabic, false));

  // One cell of every kind, with the keys that have rules of their own.
  const std::vector<ReportColumn> columns{
      {"employee", {"Salarié", "الأجير"}, ColumnKind::Text, false},
      {"state", {"Statut", "الحالة"}, ColumnKind::Text, false},
      {"cin", {"CIN", "البطاقة"}, ColumnKind::Text, false},
      {"check_in", {"Entrée", "الدخول"}, ColumnKind::Text, false},
      {"date", {"Date", "التاريخ"}, ColumnKind::Date, false},
      {"count", {"Effectif", "العدد"}, ColumnKind::Integer, true},
      {"worked", {"Travail (min)", "العمل (دقيقة)"}, ColumnKind::Minutes, true},
      {"amount", {"Montant", "المبلغ"}, ColumnKind::Money, true},
  };
  for (const auto& column : columns) {
    for (const char* code : {"daily_attendance", "monthly_attendance"}) {
      auto cell = pdf_cell_text(text, column, arabic, code);
      if (cell) {
        outputs.push_back(*cell);
      } else {
        check(cell.error() == tavrel::ServiceError::Validation, "a cell fails with VALIDATION only");
        check(column.kind == ColumnKind::Minutes || column.kind == ColumnKind::Money, "only numbers can fail");
      }
    }
  }

  ReportPreview run;
  run.definition.code = "fuzz";
  run.definition.columns = columns;
  run.generated_at = text;
  run.filters.dateFrom = text;
  run.filters.employeeId = text;
  run.rows = {{"r", std::nullopt, std::vector<std::string>(columns.size(), text)}};
  run.totals = {{"count", text}, {"worked", text}};
  auto document = build_report_document_data(run, arabic ? "ar" : "fr", text);
  if (document) {
    outputs.push_back(document->company_display);
    outputs.push_back(document->generated);
    for (const auto& entry : document->filters) outputs.insert(outputs.end(), entry.begin(), entry.end());
    for (const auto& row : document->rows) outputs.insert(outputs.end(), row.begin(), row.end());
  } else {
    check(document.error() == tavrel::ServiceError::Validation, "the data object fails with VALIDATION only");
  }

  if (valid) {
    for (const auto& output : outputs) check(tavrel::core::is_valid_utf8(output), "valid UTF-8 out");
  }

  // The export id reader: only the four UUID forms pass.
  if (is_uuid_text(text)) {
    const std::size_t n = text.size();
    check(n == 32 || n == 36 || n == 38 || n == 45, "a UUID form's length");
    const std::string_view core = n == 38 ? std::string_view(text).substr(1, 36)
                                  : n == 45 ? std::string_view(text).substr(9)
                                            : std::string_view(text);
    check(hex_only(core), "a UUID form holds hexadecimal digits and hyphens");
  }
  return 0;
}
