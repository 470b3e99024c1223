/*
 * Steps date keys forward one calendar day at a time: the key is split into year, month and day,
 * the day is advanced with month and year rollover under the Gregorian leap rule, and the result
 * is written back zero-padded. following_leave_day adds the stop rules of a bounded walk to that
 * step, and leave_request_days repeats it from the first key to the end key. is_walk_end and
 * is_within_leave_span check the bounds through core::parse_date_key before a walk starts. Nothing
 * here touches the database.
 */
#include "leave/leave_days.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>

#include "core/date_keys.hpp"

namespace tavrel::leave {

namespace {

constexpr std::size_t kDateKeyParts = 3;
constexpr std::size_t kWalkKeyLength = 10;
constexpr std::int64_t kMonthsPerYear = 12;
constexpr int kYearDigits = 4;
constexpr int kMonthDayDigits = 2;
// Lengths of January to December in a common year; month_length swaps in 29 for February of a leap
// year.
constexpr std::array<std::int64_t, 12> kMonthLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A 32-bit decimal integer: digits with an optional leading "+", nothing else.
std::optional<std::int64_t> read_part(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // A lone "+" is empty once stripped and fails here, as does the empty piece between the dashes
  // of "2024--01".
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so the value before the next multiplication is at most 2^31-1 and
    // value * 10 + 9 stays within 64 bits.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  return value;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

std::int64_t month_length(std::int64_t year, std::int64_t month) {
  if (month == 2 && is_leap_year(year)) return 29;
  // month is 1 to 12 here, checked by next_date_key before the call.
  return kMonthLengths[static_cast<std::size_t>(month - 1)];
}

void append_padded(std::string& out, std::int64_t value, int width) {
  const std::string digits = std::to_string(value);
  // Pads only up to the width: month 7 becomes "07", while a year of 12345 stays five digits.
  for (int pad = width - static_cast<int>(digits.size()); pad > 0; --pad) out.push_back('0');
  out += digits;
}

}  // namespace

Result<std::string> next_date_key(std::string_view date_key) {
  std::array<std::int64_t, kDateKeyParts> parts{};
  std::size_t count = 0;
  std::size_t from = 0;
  while (true) {
    const std::size_t dash = date_key.find('-', from);
    const std::string_view piece =
        date_key.substr(from, dash == std::string_view::npos ? std::string_view::npos : dash - from);
    // A fourth dash-separated piece fails before it is read, so "2024-01-02-03" is refused.
    if (count == kDateKeyParts) return fail(std::string(kLeaveInvalidDateRange));
    const auto value = read_part(piece);
    if (!value) return fail(std::string(kLeaveInvalidDateRange));
    parts[count++] = *value;
    if (dash == std::string_view::npos) break;
    from = dash + 1;
  }
  if (count != kDateKeyParts) return fail(std::string(kLeaveInvalidDateRange));

  std::int64_t year = parts[0];
  std::int64_t month = parts[1];
  std::int64_t day = parts[2];
  if (month < 1 || month > kMonthsPerYear) return fail(std::string(kLeaveInvalidDateRange));

  // "2024-02-28" gives 29, which fits February 2024, so the answer is "2024-02-29"; "2023-12-31"
  // passes both the month and the year end and gives "2024-01-01".
  day += 1;
  if (day > month_length(year, month)) {
    day = 1;
    if (month == kMonthsPerYear) {
      month = 1;
      year += 1;
    } else {
      month += 1;
    }
  }

  std::string next;
  append_padded(next, year, kYearDigits);
  next.push_back('-');
  append_padded(next, month, kMonthDayDigits);
  next.push_back('-');
  append_padded(next, day, kMonthDayDigits);
  return next;
}

bool is_walk_end(std::string_view end_date) { return core::parse_date_key(end_date).has_value(); }

bool is_within_leave_span(std::string_view start_date, std::string_view end_date) {
  const auto first = core::parse_date_key(start_date);
  const auto last = core::parse_date_key(end_date);
  if (!first || !last) return false;
  const std::int64_t days_after_first =
      (std::chrono::sys_days(*last) - std::chrono::sys_days(*first)).count();
  // Strictly fewer than 366 days after the first, so at most 366 days counting both ends:
  // 2024-01-01 to 2024-12-31 (365 after) passes, and 2024-01-01 to 2025-01-01 (366 after) does
  // not. A reversed range gives a negative count and passes.
  return days_after_first < kMaxLeaveRequestDays;
}

Result<std::optional<std::string>> following_leave_day(std::string_view current, std::string_view end_date) {
  // Reaching the end key stops before any step, so a walk from a key to itself yields that single
  // day.
  if (current == end_date) return std::optional<std::string>{};
  auto next = next_date_key(current);
  if (!next) return fail(std::move(next).error());
  // A key that is not a real date still steps: "2024-01-32" becomes "2024-02-01", and the walk
  // stops there if that sorts after the end.
  if (next->size() != kWalkKeyLength || *next > end_date) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(next).value());
}

Result<std::vector<std::string>> leave_request_days(std::string_view start_date, std::string_view end_date) {
  std::vector<std::string> days;
  // A reversed range is an empty list, not a failure.
  if (start_date > end_date) return days;
  if (!is_walk_end(end_date)) return fail(std::string(kLeaveInvalidDateRange));
  std::string day(start_date);
  while (true) {
    auto next = following_leave_day(day, end_date);
    if (!next) return fail(std::move(next).error());
    // A day is kept only after its successor has been worked out, so a failing step returns an
    // error and never a partial list; "2024-01-30" to "2024-02-01" gives three keys.
    days.push_back(std::move(day));
    if (!next->has_value()) break;
    day = std::move(**next);
  }
  return days;
}

}  // namespace tavrel::leave
