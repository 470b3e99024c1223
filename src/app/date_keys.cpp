/*
 * Checks and parses date keys in the strict ten-character YYYY-MM-DD form. is_valid_date_key
 * checks digits by hand and also rejects years before 1900; parse_date_key uses the date library's
 * parser, then formats the result back to reject looser input, and answers a std::chrono date.
 */
#include "app/date_keys.hpp"

#include <date/date.h>

#include <sstream>
#include <string>

namespace tavrel::app {

namespace {

constexpr std::size_t kDateKeyLength = 10;
constexpr int kEarliestValidYear = 1900;
constexpr const char* kDateKeyFormat = "%Y-%m-%d";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads count decimal digits starting at from, with no checks of its own; the caller must have
// confirmed the positions hold digits. For "2024-02-29", digits(text, 5, 2) gives 2.
int digits(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

bool is_valid_date_key(std::string_view text) {
  if (text.size() != kDateKeyLength) return false;
  if (text[4] != '-' || text[7] != '-') return false;
  // Positions 4 and 7 hold the dashes, so every other position must be a digit.
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (!is_digit(text[i])) return false;
  }
  const int year = digits(text, 0, 4);
  const unsigned month = static_cast<unsigned>(digits(text, 5, 2));
  const unsigned day = static_cast<unsigned>(digits(text, 8, 2));
  if (year < kEarliestValidYear) return false;
  // ok() rejects a month of 0 or above 12 and a day past the month's end, leap years included:
  // 2023-02-29 fails, 2024-02-29 passes.
  return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}.ok();
}

std::optional<std::chrono::year_month_day> parse_date_key(std::string_view text) {
  if (text.size() != kDateKeyLength) return std::nullopt;

  std::istringstream input{std::string(text)};
  date::year_month_day parsed{};
  input >> date::parse(kDateKeyFormat, parsed);
  if (input.fail() || !parsed.ok()) return std::nullopt;

  // Formatting back rules out the looser forms the parser takes (short fields, signs, spaces).
  if (date::format(kDateKeyFormat, parsed) != text) return std::nullopt;

  // Rebuilds the date field by field as a std::chrono value.
  return std::chrono::year_month_day{std::chrono::year{static_cast<int>(parsed.year())},
                                     std::chrono::month{static_cast<unsigned>(parsed.month())},
                                     std::chrono::day{static_cast<unsigned>(parsed.day())}};
}

}  // namespace tavrel::app
