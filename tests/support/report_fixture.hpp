#pragma once

// A small personnel file for the report tests: three employees (one with Arabic names, one without
// a department or position, one with only an Arabic last name), their contracts, day summaries,
// absences, leave requests and entitlements, and declared overtime.

#include <string>
#include <string_view>

#include "core/json.hpp"
#include "database/sqlite.hpp"
#include "support/command_harness.hpp"

namespace tavrel::test_support {

// Inserts the rows; `author` is the user recorded as the author of the overtime records.
void seed_report_fixture(database::Connection& connection, std::string_view author);

// Calls preview_report with the request's usual keys filled in ("fr", page 1 of 100, the given
// sort or the report's first column, ascending) and `request` merged over them.
invoke::InvokeAnswer preview(CommandHarness& harness, const std::string& user_id, const Json& request);

// A request for `code` with those usual keys.
Json report_request(const std::string& code, const Json& filters = Json::object());

// The rows of a preview as "id: cell|cell|…".
std::vector<std::string> row_texts(const Json& preview);
// The totals of a preview as "key=value".
std::vector<std::string> total_texts(const Json& preview);

}  // namespace tavrel::test_support
