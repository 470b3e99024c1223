#pragma once

// The data of a printed report: every text the PDF shows, prepared in the request's language, the
// column weights and flags, and the rows as texts. `ReportDocumentData` is the one input of the PDF
// renderer, and what the tests compare.

#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "reporting/report_definitions.hpp"
#include "reporting/report_records.hpp"

namespace tavrel::reporting {

struct ReportDocumentData {
  bool ar = false;
  std::string code;
  std::string title;
  std::string company;
  std::string company_display;
  std::string description;
  std::string generated;
  std::vector<std::vector<std::string>> filters;  // [label, value, kind], the year as [label, value]
  std::string count;
  std::vector<double> widths;
  std::vector<std::string> columns;
  std::vector<bool> numeric;
  std::vector<bool> minutes;
  std::vector<bool> total_minutes;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::vector<std::string>> totals;  // [label, value]
  std::string footer;
};

// The seventeen members, keys in byte order.
Json to_json(const ReportDocumentData& data);

// The whole data object of one export run. Failures: VALIDATION (a minutes or money cell or total
// that is not an integer, a total naming no column).
Result<ReportDocumentData, ServiceError> build_report_document_data(const ReportPreview& result,
                                                                    std::string_view language,
                                                                    std::string_view company);

// The data object, then the PDF: VALIDATION or PDF_GENERATION.
Result<std::string, ServiceError> build_report_document(const ReportPreview& result, std::string_view language,
                                                        std::string_view company);

// Stored whole minutes as hours and minutes: 125 → "2 h 05", -5 → "−0 h 05" (U+2212), Arabic
// "2 س 05 د". VALIDATION unless the text is an optionally signed decimal integer (128 bits).
Result<std::string, ServiceError> format_report_duration(std::string_view text, bool arabic);
// Hundredths as a decimal amount: 123456 → "1234.56", -5 → "-0.05". VALIDATION as above.
Result<std::string, ServiceError> format_report_money(std::string_view text);

// The print text of one cell; `arabic` and the report code select labels and date forms.
Result<std::string, ServiceError> pdf_cell_text(std::string_view value, const ReportColumn& column, bool arabic,
                                                std::string_view report_code);
// The label of a column in the language, without the minutes suffixes for a minutes column.
std::string pdf_column_label(const ReportColumn& column, bool arabic);
// The header texts: "Date"/"Mois" for the column "date", the label otherwise.
std::vector<std::string> pdf_column_labels(const std::vector<ReportColumn>& columns, bool arabic,
                                           std::string_view report_code);
std::vector<bool> pdf_numeric_flags(const std::vector<ReportColumn>& columns);
double report_column_weight(const ReportColumn& column);
// The status label of a code in the language, or the code itself when it has none.
std::string report_state_label(std::string_view code, bool arabic);

}  // namespace tavrel::reporting
