// Commands of reporting: the report catalogue, the employee search of a report and the preview.
// Every one runs its body as a blocking task and answers a ServiceError as {"code": CODE}.

#include "reporting/reporting_commands.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "reporting/dashboard_context.hpp"
#include "reporting/dashboard_overview.hpp"
#include "reporting/dashboard_stats.hpp"
#include "reporting/dashboard_trends.hpp"
#include "reporting/report_catalog.hpp"
#include "reporting/report_export.hpp"
#include "reporting/report_records.hpp"
#include "reporting/report_request.hpp"
#include "reporting/report_stored_exports.hpp"

namespace tavrel::reporting {

namespace {

using invoke::database_copy;
using invoke::params;
using invoke::record;
using invoke::text;

// A body's record as its JSON form.
template <typename T>
Result<Json, ServiceError> as_json(Result<T, ServiceError>&& outcome) {
  // A failure passes through unchanged; success is converted by the to_json overload for T.
  if (!outcome) return fail(outcome.error());
  return to_json(outcome.value());
}

// The export and dashboard registrations are defined in later anonymous-namespace blocks of this
// file, so they are declared here before register_reporting_commands calls them.
void register_dashboard_commands(invoke::CommandTable& table);
void register_export_commands(invoke::CommandTable& table);

void register_report_commands(invoke::CommandTable& table) {
  // The catalogue command takes a copy of the database and the user id; its body's record becomes
  // JSON through as_json.
  table.add_async("get_report_catalog", ServiceError::Database, params(database_copy(), text("userId")),
                  [](database::Database database, std::string user_id) -> Result<Json, ServiceError> {
                    return as_json(get_report_catalog(database, user_id));
                  });
  // The report code and the search text both arrive as plain text and are passed to the body
  // unchanged.
  table.add_async("search_report_employees", ServiceError::Database,
                  params(database_copy(), text("userId"), text("code"), text("search")),
                  [](database::Database database, std::string user_id, std::string code,
                     std::string search) -> Result<Json, ServiceError> {
                    return as_json(search_report_employees(database, user_id, code, search));
                  });
  // The request is decoded as a Request record before the body runs.
  table.add_async("preview_report", ServiceError::Database,
                  params(database_copy(), text("userId"), record<Request>("request")),
                  [](database::Database database, std::string user_id, Request request) -> Result<Json, ServiceError> {
                    return as_json(preview_report(database, user_id, request));
                  });
}

}  // namespace

// The three groups are registered in this order: reports, exports, then dashboard.
void register_reporting_commands(invoke::CommandTable& table) {
  register_report_commands(table);
  register_export_commands(table);
  register_dashboard_commands(table);
}

// ---- exports -----------------------------------------------------------------------------------
// generate_report_export, open_report_export and save_report_export: blocking tasks answering a
// ServiceError as {"code": CODE}; the save dialog is shown and waited for on the pool thread.

namespace {

void register_export_commands(invoke::CommandTable& table) {
  table.add_async("generate_report_export", ServiceError::Database,
                  params(database_copy(), text("userId"), record<Request>("request"), text("format")),
                  [](database::Database database, std::string user_id, Request request,
                     std::string format) -> Result<Json, ServiceError> {
                    return as_json(generate_report_export(database, user_id, request, format));
                  });
  // The app handle arrives as a reference_wrapper, so the task reaches the shell through
  // app.get().
  table.add_async("open_report_export", ServiceError::Database,
                  params(invoke::app_handle(), database_copy(), text("userId"), text("exportId")),
                  [](std::reference_wrapper<invoke::AppContext> app, database::Database database, std::string user_id,
                     std::string export_id) -> Result<Json, ServiceError> {
                    auto opened = open_report_export(app.get(), database, user_id, export_id);
                    if (!opened) return fail(opened.error());
                    // A successful open answers JSON null.
                    return Json(nullptr);
                  });
  table.add_async("save_report_export", ServiceError::Database,
                  params(invoke::app_handle(), database_copy(), text("userId"), text("exportId")),
                  [](std::reference_wrapper<invoke::AppContext> app, database::Database database, std::string user_id,
                     std::string export_id) -> Result<Json, ServiceError> {
                    auto saved = save_report_export(app.get(), database, user_id, export_id);
                    if (!saved) return fail(saved.error());
                    // The saved flag is answered as JSON true (copy written) or false (dialog
                    // cancelled).
                    return Json(*saved);
                  });
}

}  // namespace

// ---- dashboard ----------------------------------------------------------------------------------
// get_dashboard_overview and get_dashboard_trends (asynchronous, {userId, filters}, coded errors)
// and get_dashboard_stats (synchronous, no arguments, plain-text errors).

namespace {

void register_dashboard_commands(invoke::CommandTable& table) {
  // The dashboard lambdas return their body's result directly, with no as_json step.
  table.add_async("get_dashboard_overview", ServiceError::Database,
                  params(database_copy(), text("userId"), record<DashboardFilters>("filters")),
                  [](database::Database database, std::string user_id, DashboardFilters filters) {
                    return get_dashboard_overview(database, user_id, filters);
                  });
  table.add_async("get_dashboard_trends", ServiceError::Database,
                  params(database_copy(), text("userId"), record<DashboardFilters>("filters")),
                  [](database::Database database, std::string user_id, DashboardFilters filters) {
                    return get_dashboard_trends(database, user_id, filters);
                  });
  // This one is registered synchronously and takes the database by reference instead of a copy;
  // its error type is the default of Result<Json>, so failures are moved out as plain text.
  table.add_sync("get_dashboard_stats", params(invoke::database()), [](database::Database& database) -> Result<Json> {
    auto stats = get_dashboard_stats(database);
    if (!stats) return fail(std::move(stats).error());
    // stats_json turns the stats record into the command's JSON answer.
    return stats_json(stats.value());
  });
}

}  // namespace

}  // namespace tavrel::reporting
