#include "core/date_keys.hpp"

namespace tavrel::core {

namespace {

constexpr std::size_t kDateKeyLength = 10;
constexpr int kEarliestValidYear = 1900;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digits(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// The one accepted form: four ASCII digits, "-", two digits, "-", two digits, naming a real day of
// the proleptic Gregorian calendar (year 0000 is a leap year). Exactly what parsing with "%Y-%m-%d"
// and formatting back byte for byte accepts: no short fields, signs, spaces or other digits.
std::optional<std::chrono::year_month_day> read_key(std::string_view text) {
  if (text.size() != kDateKeyLength) return std::nullopt;
  if (text[4] != '-' || text[7] != '-') return std::nullopt;
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (!is_digit(text[i])) return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{digits(text, 0, 4)},
                                         std::chrono::month{static_cast<unsigned>(digits(text, 5, 2))},
                                         std::chrono::day{static_cast<unsigned>(digits(text, 8, 2))}};
  if (!date.ok()) return std::nullopt;
  return date;
}

}  // namespace

bool is_valid_date_key(std::string_view text) {
  const auto date = read_key(text);
  return date.has_value() && static_cast<int>(date->year()) >= kEarliestValidYear;
}

std::optional<std::chrono::year_month_day> parse_date_key(std::string_view text) { return read_key(text); }

}  // namespace tavrel::core
