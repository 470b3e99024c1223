#pragma once

// The calendar days of a leave request: the key of the following day and the walk from the first
// to the last day. Date keys are compared as text, byte by byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tavrel::leave {

inline constexpr const char* kLeaveInvalidDateRange = "LEAVE_INVALID_DATE_RANGE";

// The longest leave request, in calendar days from its first to its last day inclusive: one year.
inline constexpr std::int64_t kMaxLeaveRequestDays = 366;

// The key of the day after `date_key`. The key is three decimal integers (32-bit, optional leading
// "+") joined by "-": year, month (1 to 12), day. The day is not checked against its month: one past
// the month's end (or beyond) rolls over to the 1st of the next month, day 0 becomes day 1. The
// answer has a year of at least four digits and a two-digit month and day.
// Failure: "LEAVE_INVALID_DATE_RANGE" for any other text.
Result<std::string> next_date_key(std::string_view date_key);

// The key that follows `current` in the walk towards `end_date` (a strict "YYYY-MM-DD" key), or
// nothing when the walk ends: `current` is the end date, or the next key sorts after it or leaves
// the ten-byte form (a year past 9999, which no end date can be reached from).
// Failure: the error of `next_date_key`.
Result<std::optional<std::string>> following_leave_day(std::string_view current, std::string_view end_date);

// Whether `end_date` can bound a walk: a strict "YYYY-MM-DD" key naming a real date.
bool is_walk_end(std::string_view end_date);

// Whether the calendar days from `start_date` to `end_date` inclusive, both strict "YYYY-MM-DD" keys
// of real dates, are at most kMaxLeaveRequestDays. False when either key is not such a key or the
// range is longer; a reversed range (start after end) is within the bound.
bool is_within_leave_span(std::string_view start_date, std::string_view end_date);

// Every key from `start_date` to `end_date` inclusive, in order; empty when `start_date` sorts after
// `end_date`. Failure: "LEAVE_INVALID_DATE_RANGE" when `end_date` is not a strict date key, or the
// error of `next_date_key` on the way. The walk always ends: it stops on reaching `end_date`.
Result<std::vector<std::string>> leave_request_days(std::string_view start_date, std::string_view end_date);

}  // namespace tavrel::leave
