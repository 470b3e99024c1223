#pragma once

// Work schedules kept by the office: the weekly timetable record, its checks, its save and its list.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/database.hpp"
#include "invoke/decoding.hpp"

namespace tavrel::attendance {

inline constexpr const char* kInvalidSchedule = "Planning invalide.";
inline constexpr const char* kInvalidBreak = "Pause invalide.";
inline constexpr const char* kInvalidStartTime = "Heure de début invalide.";
inline constexpr const char* kInvalidEndTime = "Heure de fin invalide.";
inline constexpr const char* kScheduleCrossesMidnight =
    "Les horaires traversant minuit nécessitent un traitement spécifique et ne sont pas pris en charge.";
inline constexpr const char* kBreakLongerThanDay = "Pause supérieure à la durée du planning.";

// Limits of the header and of a day's break, in minutes.
inline constexpr std::int32_t kMinutesPerWeek = 10080;
inline constexpr std::int32_t kMinutesPerDay = 1440;

// The schedule as the screen sends it (snake_case keys); every field but `name` may be absent or
// null and then takes its default (see `ScheduleFields`). The weekdays come Monday first.
struct SaveWorkSchedulePayload {
  std::optional<std::string> id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> schedule_type;
  std::optional<std::int32_t> weekly_hours;
  std::optional<std::int32_t> grace_period_late_minutes;
  std::optional<std::int32_t> grace_period_early_leave_minutes;
  std::optional<std::string> monday_start;
  std::optional<std::string> monday_end;
  std::optional<std::int32_t> monday_break_minutes;
  std::optional<bool> monday_is_workday;
  std::optional<std::string> tuesday_start;
  std::optional<std::string> tuesday_end;
  std::optional<std::int32_t> tuesday_break_minutes;
  std::optional<bool> tuesday_is_workday;
  std::optional<std::string> wednesday_start;
  std::optional<std::string> wednesday_end;
  std::optional<std::int32_t> wednesday_break_minutes;
  std::optional<bool> wednesday_is_workday;
  std::optional<std::string> thursday_start;
  std::optional<std::string> thursday_end;
  std::optional<std::int32_t> thursday_break_minutes;
  std::optional<bool> thursday_is_workday;
  std::optional<std::string> friday_start;
  std::optional<std::string> friday_end;
  std::optional<std::int32_t> friday_break_minutes;
  std::optional<bool> friday_is_workday;
  std::optional<std::string> saturday_start;
  std::optional<std::string> saturday_end;
  std::optional<std::int32_t> saturday_break_minutes;
  std::optional<bool> saturday_is_workday;
  std::optional<std::string> sunday_start;
  std::optional<std::string> sunday_end;
  std::optional<std::int32_t> sunday_break_minutes;
  std::optional<bool> sunday_is_workday;
  std::optional<bool> is_active;
  std::optional<bool> is_default;

  static constexpr std::string_view kRecordName = "SaveWorkSchedulePayload";
  static void describe(invoke::RecordFields<SaveWorkSchedulePayload>& f);
};

// One weekday as it will be stored.
struct ScheduleDay {
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::int32_t break_minutes = 0;
  bool is_workday = false;
};

// The schedule as it will be stored: the payload with every default applied.
struct ScheduleFields {
  std::optional<std::string> id;
  std::string name;
  std::optional<std::string> description;
  std::string schedule_type;
  std::int32_t weekly_hours = 0;
  std::int32_t grace_period_late_minutes = 0;
  std::int32_t grace_period_early_leave_minutes = 0;
  std::array<ScheduleDay, 7> days;  // Monday first
  bool is_active = true;
  bool is_default = false;
};

ScheduleFields with_defaults(const SaveWorkSchedulePayload& payload);

// The text of the first failed check of one weekday, or nothing when the day is acceptable.
std::optional<std::string> validate_schedule_day(bool is_workday, const std::optional<std::string>& start,
                                                 const std::optional<std::string>& end, std::int32_t break_minutes);

// Creates the schedule (no `id`) or rewrites the one named by `id`, after checking the header and
// every weekday as they will be stored; with `is_default` it becomes the only default schedule.
// Needs "attendance.manage". Answers the schedule's id. The audit row ("CREATE" or "UPDATE") is
// written in the save's transaction: when it fails ("Unable to record audit event.") nothing is
// saved. An `id` that names no schedule changes nothing: "Impossible de terminer cette opération.".
Result<std::string> save_work_schedule(const database::Database& database, std::string_view user_id,
                                       const SaveWorkSchedulePayload& payload);

// Every schedule, the default first, then by name (byte order); snake_case keys in column order.
// Needs "attendance.view". Unreadable rows are left out.
Result<Json> list_work_schedules(const database::Database& database, std::string_view user_id);

}  // namespace tavrel::attendance
