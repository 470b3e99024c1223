// Fuzz target: arbitrary texts through the attendance time readers. The input is a date key and a
// time key separated by the first '|' (no separator: the whole input is tried as each, with a
// fixed partner). Checked on every input: nothing throws; a minute of the day lies in 0..1439 and
// comes only from a 5- or 8-character text; an instant returned converts back, in the attendance
// zone, to the same wall-clock date and time.

#include <date/date.h>
#include <date/tz.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "attendance/local_time.hpp"

namespace {

using tavrel::attendance::kAttendanceTimeZone;
using tavrel::attendance::parse_local_datetime;
using tavrel::attendance::parse_time_minutes;

void check_minutes(std::string_view text) {
  const auto minutes = parse_time_minutes(text);
  if (!minutes) return;
  if (*minutes < 0 || *minutes > 1439) std::abort();
  if (text.size() != 5 && text.size() != 8) std::abort();
}

void check_instant(std::string_view date_key, std::string_view time_key) {
  const auto instant = parse_local_datetime(date_key, time_key);
  if (!instant) return;
  std::istringstream stream(instant.value());
  date::sys_seconds utc;
  stream >> date::parse("%Y-%m-%dT%H:%M:%SZ", utc);
  if (stream.fail()) std::abort();
  const auto local = date::make_zoned(date::locate_zone(kAttendanceTimeZone), utc).get_local_time();
  std::string wall_time(time_key);
  if (wall_time.size() == 5) wall_time += ":00";
  if (date::format("%Y-%m-%d", local) != date_key) std::abort();
  if (date::format("%H:%M:%S", local) != wall_time) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t separator = input.find('|');
  if (separator == std::string_view::npos) {
    check_minutes(input);
    check_instant(input, "08:30");
    check_instant("2025-06-16", input);
    return 0;
  }
  const std::string_view date_key = input.substr(0, separator);
  const std::string_view time_key = input.substr(separator + 1);
  check_minutes(time_key);
  check_instant(date_key, time_key);
  return 0;
}
