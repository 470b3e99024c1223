/*
 * Builds the fixed report catalogue from a table of Entry rows, one per report.
 * build_report_catalog expands each row into a ReportDefinition: the shared filters followed by
 * the report's own, the optional common employee columns followed by its own columns, its status
 * list, a default sort, and the SQL from report_query. The column helpers set each column's kind
 * and total flag, so only the minutes and counted columns are totalled. ReportDefinition's lookups
 * and the to_json overloads work on the built definitions, and column_kind_name and
 * is_numeric_kind name and classify the kinds.
 */
#include "reporting/report_definitions.hpp"

#include <algorithm>
#include <initializer_list>

#include "reporting/report_queries.hpp"

namespace tavrel::reporting {

namespace {

// The note shared by every report of the catalogue.
const LocalizedText kDescription{
    "Données enregistrées · département et poste actuels · durées en minutes. Les filtres de dates portent sur "
    "les dates du rapport.",
    "البيانات المسجلة · القسم والمنصب الحاليان · المدد بالدقائق. نطاق التاريخ يتعلق بتواريخ التقرير."};

// Every report accepts these four first, in this order; contracts, for example, ends up with eight
// filters: these plus dateFrom, dateTo, status and contractType.
const std::vector<std::string> kCommonFilters{"employeeId", "departmentId", "positionId", "employeeStatus"};

// Contracts are stored as active, expired, terminated or archived; the filter offers exactly these.
const std::vector<std::string> kContractStatuses{"active", "expired", "terminated", "archived"};
// daily_attendance, monthly_attendance, late_arrivals and overtime all share this list.
const std::vector<std::string> kAttendanceStatuses{"PRESENT", "LATE",    "HALF_DAY", "ABSENT",
                                                   "REST_DAY", "HOLIDAY", "ON_LEAVE"};
const std::vector<std::string> kAbsenceStatuses{"RECORDED", "JUSTIFIED", "UNJUSTIFIED", "CANCELLED"};
const std::vector<std::string> kLeaveStatuses{"DRAFT", "PENDING", "APPROVED", "REJECTED", "CANCELLED"};
const std::vector<std::string> kOvertimeStatuses{"PENDING", "APPROVED", "REJECTED"};

// By default a column is text and not totalled; only minutes() and counted() pass total=true.
ReportColumn column(std::string key, std::string fr, std::string ar, ColumnKind kind = ColumnKind::Text,
                    bool total = false) {
  return ReportColumn{std::move(key), LocalizedText{std::move(fr), std::move(ar)}, kind, total};
}

ReportColumn minutes(std::string key, std::string fr, std::string ar) {
  return column(std::move(key), std::move(fr), std::move(ar), ColumnKind::Minutes, true);
}

ReportColumn counted(std::string key, std::string fr, std::string ar) {
  return column(std::move(key), std::move(fr), std::move(ar), ColumnKind::Integer, true);
}

// These two columns are copied into several lists, so changing one changes every report that uses
// it.
const ReportColumn kPositionColumn = column("position", "Poste actuel", "المنصب الحالي");
const ReportColumn kStateColumn = column("state", "Statut", "الحالة");

// With the common columns in front, employees ends up with six columns and administrative with
// eight, the extra two being CIN and CNSS.
std::vector<ReportColumn> employee_columns(bool administrative) {
  std::vector<ReportColumn> columns{kPositionColumn, column("hired", "Embauche", "الالتحاق", ColumnKind::Date),
                                    kStateColumn};
  if (administrative) {
    columns.push_back(column("cin", "CIN", "البطاقة الوطنية"));
    columns.push_back(column("cnss", "CNSS", "الضمان الاجتماعي"));
  }
  return columns;
}

std::vector<ReportColumn> contract_columns() {
  return {column("reference", "Référence", "المرجع"),
          column("kind", "Type", "النوع"),
          column("start", "Début", "البداية", ColumnKind::Date),
          column("end", "Fin", "النهاية", ColumnKind::Date),
          kStateColumn,
          kPositionColumn};
}

// One "date" key, labelled for both a day and a month start, serves both daily and monthly rows.
ReportColumn date_or_month_column() {
  return column("date", "Date / début du mois", "التاريخ / بداية الشهر", ColumnKind::Date);
}

// Shared by daily_attendance, late_arrivals and overtime; the four minute columns are totalled,
// while check-in and check-out are plain text.
std::vector<ReportColumn> daily_columns() {
  return {date_or_month_column(),
          kStateColumn,
          minutes("worked", "Travail (min)", "العمل (دقيقة)"),
          minutes("late", "Retard (min)", "التأخر (دقيقة)"),
          minutes("overtime", "Supplément (min)", "الإضافي (دقيقة)"),
          minutes("scheduled", "Prévu (min)", "المقرر (دقيقة)"),
          column("check_in", "Première entrée", "أول دخول"),
          column("check_out", "Dernière sortie", "آخر خروج")};
}

// All eight numeric columns here are totalled: three sums of minutes and five day counts.
std::vector<ReportColumn> monthly_columns() {
  return {date_or_month_column(),
          minutes("worked", "Travail (min)", "العمل (دقيقة)"),
          minutes("late", "Retard (min)", "التأخر (دقيقة)"),
          minutes("overtime", "Supplément (min)", "الإضافي (دقيقة)"),
          counted("recorded", "Jours enregistrés", "أيام مسجلة"),
          counted("present", "Jours de présence", "أيام الحضور"),
          counted("absent", "Jours absents", "أيام الغياب"),
          counted("leave_days", "Jours en congé", "أيام العطل"),
          counted("late_days", "Jours en retard", "أيام التأخر")};
}

std::vector<ReportColumn> absence_columns() {
  return {column("date", "Date", "التاريخ", ColumnKind::Date),
          column("kind", "Type", "النوع"),
          kStateColumn,
          column("justification", "Justification", "التبرير"),
          minutes("duration", "Durée (min)", "المدة (دقيقة)"),
          column("reason", "Motif", "السبب")};
}

// approved is a text column, so it is neither totalled nor typed as a date.
std::vector<ReportColumn> leave_columns() {
  return {column("kind", "Type de congé", "نوع العطلة"),
          column("start", "Début", "البداية", ColumnKind::Date),
          column("end", "Fin", "النهاية", ColumnKind::Date),
          kStateColumn,
          minutes("duration", "Durée demandée (min)", "المدة المطلوبة (دقيقة)"),
          column("approved", "Approuvé le (UTC)", "تاريخ الموافقة (UTC)")};
}

// year is an Integer column built with column(), so unlike the five minute columns it has no
// total.
std::vector<ReportColumn> balance_columns() {
  return {column("kind", "Type de congé", "نوع العطلة"),
          column("year", "Année", "السنة", ColumnKind::Integer),
          minutes("entitled", "Droit (min)", "الحق (دقيقة)"),
          minutes("carried", "Report (min)", "المرحل (دقيقة)"),
          minutes("adjustment", "Ajustement (min)", "التعديل (دقيقة)"),
          minutes("consumed", "Consommé (min)", "المستهلك (دقيقة)"),
          minutes("available", "Disponible (min)", "المتاح (دقيقة)")};
}

// department_workforce uses this list without the common columns, so it has exactly two columns.
std::vector<ReportColumn> workforce_columns() {
  return {column("department", "Département actuel", "القسم الحالي"),
          counted("count", "Effectif", "العدد")};
}

// overtime_records skips the common columns, so it carries its own matricule and employee columns
// and has no department column.
std::vector<ReportColumn> overtime_record_columns() {
  return {column("matricule", "Matricule", "رقم التسجيل"),
          column("employee", "Employé", "الموظف"),
          column("date", "Date", "التاريخ", ColumnKind::Date),
          minutes("duration", "Durée (min)", "المدة (دقيقة)"),
          column("reason", "Motif", "السبب"),
          kStateColumn};
}

// One row of the catalogue table.
struct Entry {
  const char* code;
  const char* category;
  const char* permission;
  const char* title_fr;
  const char* title_ar;
  // Appended after kCommonFilters, in the order given.
  std::vector<std::string> own_filters;
  const std::vector<std::string>* statuses;  // nullptr: no status filter
  // When true, matricule, employee and department are put ahead of the entry's own columns.
  bool common_columns;
  std::vector<ReportColumn> columns;
};

std::vector<std::string> filter_list(std::initializer_list<const char*> filters) {
  return std::vector<std::string>(filters.begin(), filters.end());
}

}  // namespace

// Linear scan that returns the first column with an exactly matching key, or nullptr when no
// column has it.
const ReportColumn* ReportDefinition::find_column(std::string_view key) const {
  for (const auto& column : columns) {
    if (column.key == key) return &column;
  }
  return nullptr;
}

// Exact string match against the combined list, e.g. "employeeId" or "contractType".
bool ReportDefinition::accepts_filter(std::string_view key) const {
  return std::find(filters.begin(), filters.end(), key) != filters.end();
}

// Returns a fresh copy on each call, which build_report_catalog puts ahead of the columns of every
// entry that asks for it.
std::vector<ReportColumn> common_report_columns() {
  return {column("matricule", "Matricule", "رقم التسجيل"), column("employee", "Salarié", "الأجير"),
          column("department", "Département actuel", "القسم الحالي")};
}

std::vector<ReportDefinition> build_report_catalog() {
  const auto dates = filter_list({"dateFrom", "dateTo"});
  const auto dated_status = filter_list({"dateFrom", "dateTo", "status"});
  const auto contract_filters = filter_list({"dateFrom", "dateTo", "status", "contractType"});
  const auto leave_filters = filter_list({"dateFrom", "dateTo", "status", "leaveTypeId"});

  // Table order becomes catalogue order, and visible_reports keeps it.
  const std::vector<Entry> entries{
      {"employees", "personnel", "employees.view", "Liste des salariés", "قائمة الأجراء", dates, nullptr, true,
       employee_columns(false)},
      {"administrative", "personnel", "employees.view", "Situation administrative", "الوضعية الإدارية", dates,
       nullptr, true, employee_columns(true)},
      {"contracts", "personnel", "contracts.view", "Contrats", "العقود", contract_filters, &kContractStatuses, true,
       contract_columns()},
      {"contract_expirations", "personnel", "contracts.view", "Échéances des contrats", "انتهاء العقود",
       contract_filters, &kContractStatuses, true, contract_columns()},
      {"department_workforce", "personnel", "employees.view", "Effectifs par département", "الأعداد حسب القسم", {},
       nullptr, false, workforce_columns()},
      {"daily_attendance", "attendance", "attendance.view", "Présence quotidienne", "الحضور اليومي", dated_status,
       &kAttendanceStatuses, true, daily_columns()},
      {"monthly_attendance", "attendance", "attendance.view", "Synthèse mensuelle du pointage", "ملخص الحضور الشهري",
       dated_status, &kAttendanceStatuses, true, monthly_columns()},
      {"late_arrivals", "attendance", "attendance.view", "Retards", "التأخر", dated_status, &kAttendanceStatuses,
       true, daily_columns()},
      {"overtime", "attendance", "attendance.view", "Heures supplémentaires", "الساعات الإضافية", dated_status,
       &kAttendanceStatuses, true, daily_columns()},
      {"absences", "attendance", "absence.read", "Absences", "الغياب", dated_status, &kAbsenceStatuses, true,
       absence_columns()},
      {"leave_requests", "leave", "leave.read", "Demandes de congés", "طلبات العطل", leave_filters, &kLeaveStatuses,
       true, leave_columns()},
      {"on_leave", "leave", "leave.read", "Salariés en congé sur la période", "الأجراء في عطلة خلال الفترة",
       leave_filters, &kLeaveStatuses, true, leave_columns()},
      {"leave_balances", "leave", "leave.read", "Soldes de congés officiels", "الأرصدة الرسمية للعطل",
       filter_list({"year", "leaveTypeId"}), nullptr, true, balance_columns()},
      {"overtime_records", "attendance", "overtime.view", "Heures supplémentaires déclarées",
       "الساعات الإضافية المصرح بها", dated_status, &kOvertimeStatuses, false, overtime_record_columns()},
  };

  std::vector<ReportDefinition> catalog;
  catalog.reserve(entries.size());
  for (const auto& entry : entries) {
    ReportDefinition definition;
    definition.code = entry.code;
    definition.category = entry.category;
    // For example, code "absences" gives "reports.catalog.absences.title".
    definition.title_key = "reports.catalog." + definition.code + ".title";
    definition.description_key = "reports.catalog." + definition.code + ".description";
    definition.title = LocalizedText{entry.title_fr, entry.title_ar};
    definition.description = kDescription;
    definition.permission = entry.permission;
    // department_workforce has no own filters, so it accepts only these four.
    definition.filters = kCommonFilters;
    definition.filters.insert(definition.filters.end(), entry.own_filters.begin(), entry.own_filters.end());
    definition.formats = {"csv", "pdf"};
    if (entry.common_columns) definition.columns = common_report_columns();
    definition.columns.insert(definition.columns.end(), entry.columns.begin(), entry.columns.end());
    // Needs at least one column, which every entry has: the default sort is "matricule" for all
    // reports except department_workforce, whose is "department".
    definition.default_sort = definition.columns.front().key;
    // employees, administrative, department_workforce and leave_balances have no status list, and
    // none of them accepts a "status" filter.
    if (entry.statuses != nullptr) definition.statuses = *entry.statuses;
    definition.sql = report_query(definition.code);
    catalog.push_back(std::move(definition));
  }
  return catalog;
}

// The return after the switch covers a value outside the listed enumerators.
std::string_view column_kind_name(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Text: return "text";
    case ColumnKind::Date: return "date";
    case ColumnKind::Integer: return "integer";
    case ColumnKind::Minutes: return "minutes";
    case ColumnKind::Money: return "money";
  }
  return "text";
}

// Date is not numeric; Money is, though no column built in this file uses it.
bool is_numeric_kind(ColumnKind kind) {
  return kind == ColumnKind::Integer || kind == ColumnKind::Minutes || kind == ColumnKind::Money;
}

Json to_json(const LocalizedText& text) {
  Json out = Json::object();
  out["fr"] = text.fr;
  out["ar"] = text.ar;
  return out;
}

Json to_json(const ReportColumn& column) {
  Json out = Json::object();
  out["key"] = column.key;
  out["label"] = to_json(column.label);
  out["kind"] = std::string(column_kind_name(column.kind));
  out["total"] = column.total;
  return out;
}

Json to_json(const ReportDefinition& definition) {
  Json out = Json::object();
  out["code"] = definition.code;
  out["category"] = definition.category;
  out["titleKey"] = definition.title_key;
  out["descriptionKey"] = definition.description_key;
  out["title"] = to_json(definition.title);
  out["description"] = to_json(definition.description);
  out["permission"] = definition.permission;
  out["filters"] = definition.filters;
  out["formats"] = definition.formats;
  Json columns = Json::array();
  for (const auto& column : definition.columns) columns.push_back(to_json(column));
  out["columns"] = std::move(columns);
  out["defaultSort"] = definition.default_sort;
  // Empty for reports that have no status list.
  out["statuses"] = definition.statuses;
  return out;
}

}  // namespace tavrel::reporting
