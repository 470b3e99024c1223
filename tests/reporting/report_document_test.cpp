// The texts of a printed report: dates, timestamps, break opportunities and isolates, durations,
// money, cell rules, labels and weights, and the data object of a whole run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "reporting/report_definitions.hpp"
#include "reporting/report_document.hpp"
#include "reporting/report_pdf_presentation.hpp"

namespace tavrel::reporting {
namespace {

// Marks written visibly: "|" for U+200B, "<" for U+2066, ">" for U+2069.
std::string visible(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "\u200B") == 0) {
      out += '|';
      i += 3;
    } else if (text.compare(i, 3, "\u2066") == 0) {
      out += '<';
      i += 3;
    } else if (text.compare(i, 3, "\u2069") == 0) {
      out += '>';
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The cases show that a well-formed YYYY-MM-DD date is formatted, and that any text which fails to
// parse as a real date comes back unchanged rather than as an error.
TEST(ReportPdfPresentation, DatesAndTimestamps) {
  struct Case {
    std::string text;
    bool arabic;
    DateForm form;
    std::string expected;
  };
  // Numeric pads day and month ("05/01/2025"). Long drops the day's leading zero ("5 janvier
  // 2025"). Month keeps only month and year. "2025-13-40" has month 13 and day 40, so it is
  // returned as given, as are the slash form, the year-month form and the empty string.
  const std::vector<Case> dates{
      {"2025-01-05", false, DateForm::Numeric, "05/01/2025"},
      {"2025-01-05", false, DateForm::Long, "5 janvier 2025"},
      {"2025-01-05", true, DateForm::Long, "5 يناير 2025"},
      {"2025-08-01", false, DateForm::Month, "août 2025"},
      {"2025-12-01", true, DateForm::Month, "دجنبر 2025"},
      {"2025-13-40", false, DateForm::Long, "2025-13-40"},
      {"05/01/2025", false, DateForm::Long, "05/01/2025"},
      {"2025-01", false, DateForm::Long, "2025-01"},
      {"", false, DateForm::Long, ""},
  };
  // The streamed input names the failing case in the test output.
  for (const auto& c : dates) EXPECT_EQ(format_report_date(c.text, c.arabic, c.form), c.expected) << c.text;

  struct Stamp {
    std::string text;
    bool arabic;
    bool multi_line;
    std::string expected;
  };
  // Z and +00:00 both print as "(UTC)", and other offsets as "(UTC±hh:mm)". Fractions are kept as
  // written (".120"), padded to nine digits when longer than six (".1234567" becomes
  // ".123456700"), and dropped when all zero. A lower-case t is accepted. A T without a zone, or
  // hour 25, returns the input unchanged, while a space separator without a zone still formats,
  // only without a zone part.
  const std::vector<Stamp> stamps{
      {"2025-01-05T14:03:27Z", false, false, "5 janvier 2025 à 14:03:27 (UTC)"},
      {"2025-01-05T14:03:27+01:00", false, false, "5 janvier 2025 à 14:03:27 (UTC+01:00)"},
      {"2025-01-05T14:03:27+01:00", true, false, "5 يناير 2025 ، 14:03:27 (UTC+01:00)"},
      {"2025-01-05t14:03:27-04:30", false, true, "05/01/2025\n14:03:27\nUTC-04:30"},
      {"2025-01-05T14:03:27.120+00:00", false, false, "5 janvier 2025 à 14:03:27.120 (UTC)"},
      {"2025-01-05T14:03:27.1234567Z", false, false, "5 janvier 2025 à 14:03:27.123456700 (UTC)"},
      {"2025-01-05T14:03:27.000Z", false, false, "5 janvier 2025 à 14:03:27 (UTC)"},
      {"2025-01-05 08:30:00", false, true, "05/01/2025\n08:30:00"},
      {"2025-01-05 08:30:00", false, false, "5 janvier 2025 à 08:30:00"},
      {"2025-01-05T08:30:00", false, false, "2025-01-05T08:30:00"},
      {"2025-01-05 25:00:00", false, false, "2025-01-05 25:00:00"},
      {"", false, false, ""},
  };
  // Multi-line output puts the numeric date, the time and the bare zone on separate lines, with no
  // "à" and no parentheses.
  for (const auto& c : stamps) EXPECT_EQ(format_report_timestamp(c.text, c.arabic, c.multi_line), c.expected) << c.text;
}

// Every input goes through both breaking functions, so the two chunking rules can be compared case
// by case.
TEST(ReportPdfPresentation, BreaksAndIsolates) {
  const std::string forty(40, 'a');
  struct Case {
    const char* name;
    std::string text;
    std::string broken;     // break_long_tokens, marks made visible
    std::string reference;  // format_reference_text
  };
  // Left-to-right runs are wrapped in isolate marks, with surrounding spaces and lone punctuation
  // left outside. The 40-letter run splits 12+12+12+4 under break_long_tokens but 8+8+8+8+8 under
  // format_reference_text, with a trailing break after the last full chunk. format_reference_text
  // also breaks after "-", ":" and "/" where break_long_tokens leaves the token whole, and both
  // break the address after "." and "@". In Arabic text only the Latin run is isolated.
  const std::vector<Case> cases{
      {"empty", "", "", ""},
      {"French sentence", "Bonjour à tous", "<Bonjour à tous>", "<Bonjour à tous>"},
      {"white space only", "  ", "  ", "  "},
      {"punctuation only", "—", "—", "—"},
      {"edges outside the marks", " ab ", " <ab> ", " <ab> "},
      {"forty letters", forty,
       "<" + forty.substr(0, 12) + "|" + forty.substr(12, 12) + "|" + forty.substr(24, 12) + "|" + forty.substr(36) + ">",
       "<aaaaaaaa|aaaaaaaa|aaaaaaaa|aaaaaaaa|aaaaaaaa|>"},
      {"25 letters and digits", "abcdefgh1jklmnopqrstuvwxy", "<abcdefgh|1jklmnop|qrstuvwx|y>",
       "<abcdefgh|1jklmnop|qrstuvwx|y>"},
      {"15-character code", "REF-2025-000123", "<REF-2025-000123>", "<REF-|2025-|000123>"},
      {"address", "ab.cd@ef.org", "<ab.|cd@|ef.|org>", "<ab.|cd@|ef.|org>"},
      {"reference", "AB12CD34EF", "<AB12CD34EF>", "<AB12CD34|EF>"},
      {"time", "08:30", "<08:30>", "<08:|30>"},
      {"Arabic sentence ending in Latin", "ومعرفات CIN / CNSS.", "ومعرفات <CIN / CNSS.>", "ومعرفات <CIN /| CNSS.|>"},
      {"Latin between Arabic", "من CDI إلى", "من <CDI> إلى", "من <CDI> إلى"},
  };
  // Stripping the presentation marks must give back the input byte for byte, so inserting marks is
  // the only change either function may make.
  for (const auto& c : cases) {
    EXPECT_EQ(visible(break_long_tokens(c.text)), c.broken) << c.name;
    EXPECT_EQ(visible(format_reference_text(c.text)), c.reference) << c.name;
    EXPECT_EQ(strip_presentation_marks(break_long_tokens(c.text)), c.text) << c.name;
    EXPECT_EQ(strip_presentation_marks(format_reference_text(c.text)), c.text) << c.name;
  }
}

// A value is text holding a whole number, which is read as minutes for a duration and as
// hundredths for money. Trace for 125: 125 / 60 = 2 remainder 5, giving "2 h 05", and 125 / 100
// gives "1.25".
TEST(ReportDocumentTexts, DurationsAndMoney) {
  struct Case {
    const char* text;
    const char* french;
    const char* arabic;
    const char* money;
  };
  // A negative duration starts with U+2212, while money uses an ASCII hyphen. "-0" loses its sign
  // and a leading "+" is accepted. 6000 minutes are 100 h 00, and 123456 are 2057 h 36. The last
  // case is the most negative value in the table, and its magnitude with no sign is rejected in
  // the list below.
  const std::vector<Case> cases{
      {"125", "2 h 05", "2 س 05 د", "1.25"},
      {"-5", "\u22120 h 05", "\u22120 س 05 د", "-0.05"},
      {"0", "0 h 00", "0 س 00 د", "0.00"},
      {"-0", "0 h 00", "0 س 00 د", "0.00"},
      {"+90", "1 h 30", "1 س 30 د", "0.90"},
      {"6000", "100 h 00", "100 س 00 د", "60.00"},
      {"123456", "2057 h 36", "2057 س 36 د", "1234.56"},
      {"-170141183460469231731687303715884105728", "\u22122835686391007820528861455061931401762 h 08", nullptr,
       "-1701411834604692317316873037158841057.28"},
  };
  // The Arabic form is skipped where the case holds nullptr.
  for (const auto& c : cases) {
    EXPECT_EQ(format_report_duration(c.text, false).value(), c.french) << c.text;
    if (c.arabic != nullptr) {
      EXPECT_EQ(format_report_duration(c.text, true).value(), c.arabic) << c.text;
    }
    EXPECT_EQ(format_report_money(c.text).value(), c.money) << c.text;
  }
  // Only an optional sign followed by ASCII digits is accepted. A lone sign, a unit, a decimal
  // point, spaces on either side, a value out of range and an Arabic-Indic digit all give
  // Validation from both functions.
  for (const char* bad : {"", "-", "+", "1 h", "12.5", " 1", "1 ", "170141183460469231731687303715884105728", "٣"}) {
    EXPECT_EQ(format_report_duration(bad, false).error(), ServiceError::Validation) << bad;
    EXPECT_EQ(format_report_money(bad).error(), ServiceError::Validation) << bad;
  }
}

// Builds a column with a French and an Arabic label. The defaults are one-letter placeholders,
// which the label checks below expect unchanged.
ReportColumn col(const char* key, ColumnKind kind, const char* fr = "L", const char* ar = "ل") {
  return ReportColumn{key, {fr, ar}, kind, false};
}

TEST(ReportDocumentTexts, CellRulesLabelsAndWeights) {
  struct Case {
    const char* name;
    ReportColumn column;
    const char* value;
    bool arabic;
    const char* report;
    std::string expected;
  };
  // The cell text depends on key, kind and report code. The "date" key becomes a month only under
  // monthly_attendance. "state" codes are translated case-insensitively, and unknown codes pass
  // through. "cin" is broken like a reference, ending in a trailing break. "check_in" becomes a
  // multi-line timestamp. Money is formatted and then broken after the dot. "-12" is broken after
  // the hyphen. Minutes carry no isolate marks, and an empty minutes cell stays empty.
  const std::vector<Case> cases{
      {"minutes", col("worked", ColumnKind::Minutes), "-90", false, "daily_attendance", "\u22121 h 30"},
      {"empty minutes", col("worked", ColumnKind::Minutes), "", false, "daily_attendance", ""},
      {"money", col("amount", ColumnKind::Money), "123456", false, "x", "<1234.|56>"},
      {"state", col("state", ColumnKind::Text), "PENDING", false, "x", "En attente"},
      {"state lower", col("state", ColumnKind::Text), "pending", true, "x", "قيد الانتظار"},
      {"unknown state", col("state", ColumnKind::Text), "NEW", false, "x", "NEW"},
      {"date", col("start", ColumnKind::Date), "2025-01-05", false, "contracts", "05/01/2025"},
      {"month", col("date", ColumnKind::Date), "2025-01-01", false, "monthly_attendance", "janvier 2025"},
      {"reference", col("cin", ColumnKind::Text), "AB123456", false, "x", "<AB123456|>"},
      {"timestamp", col("check_in", ColumnKind::Text), "2025-01-05 08:30:00", false, "x", "05/01/2025\n08:30:00"},
      {"integer", col("count", ColumnKind::Integer), "-12", false, "x", "<-|12>"},
      {"text", col("employee", ColumnKind::Text), "Alaoui Sara", false, "x", "<Alaoui Sara>"},
  };
  for (const auto& c : cases) {
    auto text = pdf_cell_text(c.value, c.column, c.arabic, c.report);
    ASSERT_TRUE(text) << c.name;
    EXPECT_EQ(visible(*text), c.expected) << c.name;
  }
  // A malformed minutes value fails the whole cell instead of falling back to the raw text, and an
  // empty money value is an error even though empty minutes are accepted.
  EXPECT_EQ(pdf_cell_text("1 h", col("worked", ColumnKind::Minutes), false, "x").error(), ServiceError::Validation);
  EXPECT_EQ(pdf_cell_text("", col("amount", ColumnKind::Money), false, "x").error(), ServiceError::Validation);

  const std::vector<ReportColumn> columns{col("date", ColumnKind::Date, "Date / début", "التاريخ / بداية"),
                                          col("worked", ColumnKind::Minutes, "Travail (min)", "العمل (دقيقة)"),
                                          col("matricule", ColumnKind::Text), col("count", ColumnKind::Integer),
                                          col("note", ColumnKind::Text), col("day", ColumnKind::Date)};
  // Short labels cut at " / " and drop a parenthesised unit, so "Travail (min)" becomes "Travail".
  // Under monthly_attendance the date column takes a month heading. pdf_column_label keeps the
  // full text.
  EXPECT_EQ(pdf_column_labels(columns, false, "daily_attendance"),
            (std::vector<std::string>{"Date", "Travail", "L", "L", "L", "L"}));
  EXPECT_EQ(pdf_column_labels(columns, true, "monthly_attendance"),
            (std::vector<std::string>{"الشهر", "العمل", "ل", "ل", "ل", "ل"}));
  EXPECT_EQ(pdf_column_label(columns[0], false), "Date / début");
  // "note" is the only column flagged false. The "matricule" Text column is flagged true along
  // with the Date, Minutes and Integer columns.
  EXPECT_EQ(pdf_numeric_flags(columns), (std::vector<bool>{true, true, true, true, false, true}));
  std::vector<double> weights;
  for (const auto& column : columns) weights.push_back(report_column_weight(column));
  // Weights follow the key as well as the kind. The "date" and "day" columns are both Date but
  // weigh 1.55 and 1.1.
  EXPECT_EQ(weights, (std::vector<double>{1.55, 1.6, 2.1, 1.6, 1.1, 1.1}));
  EXPECT_EQ(report_column_weight(col("employee", ColumnKind::Text)), 2.8);
  EXPECT_EQ(report_column_weight(col("justification", ColumnKind::Integer)), 1.3);
}

// Scans the whole catalogue and keeps the last definition whose code is "leave_balances", then
// fills the header fields, two filters and one "adjustment" total of -90 minutes.
ReportPreview balances_run() {
  ReportPreview run;
  for (const auto& definition : build_report_catalog()) {
    if (definition.code == "leave_balances") run.definition = definition;
  }
  run.generated_at = "2025-01-05T14:03:27+01:00";
  run.total = 2;
  run.filters.year = 2025;
  run.filters.dateFrom = "2025-01-05";
  run.totals = {{"adjustment", "-90"}};
  return run;
}

TEST(ReportDocumentData, WholeObjectOfARun) {
  ReportPreview run = balances_run();
  const std::size_t n = run.definition.columns.size();
  // Text columns get "x" and every other kind gets "60", so each cell parses under its column
  // kind.
  run.rows = {{"r1", std::nullopt, std::vector<std::string>(n, "")}};
  for (std::size_t i = 0; i < n; ++i) {
    run.rows[0].cells[i] = run.definition.columns[i].kind == ColumnKind::Text ? "x" : "60";
  }
  // One cell beyond the column count. The rows check below expects it to be dropped.
  run.rows[0].cells.push_back("extra");
  auto data = build_report_document_data(run, "fr", "Société Atlas");
  ASSERT_TRUE(data);
  const Json json = to_json(*data);
  std::vector<std::string> keys;
  // The expected key list is in sorted order.
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ar", "code", "columns", "company", "company_display", "count",
                                            "description", "filters", "footer", "generated", "minutes", "numeric",
                                            "rows", "title", "total_minutes", "totals", "widths"}));
  EXPECT_EQ(json.at("ar"), false);
  // The count line uses run.total (2), not the single row actually present.
  EXPECT_EQ(json.at("count"), "Nombre de lignes: 2");
  EXPECT_EQ(json.at("company"), "Société Atlas");
  EXPECT_EQ(visible(json.at("company_display")), "<Société Atlas>");
  EXPECT_EQ(visible(json.at("generated")), "<5 janvier 2025 à 14:03:27 (UTC+01:00)>");
  // Each filter becomes a label and a value. The date filter carries a third element "date" and
  // comes before the year, which is printed plainly.
  EXPECT_EQ(visible(json.at("filters").dump()), R"([["Du","<5 janvier 2025>","date"],["Année","2025"]])");
  // The "adjustment" key is translated, -90 becomes −1 h 30, and total_minutes holds one flag per
  // total marking it as minutes.
  EXPECT_EQ(json.at("totals").dump(), "[[\"Ajustement\",\"\u22121 h 30\"]]");
  EXPECT_EQ(json.at("total_minutes"), Json::parse("[true]"));
  EXPECT_EQ(json.at("rows").at(0).size(), n);
  EXPECT_EQ(json.at("footer"), "Rapport issu des données enregistrées");
  EXPECT_EQ(json.at("widths").size(), n);

  // An empty company name is still accepted.
  auto arabic = build_report_document_data(run, "ar", "");
  ASSERT_TRUE(arabic);
  EXPECT_TRUE(arabic->ar);
  EXPECT_EQ(arabic->count, "عدد الأسطر: 2");
  EXPECT_EQ(arabic->totals, (std::vector<std::vector<std::string>>{{"التعديل", "\u22121 س 30 د"}}));
  EXPECT_EQ(arabic->footer, "تقرير من البيانات المسجلة");
  // In Arabic only the digit runs of the long date are isolated, and the month name stays outside
  // the marks.
  EXPECT_EQ(visible(arabic->filters.at(0).at(1)), "<5> يناير <2025>");

  // Rows were never filled in balances_run, so clearing totals and filters leaves every list
  // empty.
  ReportPreview empty = balances_run();
  empty.totals.clear();
  empty.filters = {};
  empty.total = 0;
  auto none = build_report_document_data(empty, "fr", "A");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->rows.empty() && none->totals.empty() && none->total_minutes.empty() && none->filters.empty());
  EXPECT_EQ(none->count, "Nombre de lignes: 0");

  // A total whose key is not known and a total with an empty value both make the whole build fail.
  ReportPreview bad = balances_run();
  bad.totals = {{"nope", "1"}};
  EXPECT_EQ(build_report_document_data(bad, "fr", "A").error(), ServiceError::Validation);
  bad.totals = {{"adjustment", ""}};
  EXPECT_EQ(build_report_document_data(bad, "fr", "A").error(), ServiceError::Validation);
}

}  // namespace
}  // namespace tavrel::reporting
