#pragma once

// The two application-defined SQL functions of the reports and the dashboard, registered on a
// connection before the statements that use them:
//
//  - report_sort(x): x an integer, or a text holding an integer in the signed 128-bit range; the
//    result is a text of exactly 39 digits whose byte order is the numeric order of the arguments.
//  - dashboard_sum(x): an aggregate over integers, integer texts and NULLs (skipped); the exact sum
//    as decimal text ("0" over no row or only NULLs). A sum outside the signed 128-bit range is an
//    SQL error, never a wrapped value.
//
// Any other argument (NULL for report_sort, a real, a blob, an empty or malformed text) makes the
// calling statement fail with an SQL error whose text is not shown anywhere.

#include "core/errors.hpp"
#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::reporting {

inline constexpr const char* kReportSortFunction = "report_sort";
inline constexpr const char* kDashboardSumFunction = "dashboard_sum";

// Registers dashboard_sum (one argument, deterministic, UTF-8) on the connection, replacing an
// earlier registration. On failure: the standard-error line and DATABASE.
Result<void, ServiceError> register_dashboard_sum(database::Connection& connection);

// Registers report_sort the same way.
Result<void, ServiceError> register_report_sort(database::Connection& connection);

}  // namespace tavrel::reporting
