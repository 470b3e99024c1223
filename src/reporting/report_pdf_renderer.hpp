#pragma once

// Lays a report's document data out as an A4 PDF with Cairo and Pango: the header block, the
// filter and totals panels, the table with its header row on every page, and the footer with the
// page count. Only the two Noto faces (Latin and Arabic) are used, from a private font
// configuration that holds those two files and nothing else.

#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "reporting/report_document.hpp"

namespace tavrel::reporting {

// The font files the renderer uses, and the only ones.
inline constexpr const char* kReportLatinFontFile = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
inline constexpr const char* kReportArabicFontFile = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";

// The product name printed in the footer.
inline constexpr std::string_view kReportProductName = "Tavrel Orvanta";

// The PDF bytes, or PDF_GENERATION ("Document typesetting failed" on standard error when the
// layout cannot be made, a font file missing included).
Result<std::string, ServiceError> render_report_pdf(const ReportDocumentData& data);

// For benchmarks: the wall time of each step of one rendering, in seconds.
struct PdfRenderSteps {
  double measure = 0;  // the first pass: every text shaped and laid out, the pages counted
  double draw = 0;     // the second pass: the kept glyphs, rules and fills given to Cairo page by page
  double finish = 0;   // Cairo closing the PDF: fonts subset and embedded, cross-reference written
};

// As `render_report_pdf`, with the time of each step written to `steps`.
Result<std::string, ServiceError> render_report_pdf_timed(const ReportDocumentData& data, PdfRenderSteps& steps);

// For tests: renders with other font files (a missing one fails like in production).
Result<std::string, ServiceError> render_report_pdf_with_fonts(const ReportDocumentData& data,
                                                               const std::string& latin_font,
                                                               const std::string& arabic_font);

// For tests: while it lives, at most `starts` of the threads that help shape a large table start;
// the next start fails as when the system has no thread left. Scopes nest.
class ScopedHelperThreadStarts {
 public:
  explicit ScopedHelperThreadStarts(int starts);
  ScopedHelperThreadStarts(const ScopedHelperThreadStarts&) = delete;
  ScopedHelperThreadStarts& operator=(const ScopedHelperThreadStarts&) = delete;
  ~ScopedHelperThreadStarts();

  // The starts refused since this scope began.
  int refused() const;

 private:
  int previous_;
  int refused_before_;
};

}  // namespace tavrel::reporting
