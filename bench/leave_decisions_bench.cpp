// Leave decisions, balances and the absence list, each beside a floor measured in the same run, on
// 10,000 employees with 3 leave types x 5 years of entitlements (150,000 rows), 200,000 leave
// requests and 200,000 absences:
//  - approve_leave_request on a pending 30-day request, with the recompute of its 30 days, against
//    the bare status update and history insert in one transaction and 30 bare summary upserts, each
//    committed on its own as the recompute's are;
//  - get_employee_leave_balances of one employee and year against the permission on its own
//    connection, then the work connection and the bare balance statement;
//  - list_absences (first page, a deep page, one employee) against the bare count and page;
//  - the frame of these commands alone: the permission on its own connection, the work connection.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/rbac.hpp"
#include "command_floor.hpp"
#include "database/database.hpp"
#include "leave/absences.hpp"
#include "leave/leave_decisions.hpp"
#include "leave/leave_entitlements.hpp"
#include "platform/random.hpp"
#include "support/seed.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tavrel;

// Each employee ends up with 20 requests (200,000 / 10,000). Because the absence rows step through
// employees by 7, each employee also gets 20 absences.
constexpr int kDecisionEmployees = 10'000;
constexpr int kRequests = 200'000;
constexpr int kAbsences = 200'000;
// Entitlements span 2021 to 2025, and request and absence years cycle through these five years by
// n % kYears.
constexpr int kFirstYear = 2021;
constexpr int kYears = 5;
// These are the days the approval benchmark's pending request covers, 2026-06-01 to 2026-06-30,
// and so the number of summary upserts its floor runs.
constexpr int kApprovalDays = 30;
// The seed and the balances check rely on these leave type ids; BM_LeaveBalances expects exactly
// one balance per type.
const char* const kTypes[] = {"lt-annual", "lt-sick", "lt-unpaid"};

// Every benchmark in this file shares this seeded data. ids holds the employee ids in insertion
// order, so index arithmetic picks a known employee.
struct DecisionCompany {
  test_support::TempDir root;
  database::Database database;
  test_support::SignedInUser admin;
  std::vector<std::string> ids;
};

// Maps a day index onto a date key with month 1 + (day / 28) % 12 and day 1 + day % 28, so 336
// indices cover each key once. For example, day 6 of 2021 gives 2021-01-07 and day 57 gives
// 2021-03-02.
std::string day_key(int year, int day_of_year) {
  // Twelve months of 28 days keep every key a real date.
  char key[32];
  std::snprintf(key, sizeof key, "%04d-%02d-%02d", year, 1 + (day_of_year / 28) % 12, 1 + day_of_year % 28);
  return key;
}

// Fills a fresh database in one transaction, then runs ANALYZE so the planner has statistics for
// the measured statements.
void seed_decisions(DecisionCompany* company) {
  company->database = test_support::open_database_or_throw(company->root.path() / "data");
  auto connection = database::connect(company->database);
  if (!connection) throw std::runtime_error(connection.error());
  database::Connection& c = connection.value().connection;
  // The administrator is seeded before BEGIN, outside the bulk transaction. Its user id is what
  // every command and permission check below runs as.
  company->admin = test_support::seed_signed_in_user(c, "Administrator", "admin");
  // One transaction around all inserts keeps the seed from committing each row on its own.
  c.exec("BEGIN");
  for (int n = 0; n < kDecisionEmployees; ++n) {
    const std::string id = platform::new_uuid_v4();
    char matricule[16];
    std::snprintf(matricule, sizeof matricule, "EMP-%05d", n);
    c.prepare("INSERT INTO employees(id, matricule, first_name, last_name) VALUES(?1, ?2, ?3, ?4)")
        .bind_all(id, std::string(matricule), "Prénom" + std::to_string(n), "Nom" + std::to_string(n % 97))
        .run();
    company->ids.push_back(id);
    // Three types times five years gives 15 entitlement rows per employee, 150,000 in all.
    for (const char* type : kTypes) {
      for (int year = kFirstYear; year < kFirstYear + kYears; ++year) {
        c.prepare(
             "INSERT INTO leave_entitlements(id, employee_id, leave_type_id, period_year, entitled_minutes) "
             "VALUES(?1, ?2, ?3, ?4, 10560)")
            .bind_all(platform::new_uuid_v4(), id, std::string(type), year)
            .run();
      }
    }
  }
  // Statuses cycle by n % 5, so of every five requests two are approved, one pending, one rejected
  // and one cancelled.
  const char* const statuses[] = {"APPROVED", "PENDING", "APPROVED", "REJECTED", "CANCELLED"};
  for (int n = 0; n < kRequests; ++n) {
    const int year = kFirstYear + n % kYears;
    // The start day is (n / 10,000) * 3, from 0 to 57, so each employee's 20 requests fall in
    // January to March. For example, n = 25,000 gives year 2021 and day 6, that is 2021-01-07, a
    // one-day request of 480 minutes.
    const std::string start = day_key(year, (n / kDecisionEmployees) * 3);
    c.prepare(
         "INSERT INTO leave_requests(id, employee_id, leave_type_id, start_date, end_date, requested_minutes, "
         "status) VALUES(?1, ?2, ?3, ?4, ?4, 480, ?5)")
        .bind_all(platform::new_uuid_v4(), company->ids[n % kDecisionEmployees], std::string(kTypes[n % 3]), start,
                  std::string(statuses[n % 5]))
        .run();
  }
  // Statuses cycle by n % 3, justification_required alternates by n % 2, and the date index n %
  // 336 spreads absences over every key of a year.
  const char* const absence_statuses[] = {"RECORDED", "JUSTIFIED", "UNJUSTIFIED"};
  for (int n = 0; n < kAbsences; ++n) {
    // The employee index (n * 7) % 10,000 visits every employee because 7 and 10,000 share no
    // factor.
    c.prepare(
         "INSERT INTO absence_records(id, employee_id, absence_date, duration_minutes, absence_type, status, "
         "justification_required) VALUES(?1, ?2, ?3, 240, 'RETARD', ?4, ?5)")
        .bind_all(platform::new_uuid_v4(), company->ids[(n * 7) % kDecisionEmployees],
                  day_key(kFirstYear + n % kYears, n % 336), std::string(absence_statuses[n % 3]), n % 2)
        .run();
  }
  c.exec("COMMIT");
  c.exec("ANALYZE");
}

// Seeds on first use only: the static lambda runs once, and every later benchmark reuses the same
// database and ids.
DecisionCompany& decision_company() {
  static DecisionCompany instance;
  static const bool ready = [] {
    seed_decisions(&instance);
    return true;
  }();
  (void)ready;
  return instance;
}

// A new employee with one pending 30-day sick leave in June 2026 (no entitlement needed, nothing
// overlaps); returns {employee, request}.
std::pair<std::string, std::string> pending_request(database::Connection& c) {
  // The counter keeps each seeded matricule distinct across calls: APR-0, APR-1 and so on.
  static int next = 0;
  // A fresh employee per call means none of the 30 days is already summarised or covered by
  // another request.
  const std::string employee = platform::new_uuid_v4();
  const std::string request = platform::new_uuid_v4();
  c.prepare("INSERT INTO employees(id, matricule, first_name, last_name) VALUES(?1, ?2, 'Bench', 'Approval')")
      .bind_all(employee, "APR-" + std::to_string(next++))
      .run();
  c.prepare(
       "INSERT INTO leave_requests(id, employee_id, leave_type_id, start_date, end_date, requested_minutes, status) "
       "VALUES(?1, ?2, 'lt-sick', '2026-06-01', '2026-06-30', 10560, 'PENDING')")
      .bind_all(request, employee)
      .run();
  return {employee, request};
}

// The pending request is made while timing is paused, so only approve_leave_request and its
// recompute are measured.
void BM_LeaveApprove30Days(benchmark::State& state) {
  DecisionCompany& data = decision_company();
  auto setup = database::connect(data.database);
  if (!setup) throw std::runtime_error(setup.error());
  std::size_t failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto [employee, request] = pending_request(setup.value().connection);
    state.ResumeTiming();
    // Failures are counted rather than reported at once, so all 50 iterations still run; any
    // failure marks the whole benchmark as skipped after the loop.
    if (!leave::approve_leave_request(data.database, data.admin.user_id, request)) ++failures;
  }
  if (failures > 0) state.SkipWithError("an approval failed");
}
BENCHMARK(BM_LeaveApprove30Days)->Unit(benchmark::kMillisecond)->Iterations(50);

// This is the per-day upsert the floor runs. An existing summary for the employee and day gets the
// leave status and expected minutes, unless it is manually locked, in which case the row is left
// as it is.
const char* const kLeaveDayUpsert =
    "INSERT INTO attendance_daily_summaries (id, employee_id, date_key, schedule_id, expected_minutes, "
    "worked_minutes, absence_minutes, status, is_manually_locked, updated_by, updated_at) VALUES (?1, ?2, ?3, "
    "'sched_morocco_std_44h', 480, 0, 0, 'ON_LEAVE', 0, ?4, strftime('%Y-%m-%dT%H:%M:%SZ', 'now')) "
    "ON CONFLICT(employee_id, date_key) DO UPDATE SET expected_minutes = excluded.expected_minutes, "
    "status = excluded.status, updated_by = excluded.updated_by, updated_at = excluded.updated_at "
    "WHERE is_manually_locked = 0";

void BM_LeaveApprove30Days_Floor(benchmark::State& state) {
  DecisionCompany& data = decision_company();
  auto setup = database::connect(data.database);
  if (!setup) throw std::runtime_error(setup.error());
  for (auto _ : state) {
    state.PauseTiming();
    const auto [employee, request] = pending_request(setup.value().connection);
    state.ResumeTiming();
    // A new connection each iteration stands for the command's own work connection.
    auto connection = database::connect(data.database);
    if (!connection) throw std::runtime_error(connection.error());
    database::Connection& c = connection.value().connection;
    // The status update and history insert share one transaction. The upserts after COMMIT run
    // without BEGIN, so each commits on its own.
    c.exec("BEGIN");
    c.prepare("UPDATE leave_requests SET status='APPROVED', approved_at=CURRENT_TIMESTAMP, updated_by=?2, "
              "updated_at=CURRENT_TIMESTAMP WHERE id=?1")
        .bind_all(request, data.admin.user_id)
        .run();
    c.prepare("INSERT INTO leave_request_history(id,leave_request_id,old_status,new_status,changed_by) "
              "VALUES(?1,?2,'PENDING','APPROVED',?3)")
        .bind_all(platform::new_uuid_v4(), request, data.admin.user_id)
        .run();
    c.exec("COMMIT");
    // Days 1 to 30 give keys 2026-06-01 to 2026-06-30, the request's whole range.
    for (int day = 1; day <= kApprovalDays; ++day) {
      char key[16];
      std::snprintf(key, sizeof key, "2026-06-%02d", day);
      c.prepare(kLeaveDayUpsert)
          .bind_all(platform::new_uuid_v4(), employee, std::string(key), data.admin.user_id)
          .run();
    }
  }
}
BENCHMARK(BM_LeaveApprove30Days_Floor)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_LeaveBalances(benchmark::State& state) {
  DecisionCompany& data = decision_company();
  // Stepping by 37 modulo 10,000 visits every employee before repeating, since 37 and 10,000 share
  // no factor.
  std::size_t next = 0;
  std::vector<double> micros;
  for (auto _ : state) {
    // Each call is also timed by hand, so report_ratio gets per-call microseconds under the same
    // name as the floor, on the command side.
    const auto start = std::chrono::steady_clock::now();
    auto balances = leave::get_employee_leave_balances(data.database, data.admin.user_id,
                                                       data.ids[(next++ * 37) % data.ids.size()], 2023);
    // Every employee has 2023 seeded with one entitlement per type, so any result other than three
    // rows is treated as an error.
    if (!balances || balances->size() != 3) state.SkipWithError("balances incomplete");
    benchmark::DoNotOptimize(balances);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  bench::report_ratio(state, micros, "leave_balances", bench::Side::Command);
}
BENCHMARK(BM_LeaveBalances)->Unit(benchmark::kMicrosecond);

void BM_LeaveBalances_Floor(benchmark::State& state) {
  DecisionCompany& data = decision_company();
  std::size_t next = 0;
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The floor pays for the permission check on its own connection, then the work connection. It
    // then runs one statement returning each entitlement with the summed approved minutes of its
    // type whose start date falls in 2023.
    bench::permission_check(data.database, data.admin.user_id, "leave.read");
    auto connection = database::connect(data.database);
    if (!connection) throw std::runtime_error(connection.error());
    auto rows = connection.value().connection.prepare(
        "SELECT e.leave_type_id, t.name_fr, e.period_year, e.entitled_minutes, e.carried_over_minutes, "
        "e.adjustment_minutes, (SELECT COALESCE(SUM(r.requested_minutes), 0) FROM leave_requests r WHERE "
        "r.employee_id=e.employee_id AND r.leave_type_id=e.leave_type_id AND r.status='APPROVED' AND "
        "substr(r.start_date,1,4)='2023') FROM leave_entitlements e JOIN leave_types t ON t.id=e.leave_type_id "
        "WHERE e.employee_id=?1 AND e.period_year=2023");
    // Uses the same employee sequence as BM_LeaveBalances, so both sides read the same rows in the
    // same order.
    rows.bind(1, data.ids[(next++ * 37) % data.ids.size()]);
    while (rows.step()) benchmark::DoNotOptimize(rows.get_int64(6));
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  bench::report_ratio(state, micros, "leave_balances", bench::Side::Floor);
}
BENCHMARK(BM_LeaveBalances_Floor)->Unit(benchmark::kMicrosecond);

// Page 1 of everything, page 1,000 of everything, and page 1 of one employee's absences.
leave::AbsenceFilters list_filters(int shape) {
  // Shapes 0 and 1 leave the filters empty. Shape 2 restricts them to employee 4242, who has 20
  // absences, exactly one page.
  leave::AbsenceFilters filters;
  if (shape == 2) filters.employee_id = decision_company().ids[4242];
  return filters;
}
// Only shape 1 asks for page 1,000, which skips 19,980 rows at 20 per page.
std::int64_t list_page(int shape) { return shape == 1 ? 1000 : 1; }

void BM_ListAbsences(benchmark::State& state) {
  DecisionCompany& data = decision_company();
  const int shape = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto page = leave::list_absences(data.database, data.admin.user_id, list_filters(shape), list_page(shape), 20);
    // An empty page counts as an error because every shape is seeded with at least one full page.
    if (!page || page->items.empty()) state.SkipWithError("empty page");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_ListAbsences)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_ListAbsences_Floor(benchmark::State& state) {
  DecisionCompany& data = decision_company();
  const int shape = static_cast<int>(state.range(0));
  const auto filters = list_filters(shape);
  // The unfiltered case keeps a WHERE clause so both statements can append the same text. With no
  // ?1 in that SQL, only ?2 and ?3 are bound.
  const std::string where = filters.employee_id ? " WHERE a.employee_id=?1" : " WHERE 1=1";
  for (auto _ : state) {
    auto connection = database::connect(data.database);
    if (!connection) throw std::runtime_error(connection.error());
    database::Connection& c = connection.value().connection;
    // Counts first, then reads the page, on a new connection each iteration, as the command opens
    // its own.
    auto count = c.prepare("SELECT COUNT(*) FROM absence_records a" + where);
    if (filters.employee_id) count.bind(1, *filters.employee_id);
    count.step();
    benchmark::DoNotOptimize(count.get_int64(0));
    auto rows = c.prepare(
        "SELECT a.id, a.employee_id, e.first_name||' '||e.last_name, a.absence_date, a.duration_minutes, "
        "a.absence_type, a.reason, a.status, a.justification_required, a.justification_status, a.notes, "
        "a.created_at, a.updated_at FROM absence_records a JOIN employees e ON e.id=a.employee_id" + where +
        " ORDER BY a.absence_date DESC, a.id ASC LIMIT ?2 OFFSET ?3");
    if (filters.employee_id) rows.bind(1, *filters.employee_id);
    // The offset is (page - 1) * 20: 0 for shapes 0 and 2, and 19,980 for shape 1.
    rows.bind(2, std::int64_t{20}).bind(3, (list_page(shape) - 1) * 20);
    while (rows.step()) benchmark::DoNotOptimize(rows.get_text(0));
  }
}
BENCHMARK(BM_ListAbsences_Floor)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The frame every leave command runs before its own statements: the permission checked on a
// connection of its own, then the work connection opened.
void BM_LeaveCommandFrame(benchmark::State& state) {
  DecisionCompany& data = decision_company();
  for (auto _ : state) {
    // A refused permission marks the run as skipped, but the loop continues and still opens a
    // connection each iteration.
    if (!access::check_command_permission(data.database, data.admin.user_id, "leave.read")) {
      state.SkipWithError("permission refused");
    }
    auto connection = database::connect(data.database);
    // The connection is destroyed at the end of each iteration, so its close is measured too.
    benchmark::DoNotOptimize(connection);
  }
}
BENCHMARK(BM_LeaveCommandFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
