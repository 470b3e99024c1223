/*
 * Turns one report run (a ReportPreview) into the ReportDocumentData that the PDF renderer prints,
 * in French or Arabic. build_report_document_data walks the definition's columns once per row and
 * sends each cell through pdf_cell_text, which picks a formatter by column kind and key. Durations
 * and amounts are parsed as whole integers of minutes or hundredths, status codes go through a
 * fixed label table, and dates, references and timestamps go through the shared date and text
 * helpers. Totals, filters, header labels, column weights and numeric flags are built alongside,
 * each per-column list kept parallel to the columns, and build_report_document hands the finished
 * data to render_report_pdf.
 */
#include "reporting/report_document.hpp"

#include <array>
#include <optional>
#include <utility>

#include "reporting/decimal_text.hpp"
#include "reporting/report_pdf_presentation.hpp"
#include "reporting/report_pdf_renderer.hpp"

namespace tavrel::reporting {

namespace {

// A pair of fixed texts; in() picks the Arabic one when the flag is set and the French one
// otherwise.
struct Bilingual {
  std::string_view fr;
  std::string_view ar;
  std::string_view in(bool arabic) const { return arabic ? ar : fr; }
};

// One entry of the status table: the exact code as stored, and its printed label.
struct StateLabel {
  std::string_view code;
  Bilingual label;
};

// The status labels of the report screen, matched exactly (case matters).
constexpr std::array<StateLabel, 32> kStateLabels{{
    {"active", {"Actif", "نشط"}},
    {"inactive", {"Inactif", "غير نشط"}},
    {"suspended", {"Suspendu", "موقوف"}},
    {"terminated", {"Terminé", "منته"}},
    {"archived", {"Archivé", "مؤرشف"}},
    {"expired", {"Expiré", "منتهي الصلاحية"}},
    {"PENDING", {"En attente", "قيد الانتظار"}},
    {"APPROVED", {"Approuvé", "موافق عليه"}},
    {"REJECTED", {"Rejeté", "مرفوض"}},
    {"CANCELLED", {"Annulé", "ملغى"}},
    {"DRAFT", {"Brouillon", "مسودة"}},
    {"PAID", {"Versé", "مؤدى"}},
    {"SETTLED", {"Déduit", "مقتطع"}},
    {"PRESENT", {"Présent", "حاضر"}},
    {"LATE", {"En retard", "متأخر"}},
    {"HALF_DAY", {"Demi-journée", "نصف يوم"}},
    {"ABSENT", {"Absent", "غائب"}},
    {"REST_DAY", {"Repos", "راحة"}},
    {"HOLIDAY", {"Jour férié", "عطلة رسمية"}},
    {"ON_LEAVE", {"En congé", "في عطلة"}},
    {"RECORDED", {"Enregistré", "مسجل"}},
    {"JUSTIFIED", {"Justifié", "مبرر"}},
    {"UNJUSTIFIED", {"Non justifié", "غير مبرر"}},
    {"CALCULATED", {"Calculé", "محسوب"}},
    {"VALIDATED", {"Validé", "معتمد"}},
    {"LOCKED", {"Verrouillé", "مقفل"}},
    {"GENERATED", {"Généré", "صادر"}},
    {"NOT_GENERATED", {"Non généré", "غير صادر"}},
    {"pending", {"En attente", "قيد الانتظار"}},
    {"ended", {"Terminé", "منته"}},
    {"DEDUCTED", {"Déduction enregistrée", "اقتطاع مسجل"}},
    {"NOT_DEDUCTED", {"Aucune déduction enregistrée", "لا يوجد اقتطاع مسجل"}},
}};

// A printed description that replaces the catalogue description of the report whose code matches.
struct PrintDescription {
  std::string_view code;
  Bilingual text;
};

// Looked up by report code in build_report_document_data; a code not listed here keeps the
// definition's own description.
constexpr std::array<PrintDescription, 14> kPrintDescriptions{{
    {"employees",
     {"Salariés et affectations actuelles. Dates filtrées : embauche.",
      "الأجراء وتعييناتهم الحالية. نطاق التاريخ: تاريخ الالتحاق."}},
    {"administrative",
     {"Situation administrative, affectations actuelles et identifiants CIN / CNSS.",
      "الوضعية الإدارية والتعيينات الحالية ومعرفات CIN / CNSS."}},
    {"contracts",
     {"Contrats enregistrés et affectations actuelles. Dates filtrées : début du contrat.",
      "العقود المسجلة والتعيينات الحالية. نطاق التاريخ: بداية العقد."}},
    {"contract_expirations",
     {"Contrats avec date de fin. Dates filtrées : échéance du contrat.",
      "العقود ذات تاريخ نهاية. نطاق التاريخ: تاريخ انتهاء العقد."}},
    {"department_workforce",
     {"Effectifs selon le département actuel des salariés sélectionnés.", "أعداد الأجراء المحددين حسب قسمهم الحالي."}},
    {"daily_attendance",
     {"Pointage quotidien : travail, retards, suppléments et horaires enregistrés.",
      "الحضور اليومي: العمل والتأخر والساعات الإضافية والأوقات المسجلة."}},
    {"monthly_attendance",
     {"Synthèse par salarié et mois : durées et jours enregistrés sur la sélection.",
      "ملخص حسب الأجير والشهر: المدد والأيام المسجلة ضمن التصفية."}},
    {"late_arrivals",
     {"Journées avec retard enregistré, sur la période sélectionnée.", "الأيام التي سجل فيها تأخر خلال الفترة المحددة."}},
    {"overtime",
     {"Journées avec heures supplémentaires calculées par le pointage.",
      "الأيام ذات ساعات إضافية محسوبة من بيانات الحضور."}},
    {"absences",
     {"Absences enregistrées : type, statut, justification, motif et durée.",
      "الغيابات المسجلة: النوع والحالة والتبرير والسبب والمدة."}},
    {"leave_requests",
     {"Demandes de congés chevauchant la période : dates, statut et durée demandée.",
      "طلبات العطل المتداخلة مع الفترة: التواريخ والحالة والمدة المطلوبة."}},
    {"on_leave",
     {"Congés approuvés chevauchant la période sélectionnée.", "العطل الموافق عليها والمتداخلة مع الفترة المحددة."}},
    {"leave_balances",
     {"Soldes officiels par salarié, type de congé et année : droits, reports, ajustements et consommation.",
      "الأرصدة الرسمية حسب الأجير ونوع العطلة والسنة: الحقوق والمرحل والتعديلات والاستهلاك."}},
    {"overtime_records",
     {"Heures supplémentaires déclarées : date, durée, motif et statut.",
      "الساعات الإضافية المصرح بها: التاريخ والمدة والسبب والحالة."}},
}};

// A fixed relative width for a column key, handed to the renderer through data.widths.
struct ColumnWeight {
  std::string_view key;
  double weight;
};

// Matched by column key before the kind is looked at, so a listed key keeps its weight whatever
// its kind; for example "date" gets 1.55 although a Date column that is not listed would get 1.1.
constexpr std::array<ColumnWeight, 17> kColumnWeights{{
    {"employee", 2.8},  {"department", 2.6},  {"position", 2.3}, {"reason", 2.3}, {"matricule", 2.1},
    {"check_in", 2.0},  {"check_out", 2.0},   {"approved", 2.0}, {"date", 1.55},  {"end", 1.55},
    {"hired", 1.55},    {"start", 1.55},      {"cin", 1.5},      {"cnss", 1.5},   {"reference", 1.5},
    {"kind", 1.3},      {"justification", 1.3},
}};
// Weight of an unlisted Integer or Minutes column.
constexpr double kNumericKindWeight = 1.6;
// Weight of every other unlisted column (Text, Date, Money).
constexpr double kOtherKindWeight = 1.1;

// Text-kind keys whose cells are still flagged numeric by pdf_numeric_flags; the list is exactly
// the reference keys plus the timestamp keys below.
constexpr std::array<std::string_view, 9> kNumericTextKeys{"cin",       "cnss",      "period",    "check_in", "approved",
                                                           "matricule", "reference", "check_out", "generated"};
// Columns printed through format_reference_text in pdf_cell_text.
constexpr std::array<std::string_view, 5> kReferenceKeys{"cin", "cnss", "period", "matricule", "reference"};
// Columns printed through format_report_timestamp in pdf_cell_text.
constexpr std::array<std::string_view, 4> kTimestampKeys{"check_in", "approved", "check_out", "generated"};

constexpr Bilingual kCountLabel{"Nombre de lignes", "عدد الأسطر"};
constexpr Bilingual kFooter{"Rapport issu des données enregistrées", "تقرير من البيانات المسجلة"};
constexpr Bilingual kDateHeader{"Date", "التاريخ"};
constexpr Bilingual kMonthHeader{"Mois", "الشهر"};
constexpr Bilingual kDurationUnit{"h", "س"};
// Appended after the two minute digits in Arabic only, so an Arabic duration carries both the hour
// unit and a minute unit.
constexpr std::string_view kArabicDurationSuffix = " د";
// The one report whose date cells print as a month and whose "date" header reads as month.
constexpr std::string_view kMonthlyReport = "monthly_attendance";

// Linear exact comparison; the lists are small and fixed.
template <std::size_t N>
bool is_listed(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (const auto k : keys) {
    if (k == key) return true;
  }
  return false;
}

// A decimal integer text as sign and magnitude (minus zero counts as zero).
struct WholeNumber {
  bool negative = false;
  unsigned __int128 magnitude = 0;
};

// Wraps read_decimal_integer: std::nullopt whenever that parser rejects the text, otherwise a sign
// and an unsigned magnitude, so the callers can divide without caring about the sign.
std::optional<WholeNumber> read_whole_number(std::string_view text) {
  const auto value = read_decimal_integer(text);
  if (!value) return std::nullopt;
  WholeNumber number;
  // "-0" parses to zero and so is not negative, which keeps the printed result free of a minus
  // sign.
  number.negative = *value < 0;
  // The magnitude of the smallest value is computed without overflow.
  number.magnitude = number.negative ? static_cast<unsigned __int128>(-(*value + 1)) + 1
                                     : static_cast<unsigned __int128>(*value);
  return number;
}

// Unsigned 128-bit values have no std::to_string, so digits are built from the lowest up, each
// prepended; 0 needs its own case because the loop would leave the text empty.
std::string decimal(unsigned __int128 value) {
  if (value == 0) return "0";
  std::string out;
  while (value > 0) {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  return out;
}

// Callers pass only a remainder below 60 or 100, so the int cast cannot lose digits; 5 gives "05"
// and 42 gives "42".
std::string two_digit_part(unsigned __int128 value) {
  const auto part = static_cast<int>(value);
  return std::string(1, static_cast<char>('0' + part / 10)) + static_cast<char>('0' + part % 10);
}

// A filter row as [label, value, kind]; the kind tells the renderer how to treat the value.
std::vector<std::string> filter_entry(Bilingual label, bool arabic, std::string value, std::string_view kind) {
  return {std::string(label.in(arabic)), std::move(value), std::string(kind)};
}

// The filters the run used, in a fixed print order, skipping each one that is unset; identifiers
// and status values are printed as reference text, dates in long form.
std::vector<std::vector<std::string>> filter_entries(const Filters& filters, bool arabic) {
  std::vector<std::vector<std::string>> out;
  auto reference = [&](const std::optional<std::string>& value, Bilingual label) {
    if (value) out.push_back(filter_entry(label, arabic, format_reference_text(*value), "ref"));
  };
  auto date = [&](const std::optional<std::string>& value, Bilingual label) {
    if (value) {
      out.push_back(
          filter_entry(label, arabic, break_long_tokens(format_report_date(*value, arabic, DateForm::Long)), "date"));
    }
  };
  reference(filters.contractType, {"Type de contrat", "نوع العقد"});
  date(filters.dateFrom, {"Du", "من"});
  date(filters.dateTo, {"Au", "إلى"});
  reference(filters.employeeId, {"Salarié (ID)", "الأجير (معرف)"});
  reference(filters.departmentId, {"Département (ID)", "القسم (معرف)"});
  reference(filters.positionId, {"Poste (ID)", "المنصب (معرف)"});
  reference(filters.employeeStatus, {"Statut salarié", "حالة الأجير"});
  reference(filters.status, {"Statut", "الحالة"});
  reference(filters.leaveTypeId, {"Type de congé (ID)", "نوع العطلة (معرف)"});
  reference(filters.periodId, {"Période (ID)", "الفترة (معرف)"});
  // The year has no kind, so its entry has two members instead of three.
  if (filters.year) {
    out.push_back({std::string(arabic ? "السنة" : "Année"), std::to_string(*filters.year)});
  }
  return out;
}

// Searches again from the same position after each erase, so back-to-back occurrences are all
// removed.
void erase_all(std::string& text, std::string_view part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

}  // namespace

// Splits the magnitude into hours and minutes and puts the sign in front of the whole: -5 has
// magnitude 5, giving 0 hours and 5 minutes, so "−0 h 05".
Result<std::string, ServiceError> format_report_duration(std::string_view text, bool arabic) {
  const auto number = read_whole_number(text);
  if (!number) return fail(ServiceError::Validation);
  std::string out = number->negative ? "\u2212" : "";
  out += decimal(number->magnitude / 60);
  out += " ";
  out += kDurationUnit.in(arabic);
  out += " ";
  out += two_digit_part(number->magnitude % 60);
  if (arabic) out += kArabicDurationSuffix;
  return out;
}

// Uses an ASCII hyphen for the sign, unlike the duration; -5 gives magnitude 5, so 0 units and
// "05" hundredths, "-0.05".
Result<std::string, ServiceError> format_report_money(std::string_view text) {
  const auto number = read_whole_number(text);
  if (!number) return fail(ServiceError::Validation);
  std::string out = number->negative ? "-" : "";
  out += decimal(number->magnitude / 100);
  out += ".";
  out += two_digit_part(number->magnitude % 100);
  return out;
}

// Exact, case-sensitive match, which is why "pending" and "PENDING" are separate entries; an
// unknown code is printed as it is.
std::string report_state_label(std::string_view code, bool arabic) {
  for (const auto& state : kStateLabels) {
    if (state.code == code) return std::string(state.label.in(arabic));
  }
  return std::string(code);
}

// The order of checks decides which formatter wins: kind Minutes or Money first, then the "state"
// key, then Date kind, then the reference and timestamp keys, then Integer kind, and plain text
// last.
Result<std::string, ServiceError> pdf_cell_text(std::string_view value, const ReportColumn& column, bool arabic,
                                                std::string_view report_code) {
  if (column.kind == ColumnKind::Minutes) {
    // An empty duration prints as empty instead of failing validation; no other kind gets this
    // exception.
    if (value.empty()) return std::string();
    return format_report_duration(value, arabic);
  }
  if (column.kind == ColumnKind::Money) {
    auto money = format_report_money(value);
    if (!money) return fail(money.error());
    return format_reference_text(*money);
  }
  // Matched by key for any kind other than Minutes and Money.
  if (column.key == "state") return report_state_label(value, arabic);
  if (column.kind == ColumnKind::Date) {
    // Monthly attendance rows hold one month each, so its dates print in month form; every other
    // report uses the numeric form.
    return format_report_date(value, arabic, report_code == kMonthlyReport ? DateForm::Month : DateForm::Numeric);
  }
  if (is_listed(kReferenceKeys, column.key)) return format_reference_text(value);
  if (is_listed(kTimestampKeys, column.key)) return format_report_timestamp(value, arabic, true);
  if (column.kind == ColumnKind::Integer) return format_reference_text(value);
  return break_long_tokens(value);
}

// The duration cells already carry their units, so the "(min)" suffix in either language is
// dropped from a minutes column's label.
std::string pdf_column_label(const ReportColumn& column, bool arabic) {
  std::string label = arabic ? column.label.ar : column.label.fr;
  if (column.kind == ColumnKind::Minutes) {
    erase_all(label, " (min)");
    erase_all(label, " (دقيقة)");
  }
  return label;
}

std::vector<std::string> pdf_column_labels(const std::vector<ReportColumn>& columns, bool arabic,
                                           std::string_view report_code) {
  std::vector<std::string> out;
  out.reserve(columns.size());
  for (const auto& column : columns) {
    // Any column keyed "date" gets the fixed header of the report type, whatever its catalogue
    // label says.
    if (column.key == "date") {
      out.emplace_back((report_code == kMonthlyReport ? kMonthHeader : kDateHeader).in(arabic));
    } else {
      out.push_back(pdf_column_label(column, arabic));
    }
  }
  return out;
}

// One flag per column: true for every kind other than Text, and for Text columns whose key is in
// kNumericTextKeys.
std::vector<bool> pdf_numeric_flags(const std::vector<ReportColumn>& columns) {
  std::vector<bool> out;
  out.reserve(columns.size());
  for (const auto& column : columns) {
    out.push_back(column.kind != ColumnKind::Text || is_listed(kNumericTextKeys, column.key));
  }
  return out;
}

// Listed keys win over kind, so the result depends on the key first; an unlisted Money column
// falls to the 1.1 weight.
double report_column_weight(const ReportColumn& column) {
  for (const auto& entry : kColumnWeights) {
    if (entry.key == column.key) return entry.weight;
  }
  return column.kind == ColumnKind::Integer || column.kind == ColumnKind::Minutes ? kNumericKindWeight
                                                                                  : kOtherKindWeight;
}

// Fails as a whole on the first cell or total that cannot be formatted; nothing partial is
// returned.
Result<ReportDocumentData, ServiceError> build_report_document_data(const ReportPreview& result,
                                                                    std::string_view language,
                                                                    std::string_view company) {
  const ReportDefinition& definition = result.definition;
  const auto& columns = definition.columns;
  ReportDocumentData data;
  // Only the exact code "ar" selects Arabic; any other language text prints in French.
  data.ar = language == "ar";
  const bool arabic = data.ar;

  data.rows.reserve(result.rows.size());
  for (const auto& row : result.rows) {
    std::vector<std::string> texts;
    // A row with more cells than columns is cut to the column count, and one with fewer yields
    // fewer texts; no empty cells are padded in.
    const std::size_t n = std::min(row.cells.size(), columns.size());
    texts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto text = pdf_cell_text(row.cells[i], columns[i], arabic, definition.code);
      if (!text) return fail(text.error());
      texts.push_back(std::move(*text));
    }
    data.rows.push_back(std::move(texts));
  }

  for (const auto& total : result.totals) {
    const ReportColumn* column = definition.find_column(total.key);
    // Every total must name a column of this report; an unknown key is a validation failure.
    if (column == nullptr) return fail(ServiceError::Validation);
    std::string value = total.value;
    // Minutes and money totals are formatted like their cells; any other total value is printed as
    // received.
    if (column->kind == ColumnKind::Minutes) {
      auto duration = format_report_duration(total.value, arabic);
      if (!duration) return fail(duration.error());
      value = std::move(*duration);
    } else if (column->kind == ColumnKind::Money) {
      auto money = format_report_money(total.value);
      if (!money) return fail(money.error());
      value = std::move(*money);
    }
    data.totals.push_back({pdf_column_label(*column, arabic), std::move(value)});
    // Kept one-to-one with data.totals so the renderer knows which total is a duration.
    data.total_minutes.push_back(column->kind == ColumnKind::Minutes);
  }

  data.filters = filter_entries(result.filters, arabic);
  data.code = definition.code;
  data.title = arabic ? definition.title.ar : definition.title.fr;
  data.company = std::string(company);
  // The company text is kept both raw and with long tokens broken for display.
  data.company_display = break_long_tokens(company);
  data.description = arabic ? definition.description.ar : definition.description.fr;
  // The loop does not stop at a match; with the unique codes of the table, at most one entry
  // replaces the description.
  for (const auto& entry : kPrintDescriptions) {
    if (entry.code == definition.code) data.description = break_long_tokens(entry.text.in(arabic));
  }
  data.generated = break_long_tokens(format_report_timestamp(result.generated_at, arabic, false));
  // Counts from result.total, not from the number of rows passed in.
  data.count = std::string(kCountLabel.in(arabic)) + ": " + std::to_string(result.total);
  // widths and minutes gain one entry per column, in column order, like columns and numeric below.
  for (const auto& column : columns) {
    data.widths.push_back(report_column_weight(column));
    data.minutes.push_back(column.kind == ColumnKind::Minutes);
  }
  data.columns = pdf_column_labels(columns, arabic, definition.code);
  data.numeric = pdf_numeric_flags(columns);
  data.footer = std::string(kFooter.in(arabic));
  return data;
}

Json to_json(const ReportDocumentData& data) {
  // Members in the byte order of their keys.
  Json out = Json::object();
  out["ar"] = data.ar;
  out["code"] = data.code;
  out["columns"] = data.columns;
  out["company"] = data.company;
  out["company_display"] = data.company_display;
  out["count"] = data.count;
  out["description"] = data.description;
  out["filters"] = data.filters;
  out["footer"] = data.footer;
  out["generated"] = data.generated;
  out["minutes"] = data.minutes;
  out["numeric"] = data.numeric;
  out["rows"] = data.rows;
  out["title"] = data.title;
  out["total_minutes"] = data.total_minutes;
  out["totals"] = data.totals;
  out["widths"] = data.widths;
  return out;
}

// Any error from the data step or from render_report_pdf is returned as it is; only on success is
// the PDF text returned.
Result<std::string, ServiceError> build_report_document(const ReportPreview& result, std::string_view language,
                                                        std::string_view company) {
  auto data = build_report_document_data(result, language, company);
  if (!data) return fail(data.error());
  return render_report_pdf(*data);
}

}  // namespace tavrel::reporting
