/*
 * SQL texts of the dashboard sections and trends. The selects name the staff and scope tables that
 * the prefix defines, so they are only valid after it, and they read scope values by column
 * (s.start, s.reference, s.deadline) rather than by parameter. Deadline windows use SQLite's
 * date(reference,'+N days') and compare the stored dates as text with the YYYY-MM-DD value it
 * returns. The LIMIT values are written into the texts and equal the limits declared in
 * dashboard_overview.hpp.
 */
#pragma once

// The statements of the dashboard. Those called selects are sent after the scope prefix
// (dashboard_context.hpp) with its eight bindings; the others say what they are bound with.

#include <string_view>

namespace tavrel::reporting {

// Employees whose status is NULL count in total but in neither active nor inactive, because both
// comparisons yield NULL. hired counts hire dates within start..end inclusive.
inline constexpr std::string_view kWorkforceSelect =
    "SELECT COUNT(*),COUNT(CASE WHEN e.status='active' THEN 1 END),COUNT(CASE WHEN e.status!='active' THEN 1 "
    "END),COUNT(CASE WHEN hire_date BETWEEN s.start AND s.end THEN 1 END) FROM staff e,scope s";

// The outer join gives every staff member one row, so COUNT(a.id) is the number with a summary on
// the reference day. present includes LATE and HALF_DAY, which makes late a subset of present.
// unresolved never counts employees without a summary, because NOT IN on a NULL status is NULL.
// withoutSummary counts active staff without a summary who were hired by the reference day or have
// no hire date.
inline constexpr std::string_view kAttendanceCountsSelect =
    "SELECT COUNT(CASE WHEN a.status IN('PRESENT','LATE','HALF_DAY') THEN 1 END),COUNT(CASE WHEN "
    "a.status='ABSENT' THEN 1 END),COUNT(CASE WHEN a.status='LATE' THEN 1 END),COUNT(CASE WHEN "
    "a.status='ON_LEAVE' THEN 1 END),COUNT(CASE WHEN a.status IN('REST_DAY','HOLIDAY') THEN 1 END),COUNT(CASE "
    "WHEN a.status NOT IN('PRESENT','LATE','HALF_DAY','ABSENT','ON_LEAVE','REST_DAY','HOLIDAY') THEN 1 "
    "END),COUNT(a.id),COUNT(CASE WHEN a.id IS NULL AND e.status='active' AND (e.hire_date IS NULL OR "
    "e.hire_date<=s.reference) THEN 1 END) FROM staff e CROSS JOIN scope s LEFT JOIN attendance_daily_summaries a "
    "ON a.employee_id=e.id AND a.date_key=s.reference";

// Only employees with a summary on the reference day appear. ABSENT sorts first and LATE second,
// then everything else, with last name and id breaking ties. LIMIT 12 equals
// kMaxAttendanceDetails.
inline constexpr std::string_view kAttendanceDetailsSelect =
    "SELECT e.id,e.first_name||' '||e.last_name,d.name,a.status,a.first_check_in,a.last_check_out,a.late_minutes,"
    "a.expected_minutes FROM attendance_daily_summaries a JOIN staff e ON e.id=a.employee_id LEFT JOIN departments "
    "d ON d.id=e.department_id CROSS JOIN scope s WHERE a.date_key=s.reference ORDER BY CASE a.status WHEN "
    "'ABSENT' THEN 0 WHEN 'LATE' THEN 1 ELSE 2 END,e.last_name,e.id LIMIT 12";

// current counts distinct employees on approved leave on the reference day, so two overlapping
// requests of one employee count once. pending has no date condition. upcoming takes approved
// requests starting after the reference day and at most deadline days later: with deadline 30, the
// reference day itself is out and the thirtieth day is in. inPeriod counts requests of any status
// that overlap start..end.
inline constexpr std::string_view kLeaveCountsSelect =
    "SELECT COUNT(DISTINCT CASE WHEN l.status='APPROVED' AND s.reference BETWEEN l.start_date AND l.end_date THEN "
    "l.employee_id END),COUNT(CASE WHEN l.status='PENDING' THEN 1 END),COUNT(CASE WHEN l.status='APPROVED' AND "
    "l.start_date>s.reference AND l.start_date<=date(s.reference,'+'||s.deadline||' days') THEN 1 END),COUNT(CASE "
    "WHEN l.start_date<=s.end AND l.end_date>=s.start THEN 1 END) FROM leave_requests l JOIN staff e ON "
    "e.id=l.employee_id CROSS JOIN scope s";

// Uses the same upcoming predicate as the count. The inner join on leave_types drops requests
// whose type row is missing, so fewer rows than upcoming can appear even below the limit of 8.
inline constexpr std::string_view kLeaveDetailsSelect =
    "SELECT l.id,e.first_name||' '||e.last_name,t.name_fr,t.name_ar,l.start_date,l.end_date,l.requested_minutes "
    "FROM leave_requests l JOIN staff e ON e.id=l.employee_id JOIN leave_types t ON t.id=l.leave_type_id CROSS JOIN "
    "scope s WHERE l.status='APPROVED' AND l.start_date>s.reference AND "
    "l.start_date<=date(s.reference,'+'||s.deadline||' days') ORDER BY l.start_date,l.id LIMIT 8";

// The WHERE removes cancelled records from all five counts. requiringJustification has no lower
// date bound, so every matching record up to the reference day counts, whatever the period.
// previousTotal uses the previous period's bounds.
inline constexpr std::string_view kAbsenceSelect =
    "SELECT COUNT(CASE WHEN a.absence_date BETWEEN s.start AND s.end THEN 1 END),COUNT(CASE WHEN a.absence_date "
    "BETWEEN s.start AND s.end AND a.status='JUSTIFIED' THEN 1 END),COUNT(CASE WHEN a.absence_date BETWEEN s.start "
    "AND s.end AND a.status='UNJUSTIFIED' THEN 1 END),COUNT(CASE WHEN a.absence_date<=s.reference AND "
    "a.justification_required=1 AND a.status IN('RECORDED','UNJUSTIFIED') THEN 1 END),COUNT(CASE WHEN "
    "a.absence_date BETWEEN s.previous_start AND s.previous_end THEN 1 END) FROM absence_records a JOIN staff e ON "
    "e.id=a.employee_id CROSS JOIN scope s WHERE a.status!='CANCELLED'";

// Sent without the scope prefix: its own four parameters.
inline constexpr std::string_view kOvertimeSql =
    "SELECT COALESCE(SUM(a.overtime_minutes),0) FROM attendance_daily_summaries a JOIN employees e ON "
    "e.id=a.employee_id WHERE a.date_key BETWEEN ?1 AND ?2 AND (?3 IS NULL OR e.department_id=?3) AND (?4 IS NULL "
    "OR e.status=?4)";

// Bound from the scope without its department filter: every department, within the status filter.
inline constexpr std::string_view kDepartmentSelect =
    "SELECT d.id,d.name,COUNT(CASE WHEN e.status='active' THEN 1 END),COUNT(*) FROM staff e LEFT JOIN departments d "
    "ON d.id=e.department_id GROUP BY d.id,d.name ORDER BY d.name,d.id LIMIT 200";

// Only days with at least one summary produce a row, so days without data are absent rather than
// zero.
inline constexpr std::string_view kAttendanceTrendSelect =
    "SELECT a.date_key,COUNT(CASE WHEN a.status IN('PRESENT','LATE','HALF_DAY') THEN 1 END),COUNT(CASE WHEN "
    "a.status='ABSENT' THEN 1 END),COUNT(CASE WHEN a.status='LATE' THEN 1 END) FROM attendance_daily_summaries a "
    "JOIN staff e ON e.id=a.employee_id CROSS JOIN scope s WHERE a.date_key BETWEEN s.start AND s.end GROUP BY "
    "a.date_key ORDER BY a.date_key";

// Groups by the first seven characters of the date, a YYYY-MM month, over previous_start..end, so
// both the previous and the current period appear.
inline constexpr std::string_view kAbsenceTrendSelect =
    "SELECT substr(a.absence_date,1,7),COUNT(*) FROM absence_records a JOIN staff e ON e.id=a.employee_id CROSS "
    "JOIN scope s WHERE a.status!='CANCELLED' AND a.absence_date BETWEEN s.previous_start AND s.end GROUP BY "
    "substr(a.absence_date,1,7) ORDER BY 1";

// Unlike the absence trend, every request counts whatever its status, grouped by the month in
// which the leave starts.
inline constexpr std::string_view kLeaveTrendSelect =
    "SELECT substr(a.start_date,1,7),COUNT(*) FROM leave_requests a JOIN staff e ON e.id=a.employee_id CROSS JOIN "
    "scope s WHERE a.start_date BETWEEN s.previous_start AND s.end GROUP BY substr(a.start_date,1,7) ORDER BY 1";

// Active contracts of the employees in scope ending on or before the reference day plus the
// deadline days, overdue ones included; sent after the scope prefix.
inline constexpr std::string_view kDeadlineSelect =
    "SELECT c.id,e.first_name||' '||e.last_name,c.end_date FROM contracts c JOIN staff e ON e.id=c.employee_id "
    "CROSS JOIN scope s WHERE c.status='active' AND c.end_date<=date(s.reference,'+'||s.deadline||' days') ORDER "
    "BY c.end_date,c.id LIMIT 20";

}  // namespace tavrel::reporting
