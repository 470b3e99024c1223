// Fuzz target: arbitrary texts through the day walk of leave requests. The input is a first and a
// last day separated by the first '|' (no separator: the whole input is tried as a key, as a first
// day towards a fixed last day and as a last day from a fixed first day). Checked on every input:
// nothing throws; a next key has the canonical form (and is the real next day of a real key); every
// walk ends, each key following the one before it, never sorting after the last day, with exactly
// as many keys as real days lie between its ends (walks over 50,000 days are skipped for speed).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/date_keys.hpp"
#include "leave/leave_days.hpp"

namespace {

using tavrel::core::parse_date_key;
using tavrel::leave::leave_request_days;
using tavrel::leave::next_date_key;

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Walks longer than this (about 137 years) are left to the unit tests, to keep the runs quick.
constexpr long kLongestCheckedWalk = 50'000;

// Days from 0000-01-01 to a real date key.
long day_number(std::string_view key) {
  const auto date = parse_date_key(key);
  if (!date) std::abort();
  constexpr std::chrono::year_month_day kFirst{std::chrono::year{0}, std::chrono::January, std::chrono::day{1}};
  return (std::chrono::sys_days{*date} - std::chrono::sys_days{kFirst}).count();
}

void check_next(std::string_view key) {
  const auto next = next_date_key(key);
  if (!next) return;
  const std::string& text = next.value();
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos || dash < 4 || text.size() != dash + 6) std::abort();
  if (!is_digits(text.substr(0, dash)) || text[dash + 3] != '-') std::abort();
  const std::string tail = text.substr(dash + 1);
  if (!is_digits(tail.substr(0, 2)) || !is_digits(tail.substr(3, 2))) std::abort();
  if (text.size() == 10 && !parse_date_key(text)) std::abort();  // a real day of the calendar
  if (parse_date_key(key) && text.size() == 10 && day_number(text) != day_number(key) + 1) std::abort();
}

// The number of keys the walk from `start` to a real date key `end` must give (start sorting on or
// before end): the first day as given, then every real day from the key after it up to the end.
long expected_walk_length(std::string_view start, std::string_view end) {
  if (parse_date_key(start)) return day_number(end) - day_number(start) + 1;
  const auto next = next_date_key(start);
  if (!next) return -1;  // the walk fails
  if (next.value().size() != 10 || next.value() > end) return 1;
  return day_number(end) - day_number(next.value()) + 2;
}

void check_walk(std::string_view start, std::string_view end) {
  if (start <= end && parse_date_key(end) && expected_walk_length(start, end) > kLongestCheckedWalk) return;
  const auto days = leave_request_days(start, end);
  if (!days) {
    if (start > end || (parse_date_key(end) && expected_walk_length(start, end) >= 0)) std::abort();
    return;
  }
  const auto& list = days.value();
  if (start > end) {
    if (!list.empty()) std::abort();
    return;
  }
  if (list.empty() || list.front() != start || !parse_date_key(end)) std::abort();
  if (static_cast<long>(list.size()) != expected_walk_length(start, end)) std::abort();
  for (std::size_t i = 1; i < list.size(); ++i) {
    const auto next = next_date_key(list[i - 1]);
    if (!next || next.value() != list[i] || list[i] > end) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t separator = input.find('|');
  if (separator == std::string_view::npos) {
    check_next(input);
    check_walk(input, "2025-06-30");
    check_walk("2025-06-01", input);
    return 0;
  }
  const std::string_view start = input.substr(0, separator);
  const std::string_view end = input.substr(separator + 1);
  check_next(start);
  check_next(end);
  check_walk(start, end);
  return 0;
}
