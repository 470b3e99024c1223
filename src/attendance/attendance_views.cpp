#include "attendance/attendance_views.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "access/rbac.hpp"
#include "attendance/attendance_engine.hpp"
#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/unicode_text.hpp"
#include "database/column_reads.hpp"
#include "database/transaction_steps.hpp"

namespace tavrel::attendance {

namespace {

constexpr double kFullRate = 100.0;

// The 21 columns of a summary row, then the joins every view shares.
constexpr std::string_view kSummaryColumns =
    "SELECT s.id, e.id, e.matricule, e.first_name, e.last_name, e.photo_path, d.name as department_name, "
    "p.title as position_title, s.date_key, ws.name as schedule_name, s.first_check_in, s.last_check_out, "
    "s.expected_minutes, s.worked_minutes, s.late_minutes, s.early_departure_minutes, s.overtime_minutes, "
    "s.absence_minutes, s.status, s.is_manually_locked, s.lock_reason ";
constexpr std::string_view kDescriptiveJoins =
    "LEFT JOIN work_schedules ws ON ws.id = s.schedule_id "
    "LEFT JOIN departments d ON d.id = e.department_id "
    "LEFT JOIN positions p ON p.id = e.position_id ";

constexpr std::array<std::string_view, 6> kMinuteKeys = {"expected_minutes", "worked_minutes",
                                                         "late_minutes",     "early_departure_minutes",
                                                         "overtime_minutes", "absence_minutes"};
constexpr int kFirstMinuteColumn = 12;

// An employee belongs to a day from his hire date on; one without a hire date belongs to every day.
// Parameter 1 is the day's date key.
constexpr std::string_view kHiredByTheDay = "(e.hire_date IS NULL OR e.hire_date <= ?1)";

// A row of the daily query, read whole before any of it is written (an unreadable column leaves
// the row out): the summary's columns may all be null (no summary for the day).
struct BoardRow {
  std::string id;
  std::string employee_id;
  std::string matricule;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> photo_path;
  std::optional<std::string> department_name;
  std::optional<std::string> position_title;
  std::string date_key;
  std::optional<std::string> schedule_name;
  std::optional<std::string> first_check_in;
  std::optional<std::string> last_check_out;
  std::array<std::int32_t, kMinuteKeys.size()> minutes{};
  std::string status;
  bool is_manually_locked = false;
  std::optional<std::string> lock_reason;
};

void read_board_row(const database::Statement& row, std::string_view date_key, BoardRow& out) {
  out.id = database::read_optional_text(row, 0).value_or("");
  out.employee_id = database::read_text(row, 1);
  out.matricule = database::read_text(row, 2);
  out.first_name = database::read_text(row, 3);
  out.last_name = database::read_text(row, 4);
  out.photo_path = database::read_optional_text(row, 5);
  out.department_name = database::read_optional_text(row, 6);
  out.position_title = database::read_optional_text(row, 7);
  out.date_key = database::read_optional_text(row, 8).value_or(std::string(date_key));
  out.schedule_name = database::read_optional_text(row, 9);
  out.first_check_in = database::read_optional_text(row, 10);
  out.last_check_out = database::read_optional_text(row, 11);
  for (std::size_t index = 0; index < kMinuteKeys.size(); ++index) {
    out.minutes[index] = database::read_optional_int32(row, kFirstMinuteColumn + static_cast<int>(index)).value_or(0);
  }
  out.status = database::read_optional_text(row, 18).value_or(std::string(kStatusAbsent));
  out.is_manually_locked = row.is_null(19) ? false : row.get_int64(19) == 1;
  out.lock_reason = database::read_optional_text(row, 20);
}

void write_board_row(core::JsonWriter& out, const BoardRow& row) {
  out.begin_object()
      .key("id")
      .string(row.id)
      .key("employee_id")
      .string(row.employee_id)
      .key("matricule")
      .string(row.matricule)
      .key("first_name")
      .string(row.first_name)
      .key("last_name")
      .string(row.last_name)
      .key("photo_path")
      .optional_string(row.photo_path)
      .key("department_name")
      .optional_string(row.department_name)
      .key("position_title")
      .optional_string(row.position_title)
      .key("date_key")
      .string(row.date_key)
      .key("schedule_name")
      .optional_string(row.schedule_name)
      .key("first_check_in")
      .optional_string(row.first_check_in)
      .key("last_check_out")
      .optional_string(row.last_check_out);
  for (std::size_t index = 0; index < kMinuteKeys.size(); ++index) {
    out.key(kMinuteKeys[index]).integer(row.minutes[index]);
  }
  out.key("status")
      .string(row.status)
      .key("is_manually_locked")
      .boolean(row.is_manually_locked)
      .key("lock_reason")
      .optional_string(row.lock_reason)
      .end_object();
}

// A row of the monthly query: every summary column is required except the descriptive ones.
Json monthly_row(const database::Statement& row) {
  Json item = Json::object();
  item["id"] = database::read_text(row, 0);
  item["employee_id"] = database::read_text(row, 1);
  item["matricule"] = database::read_text(row, 2);
  item["first_name"] = database::read_text(row, 3);
  item["last_name"] = database::read_text(row, 4);
  item["photo_path"] = optional_json(database::read_optional_text(row, 5));
  item["department_name"] = optional_json(database::read_optional_text(row, 6));
  item["position_title"] = optional_json(database::read_optional_text(row, 7));
  item["date_key"] = database::read_text(row, 8);
  item["schedule_name"] = optional_json(database::read_optional_text(row, 9));
  item["first_check_in"] = optional_json(database::read_optional_text(row, 10));
  item["last_check_out"] = optional_json(database::read_optional_text(row, 11));
  for (std::size_t index = 0; index < kMinuteKeys.size(); ++index) {
    item[std::string(kMinuteKeys[index])] = database::read_int32(row, kFirstMinuteColumn + static_cast<int>(index));
  }
  item["status"] = database::read_text(row, 18);
  item["is_manually_locked"] = database::read_int32(row, 19) == 1;
  item["lock_reason"] = optional_json(database::read_optional_text(row, 20));
  return item;
}

// Reads every row it can: an unreadable row is left out, a failed step throws (the view's failure).
template <typename ReadRow>
Json read_rows(database::Statement& rows, ReadRow read_row) {
  Json items = Json::array();
  database::for_each_readable_row(rows, read_row, [&items](Json item) { items.push_back(std::move(item)); });
  return items;
}

bool counts_as_present(std::string_view status) {
  return status == kStatusPresent || status == kStatusLate || status == kStatusHalfDay;
}

// The day's counts, kept as the rows are written.
struct BoardCounts {
  std::int64_t total = 0;
  std::int64_t present = 0;
  std::int64_t late = 0;
  std::int64_t absent = 0;
  std::int64_t rest_or_leave = 0;

  void count(std::string_view status) {
    ++total;
    if (counts_as_present(status)) {
      ++present;
      if (status == kStatusLate) ++late;
    } else if (status == kStatusAbsent) {
      ++absent;
    } else {
      ++rest_or_leave;
    }
  }
};

void write_board_stats(core::JsonWriter& out, const BoardCounts& counts) {
  const std::int64_t base = counts.total - counts.rest_or_leave;
  const double rate = base <= 0 ? kFullRate
                                : std::round(static_cast<double>(counts.present) / static_cast<double>(base) *
                                             kFullRate);
  out.begin_object()
      .key("total_employees")
      .integer(clamp32(counts.total))
      .key("present_count")
      .integer(clamp32(counts.present))
      .key("late_count")
      .integer(clamp32(counts.late))
      .key("absent_count")
      .integer(clamp32(counts.absent))
      .key("rest_or_leave_count")
      .integer(clamp32(counts.rest_or_leave))
      .key("attendance_rate")
      .number(rate)
      .end_object();
}

// Computes the summary of every active employee, hired by the day, who has none for it, inside the
// caller's transaction, so that a large company opening a new day pays one commit, not one per
// employee. An engine failure that is the employee's own (a schedule it refuses, a date that does
// not exist) leaves that employee without a summary. A failure that is not (a full disk, an I/O
// error, no memory, the transaction rolled back by the engine), like a failure of the fill's own
// statements, ends the fill; the caller then keeps none of it.
Status fill_day(database::Connection& connection, std::string_view date_key) {
  try {
    std::vector<std::string> active_ids;
    {
      auto ids = connection.prepare("SELECT e.id FROM employees e WHERE e.status = 'active' AND " +
                                    std::string(kHiredByTheDay));
      ids.bind(1, date_key);
      while (ids.step()) active_ids.push_back(ids.get_text(0));
    }
    for (const std::string& employee_id : active_ids) {
      bool exists = false;
      {
        auto check = connection.prepare(
            "SELECT EXISTS(SELECT 1 FROM attendance_daily_summaries WHERE employee_id = ?1 AND date_key = ?2)");
        check.bind(1, employee_id).bind(2, date_key);
        exists = check.step() && check.get_int64(0) == 1;
      }
      if (exists) continue;
      (void)recompute_daily_summary(connection, employee_id, date_key, std::nullopt);
      if (database::bulk_write_must_stop(connection)) return fail(std::string(kRequestFailed));
    }
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));  // the view's own statement failed: nothing is kept
  }
  return {};
}

}  // namespace

Result<core::WrittenJson> get_daily_attendance(const database::Database& database, std::string_view user_id,
                                               std::string_view date_key, const DailyFilters& filters) {
  if (auto allowed = access::check_command_permission(database, user_id, "attendance.view"); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  // The fill and the board read from it are one transaction: the day is kept filled only with a
  // board answered, and a board answered only from a fill that is kept.
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kRequestFailed));
  if (auto filled = fill_day(c, date_key); !filled) return fail(std::move(filled).error());

  std::string sql(kSummaryColumns);
  sql += "FROM employees e LEFT JOIN attendance_daily_summaries s ON s.employee_id = e.id AND s.date_key = ?1 ";
  sql += kDescriptiveJoins;
  sql += "WHERE e.status = 'active' AND ";
  sql += kHiredByTheDay;
  std::vector<std::string> bound;
  if (filters.department_id && !filters.department_id->empty()) {
    sql += " AND e.department_id = ?";
    bound.push_back(*filters.department_id);
  }
  if (filters.status && !filters.status->empty() && *filters.status != "ALL") {
    sql += " AND s.status = ?";
    bound.push_back(*filters.status);
  }
  if (filters.query) {
    const std::string trimmed(core::trim_white_space(*filters.query));
    if (!trimmed.empty()) {
      sql += " AND (e.first_name LIKE ? OR e.last_name LIKE ? OR e.matricule LIKE ?)";
      const std::string pattern = "%" + trimmed + "%";
      bound.insert(bound.end(), 3, pattern);
    }
  }
  sql += " ORDER BY d.name ASC, e.last_name ASC, e.first_name ASC";

  core::JsonWriter out;
  try {
    auto rows = c.prepare(sql);
    rows.bind(1, date_key);
    for (std::size_t index = 0; index < bound.size(); ++index) rows.bind(static_cast<int>(index) + 2, bound[index]);
    // {items, stats}, written row by row. Every row it can read: an unreadable row is left out; a
    // failed step is the view's failure, never a shorter board.
    out.begin_object().key("items").begin_array();
    BoardRow row;
    BoardCounts counts;
    database::for_each_readable_row(
        rows, [&](const database::Statement& read) { read_board_row(read, date_key, row); },
        [&] {
          write_board_row(out, row);
          counts.count(row.status);
        });
    out.end_array().key("stats");
    write_board_stats(out, counts);
    out.end_object();
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
  if (!database::commit_transaction(transaction)) return fail(std::string(kRequestFailed));
  return core::WrittenJson{out.take()};
}

Result<Json> get_employee_monthly_attendance(const database::Database& database, std::string_view user_id,
                                             std::string_view employee_id, std::int32_t year, std::int32_t month) {
  if (auto allowed = access::check_command_permission(database, user_id, "attendance.view"); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;

  char pattern[32];
  std::snprintf(pattern, sizeof(pattern), "%04d-%02d-%%", static_cast<int>(year), static_cast<int>(month));
  std::string sql(kSummaryColumns);
  sql += "FROM attendance_daily_summaries s JOIN employees e ON e.id = s.employee_id ";
  sql += kDescriptiveJoins;
  sql += "WHERE s.employee_id = ?1 AND s.date_key LIKE ?2 ORDER BY s.date_key ASC";
  try {
    auto rows = c.prepare(sql);
    rows.bind(1, employee_id).bind(2, std::string_view(pattern));
    Json summaries = read_rows(rows, monthly_row);
    std::int64_t worked = 0, expected = 0, late = 0, overtime = 0, absence = 0, present_days = 0, absent_days = 0;
    for (const Json& day : summaries) {
      worked += day["worked_minutes"].get<std::int64_t>();
      expected += day["expected_minutes"].get<std::int64_t>();
      late += day["late_minutes"].get<std::int64_t>();
      overtime += day["overtime_minutes"].get<std::int64_t>();
      absence += day["absence_minutes"].get<std::int64_t>();
      const std::string& status = day["status"].get_ref<const std::string&>();
      if (counts_as_present(status)) ++present_days;
      if (status == kStatusAbsent) ++absent_days;
    }
    Json result = Json::object();
    result["summaries"] = std::move(summaries);
    result["total_worked_minutes"] = clamp32(worked);
    result["total_expected_minutes"] = clamp32(expected);
    result["total_late_minutes"] = clamp32(late);
    result["total_overtime_minutes"] = clamp32(overtime);
    result["total_absence_minutes"] = clamp32(absence);
    result["present_days"] = clamp32(present_days);
    result["absent_days"] = clamp32(absent_days);
    return result;
  } catch (const database::SqliteError&) {
    return fail(std::string(kRequestFailed));
  }
}

}  // namespace tavrel::attendance
