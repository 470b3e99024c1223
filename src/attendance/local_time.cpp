/*
 * Parses the wall-clock times of punches and turns a local date and time into a UTC instant in the
 * attendance zone. parse_time_of_day checks the fixed-width digit fields, and parse_time_minutes
 * and parse_local_datetime build on it. The latter also uses core::parse_date_key and the date/tz
 * zone database.
 */
#include "attendance/local_time.hpp"

#include <date/date.h>
#include <date/tz.h>

#include <chrono>
#include <stdexcept>

#include "core/date_keys.hpp"
#include "core/errors.hpp"

namespace tavrel::attendance {

namespace {

constexpr int kHoursPerDay = 24;
constexpr int kSecondsPerMinute = 60;
constexpr std::size_t kShortTimeLength = 5;  // "HH:MM"
constexpr std::size_t kLongTimeLength = 8;   // "HH:MM:SS"

// Two ASCII digits at `at`, or -1.
int two_digits(std::string_view text, std::size_t at) {
  // Callers check the length first, so at + 1 always lies inside the text: offsets 0 and 3 need 5
  // characters and offset 6 needs 8.
  const char high = text[at];
  const char low = text[at + 1];
  if (high < '0' || high > '9' || low < '0' || low > '9') return -1;
  return (high - '0') * 10 + (low - '0');
}

}  // namespace

std::optional<TimeOfDay> parse_time_of_day(std::string_view text) {
  if (text.size() != kShortTimeLength && text.size() != kLongTimeLength) return std::nullopt;
  TimeOfDay time;
  time.hours = two_digits(text, 0);
  time.minutes = two_digits(text, 3);
  // A non-digit anywhere gives -1 and fails the range test, so "1a:30" is refused, and "24:00" is
  // refused by the upper bound.
  if (text[2] != ':' || time.hours < 0 || time.hours >= kHoursPerDay || time.minutes < 0 ||
      time.minutes >= kMinutesPerHour) {
    return std::nullopt;
  }
  // Seconds stay 0 for a short text, so "08:30" and "08:30:00" give the same time.
  if (text.size() == kLongTimeLength) {
    time.seconds = two_digits(text, 6);
    if (text[5] != ':' || time.seconds < 0 || time.seconds >= kSecondsPerMinute) return std::nullopt;
  }
  return time;
}

std::optional<int> parse_time_minutes(std::string_view text) {
  const auto time = parse_time_of_day(text);
  if (!time) return std::nullopt;
  // Example: "13:45:59" gives 13 * 60 + 45 = 825; the 59 seconds are dropped.
  return time->hours * kMinutesPerHour + time->minutes;
}

Result<std::string> parse_local_datetime(std::string_view date_key, std::string_view time_key) {
  const auto day = core::parse_date_key(date_key);
  if (!day) return fail(std::string(kInvalidDate));
  const auto time = parse_time_of_day(time_key);
  if (!time) return fail(std::string(kInvalidTime));

  const date::year_month_day local_day{date::year{static_cast<int>(day->year())},
                                       date::month{static_cast<unsigned>(day->month())},
                                       date::day{static_cast<unsigned>(day->day())}};
  // The sum is a local time with no zone yet; the zone's offset is applied only after get_info.
  const date::local_seconds wall = date::local_days{local_day} + std::chrono::hours{time->hours} +
                                   std::chrono::minutes{time->minutes} + std::chrono::seconds{time->seconds};
  try {
    const date::time_zone* zone = date::locate_zone(kAttendanceTimeZone);
    const date::local_info info = zone->get_info(wall);
    // A time in a gap or an overlap of a clock change comes back nonexistent or ambiguous, and
    // both are refused rather than guessed.
    if (info.result != date::local_info::unique) return fail(std::string(kAmbiguousLocalTime));
    // UTC is local minus offset: with an offset of +1 hour, local 09:00:00 becomes 08:00:00Z.
    const date::sys_seconds instant{wall.time_since_epoch() - info.first.offset};
    return date::format("%Y-%m-%dT%H:%M:%SZ", instant);
  } catch (const std::runtime_error&) {  // the zone database cannot be read or lacks the zone
    return fail(std::string(kOperationFailed));
  }
}

}  // namespace tavrel::attendance
