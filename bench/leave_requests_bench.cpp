// Leave requests, each beside a floor measured in the same run:
//  - create_leave_request for a one-year range (2025, 365 calendar days), against two connections,
//    the 365 bare schedule reads (assignment, default, weekday rule) and the row and audit inserts;
//  - list_leave_requests over 100,000 requests of 10,000 employees (the first page, a deep page and
//    a status filter), against two connections and the bare count and page statements.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/database.hpp"
#include "leave/leave_request_queries.hpp"
#include "leave/leave_requests.hpp"
#include "platform/random.hpp"
#include "support/seed.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tavrel;

// Ten requests for each of 10,000 employees gives 100,000 rows, which at 20 per page is 5,000
// pages.
constexpr int kRequestEmployees = 10'000;
constexpr int kRequestsPerEmployee = 10;
constexpr int kYearDays = 365;
constexpr std::int64_t kPageSize = 20;
// Page 2,500 is the middle of 5,000 pages; its offset is 2,499 * 20 = 49,980 rows.
constexpr std::int64_t kDeepPage = 2'500;

// Indexed by day % 7, with day 0 as 2025-01-01, a Wednesday.
const char* const kWeekdays[] = {"wednesday", "thursday", "friday", "saturday", "sunday", "monday", "tuesday"};

struct RequestCompany {
  test_support::TempDir root;
  database::Database database;
  test_support::SignedInUser admin;
  std::vector<std::string> ids;
};

// Throws instead of returning an error, and moves the connection out of the result so the caller
// owns it.
database::DbConnection open(const database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) throw std::runtime_error(connection.error());
  return std::move(connection).value();
}

// Seeds once on the first call, in one transaction followed by ANALYZE; every benchmark in this
// file shares this company.
RequestCompany& request_company() {
  static RequestCompany company;
  static const bool ready = [] {
    company.database = test_support::open_database_or_throw(company.root.path() / "data");
    auto connection = open(company.database);
    database::Connection& c = connection.connection;
    company.admin = test_support::seed_signed_in_user(c, "Administrator", "admin");
    c.exec("BEGIN");
    const char* const statuses[] = {"PENDING", "APPROVED", "REJECTED", "CANCELLED"};
    const char* const types[] = {"lt-annual", "lt-sick", "lt-unpaid"};
    for (int n = 0; n < kRequestEmployees; ++n) {
      const std::string id = platform::new_uuid_v4();
      char matricule[32];
      std::snprintf(matricule, sizeof matricule, "EMP-%05d", n);
      c.prepare("INSERT INTO employees(id, matricule, first_name, last_name) VALUES(?1, ?2, ?3, ?4)")
          .bind_all(id, std::string(matricule), "Prénom" + std::to_string(n), "Nom" + std::to_string(n % 97))
          .run();
      company.ids.push_back(id);
      // Request r falls in month 1 + r (January to October) on day 1 + n % 28, as a one-day
      // request of 480 minutes.
      for (int r = 0; r < kRequestsPerEmployee; ++r) {
        char day[32];
        std::snprintf(day, sizeof day, "2025-%02d-%02d", 1 + r, 1 + n % 28);
        // Hours, minutes and seconds come from n % 24, n % 60 and r. created_at values therefore
        // spread across the year but can repeat between employees, and the floor's ORDER BY breaks
        // such ties on id.
        char created[64];
        std::snprintf(created, sizeof created, "2025-%02d-%02d %02d:%02d:%02d", 1 + r, 1 + n % 28, n % 24, n % 60,
                      r);
        c.prepare(
             "INSERT INTO leave_requests(id, employee_id, leave_type_id, start_date, end_date, requested_minutes, "
             "status, created_by, created_at) VALUES(?1,?2,?3,?4,?4,480,?5,?6,?7)")
            .bind_all(platform::new_uuid_v4(), id, std::string(types[(n + r) % 3]), std::string(day),
                      std::string(statuses[(n + r) % 4]), company.admin.user_id, std::string(created))
            .run();
      }
    }
    c.exec("COMMIT");
    c.exec("ANALYZE");
    return true;
  }();
  (void)ready;
  return company;
}

// ---- filing a one-year request ---------------------------------------------------------------

void BM_CreateLeaveRequest_Year(benchmark::State& state) {
  RequestCompany& data = request_company();
  // The same one-year unpaid request for the first employee is filed on every iteration, with its
  // last three fields left empty.
  const leave::NewLeaveRequest request{data.ids.front(), "lt-unpaid", "2025-01-01", "2025-12-31",
                                       std::nullopt,     std::nullopt, std::nullopt};
  std::size_t failures = 0;
  for (auto _ : state) {
    auto id = leave::create_leave_request(data.database, data.admin.user_id, request);
    if (!id) ++failures;
    benchmark::DoNotOptimize(id);
  }
  // Refusals are counted and reported once, after the loop.
  if (failures > 0) state.SkipWithError("a request was refused");
  state.counters["days"] = kYearDays;
}
BENCHMARK(BM_CreateLeaveRequest_Year)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_CreateLeaveRequest_Year_Floor(benchmark::State& state) {
  RequestCompany& data = request_company();
  const std::string employee = data.ids.front();
  for (auto _ : state) {
    { auto check = open(data.database); }
    auto connection = open(data.database);
    database::Connection& c = connection.connection;
    for (int day = 0; day < kYearDays; ++day) {
      char key[32];
      // Month 1 + day / 31 and day 1 + day % 28 keep every key a real date in 2025, though not the
      // calendar day of that index.
      std::snprintf(key, sizeof key, "2025-%02d-%02d", 1 + day / 31, 1 + day % 28);
      // Each day does three reads, prepared inside the loop: the employee's assignment in force
      // that day, the default active schedule, and the weekday's rule.
      auto assignment = c.prepare(
          "SELECT schedule_id FROM employee_schedules WHERE employee_id = ?1 AND start_date <= ?2 "
          "AND (end_date IS NULL OR end_date >= ?2) ORDER BY start_date DESC LIMIT 1");
      assignment.bind(1, employee).bind(2, std::string_view(key));
      benchmark::DoNotOptimize(assignment.step());
      auto fallback = c.prepare("SELECT id FROM work_schedules WHERE is_default = 1 AND is_active = 1 LIMIT 1");
      benchmark::DoNotOptimize(fallback.step());
      const std::string prefix = kWeekdays[day % 7];
      // The column names are built from the weekday prefix, for example wednesday_start and
      // wednesday_end.
      auto rule = c.prepare("SELECT grace_period_late_minutes, grace_period_early_leave_minutes, " + prefix +
                            "_start, " + prefix + "_end, " + prefix + "_break_minutes, " + prefix +
                            "_is_workday FROM work_schedules WHERE id = ?1");
      rule.bind(1, "sched_morocco_std_44h");
      benchmark::DoNotOptimize(rule.step());
    }
    const std::string id = platform::new_uuid_v4();
    // Inserts the row with fixed values for periods and minutes. The audit insert after it reuses
    // ?5, ?6 and ?7 for the entity, target and details columns.
    c.prepare(
         "INSERT INTO leave_requests(id, employee_id, leave_type_id, start_date, end_date, start_period, end_period, "
         "requested_minutes, reason, status, created_by) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,'PENDING',?10)")
        .bind_all(id, employee, "lt-unpaid", "2025-01-01", "2025-12-31", "FULL", "FULL", 120000, nullptr,
                  data.admin.user_id)
        .run();
    c.prepare(
         "INSERT INTO audit_logs(id,user_id,action,module,entity_type,entity_id,description,metadata_json,entity,"
         "target_type,target_id,details) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?5,?5,?6,?7)")
        .bind_all(platform::new_uuid_v4(), data.admin.user_id, "LEAVE_SUBMITTED", "leave", "leave_request", id,
                  "Leave request submitted", "{}")
        .run();
  }
  state.counters["days"] = kYearDays;
}
BENCHMARK(BM_CreateLeaveRequest_Year_Floor)->Unit(benchmark::kMillisecond)->Iterations(50);

// ---- one page of 100,000 requests ------------------------------------------------------------

struct ListCase {
  std::optional<std::string> status;
  std::int64_t page;
};
// The benchmark argument selects the case: 0 is page 1 of everything, 1 the deep page, and 2 page
// 1 of APPROVED requests.
const ListCase kListCases[] = {{std::nullopt, 1}, {std::nullopt, kDeepPage}, {std::string("APPROVED"), 1}};

void BM_ListLeaveRequests(benchmark::State& state) {
  RequestCompany& data = request_company();
  const ListCase& list = kListCases[state.range(0)];
  leave::LeaveRequestFilters filters;
  filters.status = list.status;
  std::size_t failures = 0;
  for (auto _ : state) {
    auto page = leave::list_leave_requests(data.database, data.admin.user_id, filters, list.page, kPageSize);
    // Any page other than a full page of 20 counts as a failure; every case has enough rows to
    // fill one.
    if (!page || page->items.size() != static_cast<std::size_t>(kPageSize)) ++failures;
    benchmark::DoNotOptimize(page);
  }
  if (failures > 0) state.SkipWithError("the page was incomplete");
}
BENCHMARK(BM_ListLeaveRequests)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ListLeaveRequests_Floor(benchmark::State& state) {
  RequestCompany& data = request_company();
  const ListCase& list = kListCases[state.range(0)];
  // With no status there is no WHERE clause and no ?1 in either statement.
  const std::string where = list.status ? " WHERE r.status=?1" : "";
  for (auto _ : state) {
    { auto check = open(data.database); }
    auto connection = open(data.database);
    database::Connection& c = connection.connection;
    auto count = c.prepare("SELECT COUNT(*) FROM leave_requests r" + where);
    if (list.status) count.bind(1, *list.status);
    count.step();
    benchmark::DoNotOptimize(count.get_int64(0));
    // Parameter numbers shift with the filter: with a status it is LIMIT ?2 OFFSET ?3, without one
    // LIMIT ?1 OFFSET ?2.
    const int next = list.status ? 2 : 1;
    auto rows = c.prepare(
        "SELECT r.id, r.employee_id, e.first_name||' '||e.last_name, r.leave_type_id, t.name_fr, r.start_date, "
        "r.end_date, r.start_period, r.end_period, r.requested_minutes, r.status, r.reason, r.created_at "
        "FROM leave_requests r JOIN employees e ON e.id=r.employee_id JOIN leave_types t ON t.id=r.leave_type_id" +
        where + " ORDER BY r.created_at DESC, r.id ASC LIMIT ?" + std::to_string(next) + " OFFSET ?" +
        std::to_string(next + 1));
    if (list.status) rows.bind(1, *list.status);
    // The offset is (page - 1) * 20: 0 for cases 0 and 2, and 49,980 for case 1.
    rows.bind(next, kPageSize).bind(next + 1, (list.page - 1) * kPageSize);
    while (rows.step()) benchmark::DoNotOptimize(rows.get_text(0));
  }
}
BENCHMARK(BM_ListLeaveRequests_Floor)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
