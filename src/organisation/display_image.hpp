#pragma once

// Stored pictures for the front end: an employee's photo or, without an employee, the company logo.

#include <optional>
#include <string>
#include <string_view>

#include "core/json_writer.hpp"
#include "core/result.hpp"
#include "database/database.hpp"

namespace tavrel::organisation {

// One connection, closed before the file is read. Without `employee_id`: the logo of the company row, no permission needed. With it:
// "employees.view" for `user_id`, then the employee's photo. Answers null when no picture is stored,
// else its data URL. Failures: connect's text, the permission check's text, "Unable to complete the
// requested operation." (no company row, no such employee, a database failure), "Image indisponible."
// or the upload-check texts for the file.
Result<std::optional<std::string>> get_display_image(const database::Database& database, std::string_view user_id,
                                                     const std::optional<std::string>& employee_id);
// The same answer, written as the command's JSON text ("null" or the data URL as a JSON string).
Result<core::WrittenJson> display_image_answer(const database::Database& database, std::string_view user_id,
                                               const std::optional<std::string>& employee_id);

}  // namespace tavrel::organisation
