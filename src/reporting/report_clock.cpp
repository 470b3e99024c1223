/*
 * Turns the program clock's instants into local dates and timestamps of the fixed report zone
 * through the date/tz library. local_now converts an instant to wall time in that zone, and
 * local_today floors that time to the calendar day, which report_today formats and
 * current_report_year reads. format_report_instant builds the RFC 3339 text in three parts: whole
 * seconds through date::format, then a trimmed fraction, then the zone's offset as ±HH:MM.
 */
#include "reporting/report_clock.hpp"

#include <date/date.h>
#include <date/tz.h>

#include <cstdio>
#include <cstdlib>

#include "platform/clock.hpp"

namespace tavrel::reporting {

namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

date::local_time<nanoseconds> local_now(std::chrono::system_clock::time_point instant) {
  const date::zoned_time<nanoseconds> zoned{kReportTimeZone, std::chrono::floor<nanoseconds>(instant)};
  return zoned.get_local_time();
}

date::year_month_day local_today() {
  return date::year_month_day{date::floor<date::days>(local_now(platform::clock().now()))};
}

}  // namespace

std::string report_today() { return date::format("%Y-%m-%d", local_today()); }

std::int64_t current_report_year() { return static_cast<int>(local_today().year()); }

std::string format_report_instant(std::chrono::system_clock::time_point instant) {
  const date::zoned_time<nanoseconds> zoned{kReportTimeZone, std::chrono::floor<nanoseconds>(instant)};
  const auto local = zoned.get_local_time();
  const auto whole = date::floor<seconds>(local);
  std::string text = date::format("%Y-%m-%dT%H:%M:%S", whole);

  // For example, 589,000,000 ns gives ".589", 589,400,000 gives ".589400" and 5 gives
  // ".000000005".
  const auto fraction = static_cast<long long>((local - whole).count());  // 0 … 999,999,999 ns
  char digits[48];
  if (fraction % 1'000'000 == 0) {
    if (fraction != 0) std::snprintf(digits, sizeof digits, ".%03lld", fraction / 1'000'000);
    else digits[0] = '\0';
  } else if (fraction % 1'000 == 0) {
    std::snprintf(digits, sizeof digits, ".%06lld", fraction / 1'000);
  } else {
    std::snprintf(digits, sizeof digits, ".%09lld", fraction);
  }
  text += digits;

  // The offset is in seconds, and any seconds beyond whole minutes are dropped: 3600 prints
  // "+01:00", and a zero offset prints "+00:00" rather than "Z".
  const auto offset = static_cast<long long>(zoned.get_info().offset.count());
  const long long magnitude = std::llabs(offset);
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02lld:%02lld", offset < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
  text += zone;
  return text;
}

std::string report_now_text() { return format_report_instant(platform::clock().now()); }

}  // namespace tavrel::reporting
