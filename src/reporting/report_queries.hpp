#pragma once

// The data query of each report: one SELECT that stands inside "data AS(…)" behind the runner's
// expressions `scope` (the twelve parameters) and `staff` (the employees that pass the employee
// filters). Parameters: ?1 dateFrom, ?2 dateTo, ?3 employeeId, ?4 departmentId, ?5 positionId,
// ?6 employeeStatus, ?7 status, ?8 leaveTypeId, ?9 periodId, ?10 year, ?11 language, ?12
// contractType. Every query returns `id`, `employee_id` and one column per column key.

#include <string>
#include <string_view>

namespace tavrel::reporting {

// The data query of the report `code`; empty for a code outside the catalogue.
std::string report_query(std::string_view code);

}  // namespace tavrel::reporting
