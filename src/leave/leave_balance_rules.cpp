/*
 * Queries and a year parser that an approval relies on: overlap with other approved requests,
 * whether a type deducts balance, and the minutes left in an entitlement. The overlap check lets
 * SQLite errors escape to its caller. The type and balance lookups catch them, turning an error
 * into nothing or a failure.
 */
#include "leave/leave_balance_rules.hpp"

#include <exception>
#include <string>

#include "database/column_reads.hpp"

namespace tavrel::leave {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool has_overlapping_approved_leave(database::Connection& connection, std::string_view employee_id,
                                    std::string_view start_date, std::string_view end_date,
                                    std::string_view request_id) {
  // Two ranges share a day when each starts on or before the other ends, hence start_date<=?3 and
  // end_date>=?2; id!=?4 keeps the request being decided from overlapping itself.
  auto query = connection.prepare(
      "SELECT EXISTS(SELECT 1 FROM leave_requests WHERE employee_id=?1 AND status='APPROVED' AND start_date<=?3 "
      "AND end_date>=?2 AND id!=?4)");
  query.bind_all(employee_id, start_date, end_date, request_id);
  // EXISTS always yields exactly one row, so a missing row means the statement misbehaved.
  if (!query.step()) throw database::SqliteError(SQLITE_ERROR, "overlap query gave no row");
  return database::read_flag(query, 0);
}

std::optional<bool> leave_type_deducts_balance(database::Connection& connection, std::string_view leave_type_id) {
  try {
    auto query = connection.prepare("SELECT deducts_balance FROM leave_types WHERE id=?1");
    query.bind(1, leave_type_id);
    if (!query.step()) return std::nullopt;
    return database::read_flag(query, 0);
  } catch (const database::SqliteError&) {
    return std::nullopt;
  }
}

Result<AvailableMinutes> available_leave_minutes(database::Connection& connection, std::string_view employee_id,
                                                 std::string_view leave_type_id, std::string_view year_text,
                                                 std::int64_t year, std::string_view request_id) {
  try {
    // The subquery sums the other approved requests of the type whose start date's first four
    // characters equal ?3, and COALESCE makes "no such request" count as 0. Example: 1200 entitled
    // + 240 carried over + (-60) adjustment - 600 approved gives 780.
    auto query = connection.prepare(
        "SELECT entitled_minutes + carried_over_minutes + adjustment_minutes - COALESCE((SELECT "
        "SUM(r2.requested_minutes) FROM leave_requests r2 WHERE r2.employee_id=?1 AND r2.leave_type_id=?2 AND "
        "r2.status='APPROVED' AND substr(r2.start_date,1,4)=?3 AND r2.id!=?5), 0) FROM leave_entitlements WHERE "
        "employee_id=?1 AND leave_type_id=?2 AND period_year=?4");
    query.bind_all(employee_id, leave_type_id, year_text, year, request_id);
    // No entitlement row is not a failure: has_entitlement stays false and minutes 0.
    if (!query.step()) return AvailableMinutes{};
    // A total beyond the 64-bit range comes back as a real number and is refused here.
    return AvailableMinutes{true, database::read_int64(query, 0)};
  } catch (const database::SqliteError&) {
    return fail(std::string("balance unavailable"));
  }
}

std::optional<std::int64_t> parse_year_prefix(std::string_view four_characters) {
  if (four_characters.size() != kYearPrefixLength) return std::nullopt;
  std::int64_t sign = 1;
  std::size_t first_digit = 0;
  // A sign takes one of the four characters, so "-012" gives -12, "2024" gives 2024, and "20a4"
  // gives nothing.
  if (four_characters[0] == '+' || four_characters[0] == '-') {
    sign = four_characters[0] == '-' ? -1 : 1;
    first_digit = 1;
  }
  std::int64_t value = 0;
  for (std::size_t i = first_digit; i < four_characters.size(); ++i) {
    if (!is_digit(four_characters[i])) return std::nullopt;
    value = value * 10 + (four_characters[i] - '0');
  }
  return sign * value;
}

}  // namespace tavrel::leave
