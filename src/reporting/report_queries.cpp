#include "reporting/report_queries.hpp"

namespace tavrel::reporting {

namespace {

// Shared expressions, word for word in every query that uses them.
constexpr std::string_view kEmployeeName =
    "CASE WHEN ?11='ar' AND COALESCE(e.last_name_ar,'')||COALESCE(e.first_name_ar,'')!='' "
    "THEN COALESCE(e.last_name_ar,'')||' '||COALESCE(e.first_name_ar,'') "
    "ELSE e.last_name||' '||e.first_name END AS employee";
constexpr std::string_view kDepartment = "COALESCE(d.name,'\u2014') AS department";
constexpr std::string_view kPosition = "COALESCE(pos.title,'\u2014') AS position";
constexpr std::string_view kLeaveKind = "CASE WHEN ?11='ar' THEN t.name_ar ELSE t.name_fr END AS kind";
constexpr std::string_view kOrganisationJoins =
    " LEFT JOIN departments d ON d.id=e.department_id LEFT JOIN positions pos ON pos.id=e.position_id";

// The employee and organisation joins behind a record table aliased `a` (or `c`).
std::string record_joins(std::string_view record_alias) {
  return " JOIN staff e ON e.id=" + std::string(record_alias) + ".employee_id" + std::string(kOrganisationJoins);
}

// matricule, employee and department, as most reports open.
std::string common_columns() {
  return "e.matricule AS matricule," + std::string(kEmployeeName) + "," + std::string(kDepartment);
}

std::string employees_query(bool administrative) {
  std::string sql = "SELECT e.id AS id,e.id AS employee_id," + common_columns() + "," + std::string(kPosition) +
                    ",e.hire_date AS hired,e.status AS state";
  if (administrative) sql += ",COALESCE(e.cin,'') AS cin,COALESCE(e.cnss_number,'') AS cnss";
  sql += " FROM staff e" + std::string(kOrganisationJoins) +
         " WHERE (?1 IS NULL OR e.hire_date>=?1) AND (?2 IS NULL OR e.hire_date<=?2)";
  return sql;
}

// Contracts by start date; expirations by end date, open-ended contracts left out.
std::string contracts_query(bool expirations) {
  const std::string date_column = expirations ? "c.end_date" : "c.start_date";
  std::string sql = "SELECT c.id AS id,e.id AS employee_id," + common_columns() + "," + std::string(kPosition) +
                    ",c.reference AS reference,c.contract_type AS kind,c.start_date AS start,"
                    "COALESCE(c.end_date,'') AS \"end\",c.status AS state FROM contracts c" +
                    record_joins("c") + " WHERE (?1 IS NULL OR " + date_column + ">=?1) AND (?2 IS NULL OR " +
                    date_column + "<=?2) AND (?7 IS NULL OR c.status=?7) AND (?12 IS NULL OR c.contract_type=?12)";
  if (expirations) sql += " AND c.end_date IS NOT NULL";
  return sql;
}

std::string department_workforce_query() {
  return "SELECT COALESCE(e.department_id,'none') AS id,NULL AS employee_id," + std::string(kDepartment) +
         ",COUNT(*) AS count FROM staff e" + std::string(kOrganisationJoins) + " GROUP BY e.department_id,d.name";
}

// The last two terms repeat the period in a form SQLite can search the date_key indexes with: with
// no bound they let every row through (date_key is never NULL; '' is the smallest text and every
// text sorts before a blob), so a period reads its days alone instead of every day of every employee.
constexpr std::string_view kSummaryConditions =
    " WHERE (?1 IS NULL OR a.date_key>=?1) AND (?2 IS NULL OR a.date_key<=?2) AND (?7 IS NULL OR a.status=?7)"
    " AND a.date_key>=COALESCE(?1,'') AND a.date_key<=COALESCE(?2,x'')";

// One row per day summary; `extra` narrows to late or overtime days.
std::string daily_query(std::string_view extra) {
  return "SELECT a.id AS id,e.id AS employee_id," + common_columns() +
         ",a.date_key AS date,a.status AS state,a.worked_minutes AS worked,a.late_minutes AS late,"
         "a.overtime_minutes AS overtime,a.expected_minutes AS scheduled,COALESCE(a.first_check_in,'') AS check_in,"
         "COALESCE(a.last_check_out,'') AS check_out FROM attendance_daily_summaries a" +
         record_joins("a") + std::string(kSummaryConditions) + std::string(extra);
}

std::string monthly_query() {
  return "SELECT e.id||substr(a.date_key,1,7) AS id,e.id AS employee_id," + common_columns() +
         ",substr(a.date_key,1,7)||'-01' AS date,dashboard_sum(a.worked_minutes) AS worked,"
         "dashboard_sum(a.late_minutes) AS late,dashboard_sum(a.overtime_minutes) AS overtime,COUNT(*) AS recorded,"
         "SUM(a.status IN('PRESENT','LATE','HALF_DAY')) AS present,SUM(a.status='ABSENT') AS absent,"
         "SUM(a.status='ON_LEAVE') AS leave_days,SUM(a.late_minutes>0) AS late_days "
         "FROM attendance_daily_summaries a" +
         record_joins("a") + std::string(kSummaryConditions) + " GROUP BY e.id,substr(a.date_key,1,7)";
}

std::string absences_query() {
  return "SELECT a.id AS id,e.id AS employee_id," + common_columns() +
         ",a.absence_date AS date,a.absence_type AS kind,a.status AS state,"
         "COALESCE(a.justification_status,'') AS justification,a.duration_minutes AS duration,"
         "COALESCE(a.reason,'') AS reason FROM absence_records a" +
         record_joins("a") +
         " WHERE (?1 IS NULL OR a.absence_date>=?1) AND (?2 IS NULL OR a.absence_date<=?2) AND (?7 IS NULL OR "
         "a.status=?7)";
}

// A request is listed when any of its days falls inside the period; on_leave keeps approved ones.
std::string leave_query(bool approved_only) {
  std::string sql = "SELECT a.id AS id,e.id AS employee_id," + common_columns() + "," + std::string(kLeaveKind) +
                    ",a.start_date AS start,a.end_date AS \"end\",a.status AS state,a.requested_minutes AS duration,"
                    "COALESCE(a.approved_at,'') AS approved FROM leave_requests a" +
                    record_joins("a") +
                    " JOIN leave_types t ON t.id=a.leave_type_id"
                    " WHERE (?1 IS NULL OR a.end_date>=?1) AND (?2 IS NULL OR a.start_date<=?2)"
                    " AND (?7 IS NULL OR a.status=?7) AND (?8 IS NULL OR a.leave_type_id=?8)";
  if (approved_only) sql += " AND a.status='APPROVED'";
  return sql;
}

// Entitlements of the year with their approved consumption (by the year of the request's start,
// only for types that deduct from the balance) and what remains, never below zero.
std::string leave_balances_query() {
  const std::string balances =
      "(SELECT x.*,MAX(0,x.entitled_minutes+x.carried_over_minutes+x.adjustment_minutes-x.consumed) AS available "
      "FROM (SELECT e.employee_id,e.leave_type_id,e.period_year,e.entitled_minutes,e.carried_over_minutes,"
      "e.adjustment_minutes,t2.name_fr,COALESCE((SELECT SUM(r.requested_minutes) FROM leave_requests r "
      "WHERE r.employee_id=e.employee_id AND r.leave_type_id=e.leave_type_id AND r.status='APPROVED' "
      "AND substr(r.start_date,1,4)=CAST(e.period_year AS TEXT) AND t2.deducts_balance=1),0) AS consumed "
      "FROM leave_entitlements e JOIN leave_types t2 ON t2.id=e.leave_type_id) x)";
  return "SELECT e.id||b.leave_type_id||b.period_year AS id,e.id AS employee_id," + common_columns() + "," +
         std::string(kLeaveKind) +
         ",b.period_year AS year,b.entitled_minutes AS entitled,b.carried_over_minutes AS carried,"
         "b.adjustment_minutes AS adjustment,b.consumed AS consumed,b.available AS available FROM " +
         balances + " b JOIN staff e ON e.id=b.employee_id" + std::string(kOrganisationJoins) +
         " JOIN leave_types t ON t.id=b.leave_type_id WHERE b.period_year=?10 AND (?8 IS NULL OR b.leave_type_id=?8)";
}

std::string overtime_records_query() {
  return "SELECT a.id AS id,e.id AS employee_id,e.matricule AS matricule," + std::string(kEmployeeName) +
         ",a.date_key AS date,a.duration_minutes AS duration,a.reason AS reason,a.status AS state "
         "FROM overtime_records a" +
         record_joins("a") +
         " WHERE (?1 IS NULL OR a.date_key>=?1) AND (?2 IS NULL OR a.date_key<=?2) AND (?7 IS NULL OR a.status=?7)";
}

}  // namespace

std::string report_query(std::string_view code) {
  if (code == "employees") return employees_query(false);
  if (code == "administrative") return employees_query(true);
  if (code == "contracts") return contracts_query(false);
  if (code == "contract_expirations") return contracts_query(true);
  if (code == "department_workforce") return department_workforce_query();
  if (code == "daily_attendance") return daily_query("");
  if (code == "monthly_attendance") return monthly_query();
  if (code == "late_arrivals") return daily_query(" AND a.late_minutes>0");
  if (code == "overtime") return daily_query(" AND a.overtime_minutes>0");
  if (code == "absences") return absences_query();
  if (code == "leave_requests") return leave_query(false);
  if (code == "on_leave") return leave_query(true);
  if (code == "leave_balances") return leave_balances_query();
  if (code == "overtime_records") return overtime_records_query();
  return {};
}

}  // namespace tavrel::reporting
