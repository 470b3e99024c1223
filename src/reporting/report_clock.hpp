#pragma once

// Report dates and times are taken in the fixed zone "Africa/Casablanca" (the application setting
// `timezone` is not read), from the program's clock.

#include <chrono>
#include <cstdint>
#include <string>

namespace tavrel::reporting {

inline constexpr const char* kReportTimeZone = "Africa/Casablanca";

// Today's date key "YYYY-MM-DD".
std::string report_today();
// The calendar year of today.
std::int64_t current_report_year();
// The instant as local time of the zone in RFC 3339 form with a numeric offset (never "Z"); the
// fraction of a second has 3, 6 or 9 digits, the fewest that keep every non-zero digit, and is
// left out when zero: "2025-03-14T09:26:53.589+01:00".
std::string format_report_instant(std::chrono::system_clock::time_point instant);
// The current instant in that form.
std::string report_now_text();

}  // namespace tavrel::reporting
