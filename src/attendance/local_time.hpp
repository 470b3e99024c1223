#pragma once

// Local times of punches and schedules: minute-of-day texts and the fixed zone of the company.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrel::attendance {

inline constexpr int kMinutesPerHour = 60;

// The zone every attendance date and time is local to.
inline constexpr std::string_view kAttendanceTimeZone = "Africa/Casablanca";

inline constexpr const char* kInvalidDate = "Date invalide.";
inline constexpr const char* kInvalidTime = "Heure invalide.";
inline constexpr const char* kAmbiguousLocalTime = "Heure locale ambiguë ou inexistante.";

// A wall-clock time of day read from "HH:MM" or "HH:MM:SS" (24-hour, two digits each).
struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
};

// The time of an exactly 5-character "HH:MM" or 8-character "HH:MM:SS" text, else nothing.
std::optional<TimeOfDay> parse_time_of_day(std::string_view text);

// Minutes after midnight (0 to 1439) of such a text; seconds are dropped, not rounded.
std::optional<int> parse_time_minutes(std::string_view text);

// The UTC instant "YYYY-MM-DDTHH:MM:SSZ" of a local date key and time key in the attendance zone.
// Failures: "Date invalide.", "Heure invalide.", "Heure locale ambiguë ou inexistante." (a time
// skipped or repeated by a clock change) and "Impossible de terminer cette opération." when the
// zone cannot be loaded.
Result<std::string> parse_local_datetime(std::string_view date_key, std::string_view time_key);

}  // namespace tavrel::attendance
