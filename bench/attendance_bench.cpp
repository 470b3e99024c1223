// The attendance engine and the day board, each beside a floor measured in the same run:
//  - a month (June 2025) recomputed for 500 employees with four punches on every workday, against
//    the same reads and one upsert per employee-day with no logic;
//  - get_daily_attendance for 10,000 active employees, on a day never opened (the fill writes one
//    summary each, in one transaction) and on a day already filled, against the same upserts in one
//    bare transaction, the bare list query, the existence checks a second open makes, and the same
//    upserts autocommitted one by one.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "attendance/attendance_engine.hpp"
#include "attendance/attendance_views.hpp"
#include "database/database.hpp"
#include "platform/random.hpp"
#include "support/seed.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tavrel;

// Employees in the month company. Each is seeded with four punches on each of 25 workdays, so
// seeding writes 500 × 25 × 4 = 50,000 event rows.
constexpr int kMonthEmployees = 500;
// Employees in the board company. They are seeded with no punches, so every board open covers
// 10,000 employees who have no events.
constexpr int kBoardEmployees = 10'000;
// The month runs loop over all 30 days, non-workdays included, so one run recomputes 500 × 30 =
// 15,000 employee-days.
constexpr int kJuneDays = 30;

// One seeded database shared by a group of benchmarks: its temporary root, the signed-in admin
// used as caller for board reads, and the employee ids in insertion order. Members are destroyed
// in reverse order, so the database goes before the temporary folder it lives in.
struct Company {
  test_support::TempDir root;
  database::Database database;
  test_support::SignedInUser admin;
  std::vector<std::string> ids;
};

// Pads the day to two digits (7 gives 07), so the key matches the date_key text the queries
// compare by equality and range.
std::string june(int day) {
  char key[32];
  std::snprintf(key, sizeof key, "2025-06-%02d", day);
  return key;
}

// June 2025 starts on a Sunday: every day but the 1st, 8th, 15th, 22nd and 29th is a workday.
bool is_june_workday(int day) { return day % 7 != 1; }

// Opens the database under root/data and seeds the admin first. It then inserts the departments,
// employees and, when `punches` is set, their events inside one BEGIN/COMMIT, so the bulk load is
// not committed row by row. Employees alternate between the two departments by parity. Last names
// repeat modulo 97, which gives the board's ORDER BY ties to break on first name. ANALYZE
// afterwards gives SQLite's planner statistics on the seeded tables.
void seed_company(Company* company, int employees, bool punches) {
  company->database = test_support::open_database_or_throw(company->root.path() / "data");
  auto connection = database::connect(company->database);
  // The fixture cannot exist without a connection, so a failed connect aborts with its error text.
  if (!connection) throw std::runtime_error(connection.error());
  database::Connection& c = connection.value().connection;
  company->admin = test_support::seed_signed_in_user(c, "Administrator", "admin");
  c.exec("BEGIN");
  c.exec("INSERT INTO departments(id, name) VALUES('d-1', 'Production'), ('d-2', 'Finance')");
  for (int n = 0; n < employees; ++n) {
    // Ids are random UUIDs, so `ids` keeps insertion order, which is not key order.
    const std::string id = platform::new_uuid_v4();
    char matricule[16];
    // Gives EMP-00042 for n = 42; the 16-byte buffer holds every count used here.
    std::snprintf(matricule, sizeof matricule, "EMP-%05d", n);
    c.prepare("INSERT INTO employees(id, matricule, first_name, last_name, department_id) VALUES(?1, ?2, ?3, ?4, ?5)")
        .bind_all(id, std::string(matricule), "Prénom" + std::to_string(n), "Nom" + std::to_string(n % 97),
                  std::string(n % 2 == 0 ? "d-1" : "d-2"))
        .run();
    company->ids.push_back(id);
    if (!punches) continue;
    for (int day = 1; day <= kJuneDays; ++day) {
      if (!is_june_workday(day)) continue;
      const std::string key = june(day);
      // Each row is event type, local time key and UTC hour for timestamp_utc; the UTC hour is one
      // hour behind the local key (08:35 local is stored as 07:35Z). The rows run in time order,
      // so timestamps ascend within a day.
      const char* punch_times[][3] = {{"CHECK_IN", "08:35", "07:35"},
                                      {"CHECK_OUT", "12:30", "11:30"},
                                      {"CHECK_IN", "13:30", "12:30"},
                                      {"CHECK_OUT", "17:40", "16:40"}};
      for (const auto& punch : punch_times) {
        c.prepare(
             "INSERT INTO attendance_events(id, employee_id, event_type, timestamp_utc, date_key, time_key) "
             "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
            .bind_all(platform::new_uuid_v4(), id, std::string(punch[0]), key + "T" + punch[2] + ":00Z", key,
                      std::string(punch[1]))
            .run();
      }
    }
  }
  // Ends the single seeding transaction; the admin row was written before it began.
  c.exec("COMMIT");
  c.exec("ANALYZE");
}

// Function-local statics build the month company once per process, on first call, with C++'s
// once-only static initialisation. Summaries written by one month benchmark are therefore still
// there for the next.
Company& month_company() {
  static Company company;
  static const bool ready = [] {
    seed_company(&company, kMonthEmployees, true);
    return true;
  }();
  (void)ready;
  return company;
}

// The same once-only construction for the board company, without punches. All board benchmarks
// share it, so summaries written for a day by one are found by the others.
Company& board_company() {
  static Company company;
  static const bool ready = [] {
    seed_company(&company, kBoardEmployees, false);
    return true;
  }();
  (void)ready;
  return company;
}

// Insert-or-update keyed on (employee_id, date_key). A new row always gets is_manually_locked 0.
// On conflict, a row is updated only while is_manually_locked = 0, so a locked summary keeps its
// values.
const char* const kUpsert =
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
    "updated_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE is_manually_locked = 0";

// Writes one summary with constant values and no computation: 480 expected, 485 worked, 60 break,
// 5 overtime minutes, status PRESENT, null updated_by. The statement is prepared on every call, so
// its preparation is part of each floor's cost.
void fixed_upsert(database::Connection& c, const std::string& employee, const std::string& day) {
  c.prepare(kUpsert)
      .bind_all(platform::new_uuid_v4(), employee, day, std::string("sched_morocco_std_44h"), std::string("08:35"),
                std::string("17:40"), 480, 485, 60, 0, 0, 5, 0, std::string("PRESENT"), nullptr)
      .run();
}

// The reads the engine makes for one employee-day, without any logic on them.
void engine_reads(database::Connection& c, const std::string& employee, const std::string& day) {
  // First of the engine-shaped reads: whether a summary for this employee-day exists and is
  // locked.
  auto lock = c.prepare(
      "SELECT is_manually_locked FROM attendance_daily_summaries WHERE employee_id = ?1 AND date_key = ?2");
  lock.bind(1, employee).bind(2, day);
  benchmark::DoNotOptimize(lock.step());
  // The assignment covering the day. An open end_date counts as still running, and ORDER BY
  // start_date DESC LIMIT 1 keeps the latest start when several cover the day.
  auto assignment = c.prepare(
      "SELECT schedule_id FROM employee_schedules WHERE employee_id = ?1 AND start_date <= ?2 "
      "AND (end_date IS NULL OR end_date >= ?2) ORDER BY start_date DESC LIMIT 1");
  assignment.bind(1, employee).bind(2, day);
  benchmark::DoNotOptimize(assignment.step());
  // The default active schedule is read every time, whatever the assignment query returned, so the
  // floor always pays for both lookups.
  auto fallback = c.prepare("SELECT id FROM work_schedules WHERE is_default = 1 AND is_active = 1 LIMIT 1");
  benchmark::DoNotOptimize(fallback.step());
  // Reads Monday's columns of the fixed schedule id whatever the day's weekday, so each call costs
  // one keyed row read.
  auto rule = c.prepare(
      "SELECT grace_period_late_minutes, grace_period_early_leave_minutes, monday_start, monday_end, "
      "monday_break_minutes, monday_is_workday FROM work_schedules WHERE id = ?1");
  rule.bind(1, "sched_morocco_std_44h");
  benchmark::DoNotOptimize(rule.step());
  // Every event of the day in time order. Each row's time text is read so that stepping through
  // the rows is not reduced to nothing.
  auto punches = c.prepare(
      "SELECT event_type, time_key FROM attendance_events WHERE employee_id = ?1 AND date_key = ?2 "
      "ORDER BY timestamp_utc ASC, time_key ASC");
  punches.bind(1, employee).bind(2, day);
  while (punches.step()) benchmark::DoNotOptimize(punches.get_text(1));
  // A single EXISTS over approved leave of an attendance-impacting type whose range covers the
  // day.
  auto leave = c.prepare(
      "SELECT EXISTS(SELECT 1 FROM leave_requests r JOIN leave_types t ON t.id=r.leave_type_id "
      "WHERE r.employee_id=?1 AND r.status='APPROVED' AND t.impacts_attendance=1 AND r.start_date<=?2 "
      "AND r.end_date>=?2)");
  leave.bind(1, employee).bind(2, day);
  benchmark::DoNotOptimize(leave.step());
}

// One iteration is one transaction over all 500 × 30 = 15,000 employee-days, with per_day called
// employee by employee, day by day. The connection is opened once, outside the timed loop.
template <typename PerDay>
void month_run(benchmark::State& state, PerDay per_day) {
  Company& company = month_company();
  auto connection = database::connect(company.database);
  if (!connection) throw std::runtime_error(connection.error());
  database::Connection& c = connection.value().connection;
  // Everything inside the iteration is timed, including BEGIN, COMMIT and the formatting of each
  // day key.
  for (auto _ : state) {
    c.exec("BEGIN");
    for (const std::string& employee : company.ids) {
      for (int day = 1; day <= kJuneDays; ++day) per_day(c, employee, june(day));
    }
    c.exec("COMMIT");
  }
  // Reports the employee-days per iteration (15,000), not a rate.
  state.counters["employee_days"] = static_cast<double>(company.ids.size() * kJuneDays);
}

// Times the engine on every employee-day. Failures are only counted during the loop and reported
// after it, so one failed call does not stop the timing of the rest.
void BM_MonthRecompute_Engine(benchmark::State& state) {
  std::size_t failures = 0;
  month_run(state, [&](database::Connection& c, const std::string& employee, const std::string& day) {
    // Any falsy result from the engine counts as one failure.
    if (!attendance::recompute_daily_summary(c, employee, day, std::nullopt)) ++failures;
  });
  if (failures > 0) state.SkipWithError("an engine call failed");
}
// Five fixed iterations. From the second on, each upsert meets an existing row from the previous
// one, since the month company persists.
BENCHMARK(BM_MonthRecompute_Engine)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor for the month: the engine's reads and one constant upsert per employee-day, in the
// same single-transaction shape as the engine run.
void BM_MonthRecompute_Floor(benchmark::State& state) {
  month_run(state, [](database::Connection& c, const std::string& employee, const std::string& day) {
    engine_reads(c, employee, day);
    fixed_upsert(c, employee, day);
  });
}
BENCHMARK(BM_MonthRecompute_Floor)->Unit(benchmark::kMillisecond)->Iterations(5);

// A fresh day for every first open: January to May 2025, one day after another.
std::string fresh_day() {
  // A static counter shared by every caller, so the first-open benchmark and both upsert floors
  // each get days nobody opened before. The first 140 calls give distinct days.
  static int next = 0;
  const int index = next++;
  char key[32];
  // index / 28 picks the month and index % 28 the day, so the day stays in 1..28 and is valid in
  // every month. Index 0 gives month 1, day 1; index 29 gives month 2, day 2.
  std::snprintf(key, sizeof key, "2025-%02d-%02d", 1 + index / 28, 1 + index % 28);
  return key;
}

// The rows of a board's text: each opens with its id (a quote inside a text is escaped).
std::size_t board_rows(const std::string& text) {
  // Counts occurrences of the row opener by searching again from one past each match, so each
  // match is counted once.
  std::size_t rows = 0;
  for (std::size_t at = text.find(R"({"id":)"); at != std::string::npos; at = text.find(R"({"id":)", at + 1)) ++rows;
  return rows;
}

// Each iteration takes a day no earlier call has used, chosen while timing is paused, so every
// timed call must create the 10,000 summaries. An iteration counts as failed when no answer comes
// back or the counted rows differ from the employee count.
void BM_DailyBoard_FirstOpen(benchmark::State& state) {
  Company& company = board_company();
  std::size_t failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string day = fresh_day();
    state.ResumeTiming();
    auto answer = attendance::get_daily_attendance(company.database, company.admin.user_id, day, {});
    if (!answer || board_rows(answer->text) != company.ids.size()) ++failures;
    benchmark::DoNotOptimize(answer);
  }
  if (failures > 0) state.SkipWithError("the board was incomplete");
}
BENCHMARK(BM_DailyBoard_FirstOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opens the day once untimed, so its summaries exist, then times 10 reopenings of that
// already-filled day. The answers are not checked.
void BM_DailyBoard_SecondOpen(benchmark::State& state) {
  Company& company = board_company();
  // The same day is used by the existence and list floors, so whichever benchmark opens it first
  // fills it and the others find it filled.
  const std::string day = "2025-06-16";
  (void)attendance::get_daily_attendance(company.database, company.admin.user_id, day, {});
  for (auto _ : state) {
    auto answer = attendance::get_daily_attendance(company.database, company.admin.user_id, day, {});
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_DailyBoard_SecondOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor for a first open: 10,000 constant upserts on a fresh day inside one explicit
// transaction, with the connection opened once outside the loop.
void BM_DailyBoard_Floor_UpsertsOneTransaction(benchmark::State& state) {
  Company& company = board_company();
  auto connection = database::connect(company.database);
  if (!connection) throw std::runtime_error(connection.error());
  database::Connection& c = connection.value().connection;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string day = fresh_day();
    state.ResumeTiming();
    c.exec("BEGIN");
    for (const std::string& employee : company.ids) fixed_upsert(c, employee, day);
    c.exec("COMMIT");
  }
}
BENCHMARK(BM_DailyBoard_Floor_UpsertsOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);

// No BEGIN here, so each of the 10,000 upserts is committed on its own. Only two iterations are
// run.
void BM_DailyBoard_Floor_UpsertsAutocommit(benchmark::State& state) {
  Company& company = board_company();
  auto connection = database::connect(company.database);
  if (!connection) throw std::runtime_error(connection.error());
  database::Connection& c = connection.value().connection;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string day = fresh_day();
    state.ResumeTiming();
    for (const std::string& employee : company.ids) fixed_upsert(c, employee, day);
  }
}
BENCHMARK(BM_DailyBoard_Floor_UpsertsAutocommit)->Unit(benchmark::kMillisecond)->Iterations(2);

// What a second open must do besides the list: the active ids and one existence check for each.
void BM_DailyBoard_Floor_ExistenceChecks(benchmark::State& state) {
  // Connects inside the timed loop, then reads the active ids and runs one EXISTS check per id,
  // preparing each check afresh. The day is filled untimed first, so every check finds its row.
  Company& company = board_company();
  const std::string day = "2025-06-16";
  (void)attendance::get_daily_attendance(company.database, company.admin.user_id, day, {});
  for (auto _ : state) {
    auto connection = database::connect(company.database);
    if (!connection) throw std::runtime_error(connection.error());
    database::Connection& c = connection.value().connection;
    std::vector<std::string> ids;
    auto active = c.prepare("SELECT id FROM employees WHERE status = 'active'");
    while (active.step()) ids.push_back(active.get_text(0));
    for (const std::string& id : ids) {
      auto check = c.prepare(
          "SELECT EXISTS(SELECT 1 FROM attendance_daily_summaries WHERE employee_id = ?1 AND date_key = ?2)");
      check.bind(1, id).bind(2, day);
      benchmark::DoNotOptimize(check.step());
    }
  }
}
BENCHMARK(BM_DailyBoard_Floor_ExistenceChecks)->Unit(benchmark::kMillisecond)->Iterations(10);

// The bare list query alone, on the filled day, with a new connection each iteration. LEFT JOINs
// keep employees that have no summary, department or position, with nulls in those columns. Rows
// come sorted by department name, last name, then first name.
void BM_DailyBoard_Floor_ListQuery(benchmark::State& state) {
  Company& company = board_company();
  const std::string day = "2025-06-16";
  (void)attendance::get_daily_attendance(company.database, company.admin.user_id, day, {});
  for (auto _ : state) {
    auto connection = database::connect(company.database);
    if (!connection) throw std::runtime_error(connection.error());
    auto rows = connection.value().connection.prepare(
        "SELECT s.id, e.id, e.matricule, e.first_name, e.last_name, e.photo_path, d.name, p.title, s.date_key, "
        "ws.name, s.first_check_in, s.last_check_out, s.expected_minutes, s.worked_minutes, s.late_minutes, "
        "s.early_departure_minutes, s.overtime_minutes, s.absence_minutes, s.status, s.is_manually_locked, "
        "s.lock_reason FROM employees e LEFT JOIN attendance_daily_summaries s ON s.employee_id = e.id AND "
        "s.date_key = ?1 LEFT JOIN work_schedules ws ON ws.id = s.schedule_id LEFT JOIN departments d ON d.id = "
        "e.department_id LEFT JOIN positions p ON p.id = e.position_id WHERE e.status = 'active' "
        "ORDER BY d.name ASC, e.last_name ASC, e.first_name ASC");
    rows.bind(1, day);
    std::size_t count = 0;
    while (rows.step()) {
      // Touches every column of every row, so each row is fully stepped and read without building
      // any text.
      for (int column = 0; column < rows.column_count(); ++column) benchmark::DoNotOptimize(rows.is_null(column));
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_DailyBoard_Floor_ListQuery)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
