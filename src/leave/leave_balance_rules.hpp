#pragma once

// The rules an approval weighs a leave request against: other approved leave of the employee on
// the same days, and the minutes left of the entitlement of the request's first year.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::leave {

// A date key starts with its four-digit year.
inline constexpr std::size_t kYearPrefixLength = 4;

// Whether another APPROVED request of the employee (any leave type, any periods) shares a day with
// start_date..end_date (date keys compared as text). Throws database::SqliteError when the query fails.
bool has_overlapping_approved_leave(database::Connection& connection, std::string_view employee_id,
                                    std::string_view start_date, std::string_view end_date,
                                    std::string_view request_id);

// The type's deducts_balance flag; nothing when no type has that id or it cannot be read.
std::optional<bool> leave_type_deducts_balance(database::Connection& connection, std::string_view leave_type_id);

// What a balance lookup found: the available minutes, or no entitlement row at all.
struct AvailableMinutes {
  bool has_entitlement = false;
  std::int64_t minutes = 0;
};

// Granted + carried over + adjustment of the employee's entitlement of that type and year, minus
// the minutes of the employee's other APPROVED requests of the type starting in `year_text`. May be
// negative. Fails (text unused by callers) when the query fails or the figure left the signed
// 64-bit range.
Result<AvailableMinutes> available_leave_minutes(database::Connection& connection, std::string_view employee_id,
                                                 std::string_view leave_type_id, std::string_view year_text,
                                                 std::int64_t year, std::string_view request_id);

// The year in the first four characters of a date key: four decimal digits, or a "+" or "-" and
// three digits. Nothing for anything else.
std::optional<std::int64_t> parse_year_prefix(std::string_view four_characters);

}  // namespace tavrel::leave
