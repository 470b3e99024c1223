/*
 * Builds the report catalogue a user sees, the option lists of the filter form and the employee
 * search of one report, with every entry point gated through access::require_active_permission.
 * get_report_catalog and search_report_employees each open their own connection, check
 * "reports.view" first, and then do all their work on that connection. find_report is the gate
 * that resolves a report code and also checks the report's own permission. Option lists come from
 * fixed id-and-label SELECTs read by read_options, where a non-text column or an SqliteError
 * becomes a logged DATABASE failure. The to_json overloads give the results camelCase keys.
 */
#include "reporting/report_catalog.hpp"

#include <sqlite3.h>

#include <algorithm>

#include "access/rbac.hpp"
#include "reporting/report_clock.hpp"

namespace tavrel::reporting {

namespace {

// kLeaveRead is never checked directly; get_report_catalog compares it with each visible report's
// permission to decide whether leave types are loaded.
constexpr const char* kReportsView = "reports.view";
constexpr const char* kReportsExport = "reports.export";
constexpr const char* kLeaveRead = "leave.read";

// Every list orders by the database's binary collation; none filters by status.
constexpr std::string_view kEmployeeOptions =
    "SELECT id,matricule||' \u00b7 '||last_name||' '||first_name FROM employees ORDER BY matricule LIMIT 50";
constexpr std::string_view kDepartmentOptions = "SELECT id,name FROM departments ORDER BY name";
constexpr std::string_view kPositionOptions = "SELECT id,title FROM positions ORDER BY title";
// The label joins the French and Arabic names with " / " and sorts by the French one; the query
// runs only when a visible report needs "leave.read".
constexpr std::string_view kLeaveTypeOptions =
    "SELECT id,name_fr||' / '||name_ar FROM leave_types ORDER BY name_fr";
// The search text must occur in the matricule and the Latin and Arabic names joined by blanks;
// lower() folds ASCII letters only.
constexpr std::string_view kEmployeeSearch =
    "SELECT id,matricule||' \u00b7 '||last_name||' '||first_name FROM employees "
    "WHERE instr(lower(matricule||' '||last_name||' '||first_name||' '||COALESCE(last_name_ar,'')||' '||"
    "COALESCE(first_name_ar,'')),lower(?1))>0 ORDER BY matricule LIMIT 50";

// Reduces the check to a bool and drops the error kind, so a forbidden user and a failed database
// query both count as not holding the permission.
bool passes(database::Connection& connection, std::string_view user_id, std::string_view code) {
  return access::require_active_permission(connection, user_id, code).ok();
}

// Reads the rows of an id-and-label statement; both columns must be text.
Result<std::vector<ReportOption>, ServiceError> read_options(database::Statement& statement) {
  std::vector<ReportOption> options;
  while (statement.step()) {
    // A NULL or numeric id or label is not converted: the whole list fails with a logged DATABASE
    // error, and the rows already read are discarded.
    if (sqlite3_column_type(statement.handle(), 0) != SQLITE_TEXT ||
        sqlite3_column_type(statement.handle(), 1) != SQLITE_TEXT) {
      return fail(log_database_error());
    }
    options.push_back(ReportOption{statement.get_text(0), statement.get_text(1)});
  }
  return options;
}

}  // namespace

Result<ReportDefinition, ServiceError> find_report(database::Connection& connection, std::string_view user_id,
                                                   std::string_view code) {
  // "reports.view" is checked before the code is searched, so a user without it gets the
  // permission error even for an unknown code, never UNKNOWN_REPORT.
  if (auto allowed = access::require_active_permission(connection, user_id, kReportsView); !allowed) {
    return fail(allowed.error());
  }
  // The catalogue, including each report's SQL, is rebuilt on every call and scanned linearly for
  // an exact byte match of the code.
  auto catalog = build_report_catalog();
  auto found = std::find_if(catalog.begin(), catalog.end(),
                            [code](const ReportDefinition& definition) { return definition.code == code; });
  if (found == catalog.end()) return fail(ServiceError::UnknownReport);
  // The report's own permission must also hold, e.g. "leave.read" for leave_requests; its error is
  // passed on unchanged.
  if (auto allowed = access::require_active_permission(connection, user_id, found->permission); !allowed) {
    return fail(allowed.error());
  }
  return std::move(*found);
}

std::vector<ReportDefinition> visible_reports(database::Connection& connection, std::string_view user_id,
                                              std::vector<ReportDefinition> definitions) {
  std::vector<ReportDefinition> kept;
  for (auto& definition : definitions) {
    // Each definition costs one permission query; a failed check of any kind hides the report
    // instead of failing the list, and the input order is kept.
    if (passes(connection, user_id, definition.permission)) kept.push_back(std::move(definition));
  }
  return kept;
}

Result<std::vector<ReportOption>, ServiceError> load_option_list(database::Connection& connection,
                                                                 std::string_view sql) {
  try {
    auto statement = connection.prepare_uncached(sql);
    return read_options(statement);
  } catch (const database::SqliteError&) {
    return fail(log_database_error());
  }
}

Result<ReportCatalog, ServiceError> get_report_catalog(const database::Database& database, const std::string& user_id) {
  auto connection = database::connect(database);
  if (!connection) return fail(ServiceError::Database);
  database::Connection& c = connection.value().connection;
  // Unlike the per-report checks, which only hide reports, a missing "reports.view" fails the
  // whole catalogue with the check's error.
  if (auto allowed = access::require_active_permission(c, user_id, kReportsView); !allowed) {
    return fail(allowed.error());
  }
  ReportCatalog catalog;
  catalog.reports = visible_reports(c, user_id, build_report_catalog());
  catalog.today = report_today();
  // Any failed check, including a database error, yields false rather than an error.
  catalog.can_export = passes(c, user_id, kReportsExport);
  // With no visible report no option list is queried, so all lists go out as empty arrays.
  if (catalog.reports.empty()) return catalog;

  // A failure of any one list fails the whole catalogue; the lists are moved in only after all
  // three queries succeed.
  auto employees = load_option_list(c, kEmployeeOptions);
  if (!employees) return fail(employees.error());
  auto departments = load_option_list(c, kDepartmentOptions);
  if (!departments) return fail(departments.error());
  auto positions = load_option_list(c, kPositionOptions);
  if (!positions) return fail(positions.error());
  catalog.employees = std::move(employees).value();
  catalog.departments = std::move(departments).value();
  catalog.positions = std::move(positions).value();
  // For example, a user who sees only attendance reports gets an empty leaveTypes array and no
  // leave-type query is run.
  const bool offers_leave = std::any_of(catalog.reports.begin(), catalog.reports.end(),
                                        [](const ReportDefinition& d) { return d.permission == kLeaveRead; });
  if (offers_leave) {
    auto leave_types = load_option_list(c, kLeaveTypeOptions);
    if (!leave_types) return fail(leave_types.error());
    catalog.leave_types = std::move(leave_types).value();
  }
  return catalog;
}

Result<std::vector<ReportOption>, ServiceError> search_report_employees(const database::Database& database,
                                                                        const std::string& user_id,
                                                                        const std::string& code,
                                                                        const std::string& search) {
  auto connection = database::connect(database);
  if (!connection) return fail(ServiceError::Database);
  database::Connection& c = connection.value().connection;
  // Both "reports.view" and the report's own permission must hold, and these failures come before
  // the length check.
  if (auto report = find_report(c, user_id, code); !report) return fail(report.error());
  // The limit counts UTF-8 bytes, not characters: 128 bytes pass, 129 fail with VALIDATION.
  if (search.size() > kMaxEmployeeSearchBytes) return fail(ServiceError::Validation);
  try {
    auto statement = c.prepare_uncached(kEmployeeSearch);
    // Bound as ?1 and lowered in SQL, so only ASCII case is ignored; results are capped at 50,
    // ordered by matricule.
    statement.bind(1, search);
    return read_options(statement);
  } catch (const database::SqliteError&) {
    return fail(log_database_error());
  }
}

Json to_json(const ReportOption& option) {
  Json out = Json::object();
  out["id"] = option.id;
  out["label"] = option.label;
  return out;
}

Json to_json(const std::vector<ReportOption>& options) {
  Json out = Json::array();
  for (const auto& option : options) out.push_back(to_json(option));
  return out;
}

Json to_json(const ReportCatalog& catalog) {
  Json out = Json::object();
  Json reports = Json::array();
  for (const auto& definition : catalog.reports) reports.push_back(to_json(definition));
  out["reports"] = std::move(reports);
  out["today"] = catalog.today;
  out["canExport"] = catalog.can_export;
  out["employees"] = to_json(catalog.employees);
  out["departments"] = to_json(catalog.departments);
  out["positions"] = to_json(catalog.positions);
  // get_report_catalog never fills periods, so "periods" always goes out as an empty array.
  out["leaveTypes"] = to_json(catalog.leave_types);
  out["periods"] = to_json(catalog.periods);
  return out;
}

}  // namespace tavrel::reporting
