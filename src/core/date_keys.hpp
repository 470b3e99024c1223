#pragma once

// Date keys: calendar dates as the 10-byte text "YYYY-MM-DD".

#include <chrono>
#include <optional>
#include <string_view>

namespace tavrel::core {

// True for a well-formed key naming a real day of the year 1900 or later.
bool is_valid_date_key(std::string_view text);

// The date a key names, for every year from 0000 to 9999 (proleptic Gregorian calendar);
// absent unless the text is exactly such a key (no trimming, no looser forms).
std::optional<std::chrono::year_month_day> parse_date_key(std::string_view text);

}  // namespace tavrel::core
