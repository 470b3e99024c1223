/*
 * Recomputes and stores one employee's attendance summary for one date from that day's resolved
 * schedule, punches and approved leave. recompute_daily_summary returns early when the stored
 * summary is manually locked, pairs IN and OUT punches into worked minutes, then derives the
 * figures and a status. Every database failure becomes kOperationFailed. The upsert can run inside
 * a caller's transaction, so a failed connection blocks the write rather than letting the summary
 * commit alone.
 */
#include "attendance/attendance_engine.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "attendance/local_time.hpp"
#include "attendance/schedule_resolution.hpp"
#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "database/column_reads.hpp"
#include "database/transaction_steps.hpp"
#include "platform/random.hpp"

namespace tavrel::attendance {

namespace {

// A day reaching its expected time within this margin is a full day.
constexpr std::int64_t kFullDayMarginMinutes = 30;
// The break is deducted only from a day punched as one span (an IN and an OUT at most).
constexpr std::size_t kMaxPunchesForBreakDeduction = 2;

// type is already full-uppercased by day_punches; time_key is the stored text.
struct Punch {
  std::string type;
  std::string time_key;
};

// What the engine writes for one day, computed in 64 bits and narrowed at the end.
struct DayFigures {
  // All minutes start at zero and the status at absent; each branch of recompute_daily_summary
  // sets only the figures it needs.
  std::int64_t expected = 0;
  std::int64_t worked = 0;
  std::int64_t late = 0;
  std::int64_t early = 0;
  std::int64_t overtime = 0;
  std::int64_t absence = 0;
  std::string_view status = kStatusAbsent;
};

// Compared against the uppercased type; any other type is skipped in pairing but still counts
// toward punches.empty() and punches.size().
bool is_in_punch(std::string_view upper) { return upper == "CHECK_IN" || upper == "MANUAL_IN"; }
bool is_out_punch(std::string_view upper) { return upper == "CHECK_OUT" || upper == "MANUAL_OUT"; }

// The lock flag of the stored summary; absent when there is none.
std::optional<std::int64_t> stored_lock_flag(database::Connection& connection, std::string_view employee_id,
                                             std::string_view date_key) {
  // Absent when no summary row exists; a row whose flag is NULL reads as 0, that is, unlocked.
  auto query = connection.prepare(
      "SELECT is_manually_locked FROM attendance_daily_summaries WHERE employee_id = ?1 AND date_key = ?2");
  query.bind(1, employee_id).bind(2, date_key);
  if (!query.step()) return std::nullopt;
  return query.is_null(0) ? std::optional<std::int64_t>(0) : std::optional<std::int64_t>(query.get_int64(0));
}

std::vector<Punch> day_punches(database::Connection& connection, std::string_view employee_id,
                               std::string_view date_key) {
  // Sorted by UTC timestamp, then by time key on ties, so the pairing loop sees the punches in
  // time order.
  auto query = connection.prepare(
      "SELECT event_type, time_key FROM attendance_events WHERE employee_id = ?1 AND date_key = ?2 "
      "ORDER BY timestamp_utc ASC, time_key ASC");
  query.bind(1, employee_id).bind(2, date_key);
  std::vector<Punch> punches;
  while (query.step())
    punches.push_back({core::full_uppercase(database::read_text(query, 0)), database::read_text(query, 1)});
  return punches;
}

void upsert_summary(database::Connection& connection, std::string_view employee_id, std::string_view date_key,
                    const std::optional<DaySchedule>& rule, const std::optional<std::string>& first_in,
                    const std::optional<std::string>& last_out, const DayFigures& figures, std::int64_t break_minutes,
                    std::optional<std::string_view> updated_by) {
  // The id is new on every call, but on conflict the existing row keeps its own id, since id is
  // not in the update set. A row locked after the early check is still left untouched by the WHERE
  // clause, and an inserted row always starts unlocked.
  auto upsert = connection.prepare(
      "INSERT INTO attendance_daily_summaries (id, employee_id, date_key, schedule_id, first_check_in, "
      "last_check_out, expected_minutes, worked_minutes, break_minutes, late_minutes, early_departure_minutes, "
      "overtime_minutes, absence_minutes, status, is_manually_locked, updated_by, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, 0, ?15, "
      "strftime('%Y-%m-%dT%H:%M:%SZ', 'now')) "
      "ON CONFLICT(employee_id, date_key) DO UPDATE SET schedule_id = excluded.schedule_id, "
      "first_check_in = excluded.first_check_in, last_check_out = excluded.last_check_out, "
      "expected_minutes = excluded.expected_minutes, worked_minutes = excluded.worked_minutes, "
      "break_minutes = excluded.break_minutes, late_minutes = excluded.late_minutes, "
      "early_departure_minutes = excluded.early_departure_minutes, overtime_minutes = excluded.overtime_minutes, "
      "absence_minutes = excluded.absence_minutes, status = excluded.status, updated_by = excluded.updated_by, "
      "updated_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE is_manually_locked = 0");
  // The 64-bit figures leave 64 bits only here, each through clamp32.
  upsert.bind(1, platform::new_uuid_v4())
      .bind(2, employee_id)
      .bind(3, date_key)
      .bind(4, rule ? std::optional<std::string>(rule->schedule_id) : std::nullopt)
      .bind(5, first_in)
      .bind(6, last_out)
      .bind(7, clamp32(figures.expected))
      .bind(8, clamp32(figures.worked))
      .bind(9, clamp32(break_minutes))
      .bind(10, clamp32(figures.late))
      .bind(11, clamp32(figures.early))
      .bind(12, clamp32(figures.overtime))
      .bind(13, clamp32(figures.absence))
      .bind(14, figures.status);
  // An absent updated_by is stored as SQL NULL.
  if (updated_by) {
    upsert.bind(15, *updated_by);
  } else {
    upsert.bind(15, nullptr);
  }
  upsert.run();
}

}  // namespace

// True only for an approved request whose leave type impacts attendance and whose start and end
// dates enclose the date key. Dates are compared as text, so this holds only for keys that sort as
// text in date order.
bool has_attendance_leave(database::Connection& connection, std::string_view employee_id, std::string_view date_key) {
  auto query = connection.prepare(
      "SELECT EXISTS(SELECT 1 FROM leave_requests r JOIN leave_types t ON t.id=r.leave_type_id "
      "WHERE r.employee_id=?1 AND r.status='APPROVED' AND t.impacts_attendance=1 AND r.start_date<=?2 "
      "AND r.end_date>=?2)");
  query.bind(1, employee_id).bind(2, date_key);
  return query.step() && query.get_int64(0) == 1;
}

Status recompute_daily_summary(database::Connection& connection, std::string_view employee_id,
                               std::string_view date_key, std::optional<std::string_view> updated_by) {
  // Read before any query, so that the write guard can tell whether the caller's transaction has
  // since been rolled back.
  const bool in_callers_transaction = connection.in_transaction();
  try {
    // A locked day returns success without any change; no row, a NULL flag or 0 go on to the
    // recomputation.
    if (stored_lock_flag(connection, employee_id, date_key) == std::optional<std::int64_t>(1)) return {};
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }

  auto resolved = resolve_employee_schedule(connection, employee_id, date_key);
  if (!resolved) return fail(std::move(resolved).error());
  const std::optional<DaySchedule>& rule = resolved.value();

  // The day's parameters. Without a schedule the day is a workday that expects nothing.
  const bool workday = rule ? rule->is_workday : true;
  const std::int64_t break_minutes = rule ? rule->break_minutes : 0;
  std::optional<int> start;
  std::optional<int> end;
  // Times are parsed only on a workday whose rule has both; a time that fails to parse leaves the
  // day unusable, so it expects 0.
  if (rule && workday && rule->start && rule->end) {
    start = parse_time_minutes(*rule->start);
    end = parse_time_minutes(*rule->end);
  }
  const bool usable = start && end;
  // An overnight rule is refused: 22:00 to 06:00 gives end 360, which is not after start 1320.
  if (usable && *end <= *start) return fail(std::string(kOvernightSchedule));
  // Example: 08:00 to 17:00 with a 60-minute break gives 1020 − 480 − 60 = 480; a break longer
  // than the span gives 0.
  const std::int64_t expected =
      usable ? std::max<std::int64_t>(0, std::int64_t{*end} - *start - break_minutes) : 0;

  std::vector<Punch> punches;
  try {
    punches = day_punches(connection, employee_id, date_key);
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
  bool on_leave = false;
  try {
    on_leave = has_attendance_leave(connection, employee_id, date_key);
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }

  // Pair the punches: an OUT closes the span opened by the earliest IN still open.
  std::optional<std::string> first_in;
  std::optional<std::string> last_out;
  bool open = false;
  bool any_in = false;
  bool any_out = false;
  std::int64_t open_minute = 0;
  std::int64_t worked = 0;
  // Example: IN 08:00, IN 08:30, OUT 12:00 gives 240, since a second IN does not move the open
  // minute. An OUT with no span open only sets last_out, and a time that fails to parse counts as
  // minute 0.
  for (const Punch& punch : punches) {
    const std::int64_t minute = parse_time_minutes(punch.time_key).value_or(0);
    if (is_in_punch(punch.type)) {
      any_in = true;
      if (!first_in) first_in = punch.time_key;
      if (!open) open_minute = minute;
      open = true;
    } else if (is_out_punch(punch.type)) {
      any_out = true;
      last_out = punch.time_key;
      // An OUT at or before the open minute closes the span without adding time.
      if (open && minute > open_minute) worked += minute - open_minute;
      open = false;
    }
  }
  // Example: IN 08:00 and OUT 17:30 give 570, which is over 480, so 510 are kept after the
  // 60-minute break. Three or more punches keep the raw total.
  if (worked > expected && break_minutes > 0 && punches.size() <= kMaxPunchesForBreakDeduction) {
    worked = std::max<std::int64_t>(0, worked - break_minutes);
  }

  DayFigures figures;
  if (usable) {
    const std::int64_t grace_late = rule->grace_period_late_minutes;
    const std::int64_t grace_early = rule->grace_period_early_leave_minutes;
    const auto first_in_minute = first_in ? parse_time_minutes(*first_in) : std::nullopt;
    // Lateness counts from the start, not from the grace edge: with start 480 and grace 10, an IN
    // at 495 is 15 late and an IN at 488 is 0.
    if (first_in_minute && *first_in_minute > std::int64_t{*start} + grace_late) {
      figures.late = std::int64_t{*first_in_minute} - *start;
    }
    const auto last_out_minute = last_out ? parse_time_minutes(*last_out) : std::nullopt;
    // Early departure likewise counts from the end: with end 1020 and grace 10, an OUT at 1000 is
    // 20 early.
    if (last_out_minute && *last_out_minute < std::int64_t{*end} - grace_early) {
      figures.early = std::int64_t{*end} - *last_out_minute;
    }
  }

  // On a rest day, every worked minute is overtime, and nothing is expected or absent.
  if (!workday) {
    if (punches.empty()) {
      figures.status = kStatusRestDay;
    } else {
      figures.status = kStatusPresent;
      figures.worked = worked;
      figures.overtime = worked;
    }
  } else if (punches.empty()) {
    figures.expected = expected;
    figures.status = on_leave ? kStatusOnLeave : kStatusAbsent;
    figures.absence = on_leave ? 0 : expected;
  } else {
    figures.expected = expected;
    figures.worked = worked;
    figures.overtime = std::max<std::int64_t>(0, worked - expected);
    const std::string_view by_lateness = figures.late > 0 ? kStatusLate : kStatusPresent;
    // At least 1, so that a day expecting nothing is not split by a zero threshold.
    const std::int64_t half = std::max<std::int64_t>(1, expected / 2);
    // Only IN punches and nothing closed: the employee counts as present or late, with no absence.
    if (worked == 0 && !any_out && any_in) {
      figures.status = by_lateness;
    } else if (worked < half) {
      figures.status = by_lateness;
      figures.absence = std::max<std::int64_t>(0, expected - worked);
    } else if (worked >= expected - kFullDayMarginMinutes) {
      figures.status = by_lateness;
    } else {
      figures.status = kStatusHalfDay;
      figures.absence = std::max<std::int64_t>(0, expected - worked);
    }
  }

  // Nothing is written once the connection has met a failure that was not a row's own, or has left
  // the caller's transaction (the engine rolled it back by itself): the summary would then commit on
  // its own, without the rest of the caller's call.
  const bool must_not_write = in_callers_transaction ? database::bulk_write_must_stop(connection)
                                                     : connection.database_failure() != 0;
  // Returning a failure here keeps a summary from being written on a connection that has failed or
  // has lost the caller's transaction.
  if (must_not_write) return fail(std::string(kOperationFailed));
  try {
    upsert_summary(connection, employee_id, date_key, rule, first_in, last_out, figures, break_minutes, updated_by);
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
  return {};
}

}  // namespace tavrel::attendance
