// The dashboard's two read commands on a year of data (10,000 employees in 20 departments, a
// summary for every working day of 2025, leave, absences and contracts), through handle_invoke as
// the window calls them, beside the floor measured in the same run:
// - BM_Dashboard_ConnectFloor: one connection opened and closed (the session gate opens one);
// - BM_Dashboard_*Floor: the command's statements (active-user check, permission codes, the two
//   settings, every section) prepared and stepped on a bare connection in one deferred transaction;
// - BM_Dashboard_*Invoke: the command through handle_invoke (gates, decoding, worker hand-off,
//   body, JSON), for the administrator, unfiltered and with a department filter.
// Each repetition is one call; p50 and p95 are over the repetitions.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.hpp"
#include "app/command_registry.hpp"
#include "database/database.hpp"
#include "invoke/invoke_handler.hpp"
#include "platform/random.hpp"
#include "reporting/dashboard_alerts.hpp"
#include "reporting/dashboard_context.hpp"
#include "reporting/dashboard_queries.hpp"
#include "support/seed.hpp"
#include "support/silent_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tavrel;

// Seeds one year of attendance, leave, absence and contract data for 10,000 employees into a
// temporary data folder, once per run, then times the dashboard's overview and trends reads in two
// ways. The floor loops replay the commands' statements directly on a fresh connection inside one
// deferred transaction. The invoke loops send the same requests through handle_invoke and block on
// a promise until the answer arrives. Both share one seeded Fixture, reached through fixture(),
// and one fixed scope around the reference day, so each Invoke figure can be set against the Floor
// figure measured beside it.
constexpr int kDashboardEmployees = 10'000;
constexpr int kDashboardDepartments = 20;
// The reference day is the same text in every filter JSON below and in bench_scope, so floor and
// invoke read the same month.
constexpr const char* kReference = "2025-06-16";
// With one iteration per repetition, this gives 30 timed calls per benchmark.
constexpr int kRepetitions = 30;

// Rounds to the nearest rank on a sorted copy: with 30 values, p95 is 0.95 × 29 + 0.5 = 28.05,
// index 28, and p50 is 0.5 × 29 + 0.5 = 15, index 15.
double percentile(const std::vector<double>& values, double fraction) {
  // Sorts a copy because the statistics callback receives the repetitions by const reference.
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[index];
}

void with_percentiles(benchmark::internal::Benchmark* bench) {
  // Iterations(1) makes each repetition exactly one call, and ReportAggregatesOnly keeps the
  // summaries, p50 and p95 among them, instead of one row per repetition; real time is used
  // because the invoke cases block on a future while the work runs elsewhere.
  bench->Iterations(1)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("p50", [](const std::vector<double>& v) { return percentile(v, 0.50); })
      ->ComputeStatistics("p95", [](const std::vector<double>& v) { return percentile(v, 0.95); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

// "e42", "d3", "s7-2025-06-16": a prefix, a number and an optional suffix.
std::string tag(std::string_view prefix, int number, std::string_view suffix = {}) {
  std::string out(prefix);
  out += std::to_string(number);
  out += suffix;
  return out;
}

// Runs every insert in one transaction and reuses each prepared statement, binding, running and
// resetting it per row so it is ready for the next row's values.
void seed_year(database::Connection& c) {
  c.exec("BEGIN");
  {
    auto department = c.prepare("INSERT INTO departments(id,name) VALUES(?1,?2)");
    for (int d = 0; d < kDashboardDepartments; ++d) {
      department.bind(1, tag("d", d)).bind(2, tag("Département ", d));
      department.run();
      department.reset();
    }
    auto employee = c.prepare(
        "INSERT INTO employees(id,matricule,first_name,last_name,department_id,status,hire_date) "
        "VALUES(?1,?2,?3,?4,?5,?6,?7)");
    // Every 25th employee is suspended (400 of them) and every 40th has a hire date inside the
    // reference month (250), so both counts are non-zero.
    for (int e = 0; e < kDashboardEmployees; ++e) {
      char matricule[16];
      std::snprintf(matricule, sizeof matricule, "EMP-%05d", e);
      employee.bind(1, tag("e", e))
          .bind(2, matricule)
          .bind(3, tag("Prénom", e % 97))
          .bind(4, tag("Nom", e))
          .bind(5, tag("d", e % kDashboardDepartments))
          .bind(6, e % 25 == 0 ? "suspended" : "active")
          .bind(7, e % 40 == 0 ? std::string("2025-06-02") : std::string("2019-01-01"));
      employee.run();
      employee.reset();
    }
  }
  {
    // PRESENT fills three of the seven slots, so about three summaries in seven are present.
    static const char* kStatuses[] = {"PRESENT", "PRESENT", "PRESENT", "LATE", "ABSENT", "HALF_DAY", "ON_LEAVE"};
    auto summary = c.prepare(
        "INSERT INTO attendance_daily_summaries(id,employee_id,date_key,status,late_minutes,expected_minutes,"
        "overtime_minutes,first_check_in,last_check_out) VALUES(?1,?2,?3,?4,?5,480,?6,'08:05:00','17:00:00')");
    std::chrono::sys_days day{std::chrono::year{2025} / 1 / 1};
    const std::chrono::sys_days last{std::chrono::year{2025} / 12 / 31};
    // Only weekdays get rows: 261 working days times 10,000 employees gives 2,610,000 summaries.
    for (; day <= last; day += std::chrono::days{1}) {
      const std::chrono::weekday weekday{day};
      if (weekday == std::chrono::Saturday || weekday == std::chrono::Sunday) continue;
      const std::chrono::year_month_day ymd{day};
      char key[16];
      std::snprintf(key, sizeof key, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                    static_cast<unsigned>(ymd.day()));
      // The day's count since the epoch shifts each employee's status slot from one day to the
      // next; it is positive for every day of this year, so the modulo below stays non-negative.
      const int salt = static_cast<int>(day.time_since_epoch().count());
      // Late minutes are 12 only for LATE rows, and 30 overtime minutes go to the rows where
      // employee number plus salt is a multiple of 11.
      for (int e = 0; e < kDashboardEmployees; ++e) {
        // For employee 0 the slot is salt % 7, so the status walks through the seven entries as
        // salt grows by one per calendar day, weekends included in the count but given no row.
        const char* status = kStatuses[(e + salt) % 7];
        summary.bind(1, tag("s", e, std::string("-") + key))
            .bind(2, tag("e", e))
            .bind(3, key)
            .bind(4, status)
            .bind(5, std::string(status) == "LATE" ? 12 : 0)
            .bind(6, (e + salt) % 11 == 0 ? 30 : 0);
        summary.run();
        summary.reset();
      }
    }
  }
  // One leave type, referenced by every leave request below.
  c.exec("INSERT INTO leave_types(id,code,name_fr,name_ar) VALUES('lt1','CA','Congé annuel','عطلة سنوية')");
  {
    static const char* kLeaveStatuses[] = {"PENDING", "APPROVED", "APPROVED", "REJECTED", "CANCELLED"};
    auto leave = c.prepare(
        "INSERT INTO leave_requests(id,employee_id,leave_type_id,start_date,end_date,requested_minutes,status) "
        "VALUES(?1,?2,'lt1',?3,?3,480,?4)");
    auto absence = c.prepare(
        "INSERT INTO absence_records(id,employee_id,absence_date,duration_minutes,absence_type,status,"
        "justification_required) VALUES(?1,?2,?3,480,'UNPAID',?4,?5)");
    auto contract = c.prepare(
        "INSERT INTO contracts(id,reference,employee_id,contract_type,start_date,end_date,status) "
        "VALUES(?1,?2,?3,'CDD','2024-01-01',?4,'active')");
    // Each employee gets three leave requests and three absences on the same three days, 30,000 of
    // each, plus one contract.
    for (int e = 0; e < kDashboardEmployees; ++e) {
      for (int k = 0; k < 3; ++k) {
        char date[16];
        // Month is 1 to 12 and day 1 to 28, so every date is valid; for employee 5 and k = 1 the
        // month is 1 + 9 % 12 = 10 and the day 1 + 36 % 28 = 9.
        std::snprintf(date, sizeof date, "2025-%02d-%02d", 1 + (e + k * 4) % 12, 1 + (e * 7 + k) % 28);
        // Ids such as 5-1, prefixed with l or a below, are unique per employee and k.
        const std::string id = std::to_string(e) + tag("-", k);
        leave.bind(1, std::string("l").append(id)).bind(2, tag("e", e)).bind(3, date).bind(4, kLeaveStatuses[(e + k) % 5]);
        leave.run();
        leave.reset();
        // Absences are JUSTIFIED when e + k is a multiple of 4, and justification_required
        // alternates between 0 and 1 with e + k.
        absence.bind(1, std::string("a").append(id))
            .bind(2, tag("e", e))
            .bind(3, date)
            .bind(4, (e + k) % 4 == 0 ? "JUSTIFIED" : "RECORDED")
            .bind(5, (e + k) % 2);
        absence.run();
        absence.reset();
      }
      char end[16];
      // The contract end dates follow the same month and day rule, so they are spread over every
      // month of the year.
      std::snprintf(end, sizeof end, "2025-%02d-%02d", 1 + e % 12, 1 + e % 28);
      contract.bind(1, tag("c", e)).bind(2, tag("R-", e)).bind(3, tag("e", e)).bind(4, end);
      contract.run();
      contract.reset();
    }
  }
  c.exec("COMMIT");
  // ANALYZE after the commit gives the query planner statistics on the filled tables, so the timed
  // statements get the plans a populated store would.
  c.exec("ANALYZE");
}

// One data folder seeded once for the whole run, with an administrator's session.
struct Fixture {
  // Opens the data folder, seeds it on one connection and signs the administrator in; any failure
  // throws out of the first benchmark that asks for the fixture.
  Fixture() {
    database.emplace(test_support::open_database_or_throw(root.path() / "data"));
    auto connection = database::connect(*database);
    if (!connection) throw std::runtime_error(connection.error());
    seed_year(connection.value().connection);
    admin = test_support::seed_signed_in_user(connection.value().connection, "Administrator", "admin");
  }
  // Declared first, so it is built before the constructor body uses its path and destroyed after
  // database.
  test_support::TempDir root;
  // Optional because it is filled in the constructor body, after root exists.
  std::optional<database::Database> database;
  test_support::SignedInUser admin;
};

Fixture& fixture() {
  // A function-local static is built once, on the first call; every benchmark calls fixture()
  // before its loop, so seeding is never inside the timed iterations.
  static Fixture instance;
  return instance;
}

// Fixes the reference month and the month before it as the comparison window; only the department
// filter differs between cases.
reporting::DashboardScope bench_scope(std::optional<std::string> department) {
  reporting::DashboardScope scope;
  scope.referenceDate = kReference;
  scope.month = "2025-06";
  scope.start = "2025-06-01";
  scope.end = "2025-06-30";
  scope.previousStart = "2025-05-01";
  scope.previousEnd = "2025-05-31";
  scope.departmentId = std::move(department);
  scope.timezone = "Africa/Casablanca";
  scope.deadlineDays = 30;
  return scope;
}

// Steps every row of a statement, reading each column as the command does.
void step_all(database::Statement& statement) {
  // Both the raw value and, for text columns, the text are fetched so the floor pays for the same
  // column reads and conversions; DoNotOptimize keeps the compiler from dropping them.
  while (statement.step()) {
    for (int column = 0; column < statement.column_count(); ++column) {
      benchmark::DoNotOptimize(sqlite3_column_value(statement.handle(), column));
      if (sqlite3_column_type(statement.handle(), column) == SQLITE_TEXT) {
        benchmark::DoNotOptimize(statement.get_text(column));
      }
    }
  }
}

// The reads both commands make before their sections.
void step_frame(database::Connection& c, const std::string& user_id) {
  // prepare_uncached compiles the statement again on every repetition, so no compiled statement
  // carries over from the previous one.
  auto active = c.prepare_uncached("SELECT EXISTS(SELECT 1 FROM users WHERE id=?1 AND is_active=1)");
  active.bind(1, user_id);
  step_all(active);
  // The Administrator role passes the outer EXISTS for every permission, so the administrator used
  // here gets every code, sorted.
  auto codes = c.prepare_uncached(
      "SELECT p.code FROM permissions p WHERE EXISTS(SELECT 1 FROM users u JOIN roles r ON r.id=u.role_id WHERE "
      "u.id=?1 AND u.is_active=1 AND r.is_active=1 AND (r.name='Administrator' OR EXISTS(SELECT 1 FROM "
      "role_permissions rp WHERE rp.role_id=r.id AND rp.permission_id=p.id))) ORDER BY p.code");
  codes.bind(1, user_id);
  step_all(codes);
  // Each setting is prepared on its own, two compiles per repetition.
  for (const char* key : {"timezone", "dashboard_deadline_days"}) {
    auto setting = c.prepare_uncached("SELECT value FROM application_settings WHERE key=?1");
    setting.bind(1, key);
    step_all(setting);
  }
}

// Times one full read of a command per iteration: a new connection, the frame reads, then every
// section statement; the overview runs seven scoped selects plus overtime and departments, and
// trends runs three.
void floor_loop(benchmark::State& state, bool overview, std::optional<std::string> department) {
  auto& f = fixture();
  const auto scope = bench_scope(std::move(department));
  for (auto _ : state) {
    auto connection = database::connect(*f.database);
    if (!connection) throw std::runtime_error(connection.error());
    auto& c = connection.value().connection;
    // Every section reads inside this one transaction, so all of them see the same snapshot rather
    // than opening and closing one each.
    c.exec("BEGIN DEFERRED");
    step_frame(c, f.admin.user_id);
    const std::vector<std::string_view> selects =
        overview ? std::vector<std::string_view>{reporting::kWorkforceSelect, reporting::kAttendanceCountsSelect,
                                                 reporting::kAttendanceDetailsSelect, reporting::kLeaveCountsSelect,
                                                 reporting::kLeaveDetailsSelect, reporting::kAbsenceSelect,
                                                 reporting::kDeadlineSelect}
                 : std::vector<std::string_view>{reporting::kAttendanceTrendSelect, reporting::kAbsenceTrendSelect,
                                                 reporting::kLeaveTrendSelect};
    for (const auto select : selects) {
      // Each section is prepared with the scope through prepare_scoped and stepped to its last
      // row.
      auto statement = reporting::prepare_scoped(c, scope, select);
      step_all(statement);
    }
    if (overview) {
      auto overtime = c.prepare_uncached(reporting::kOvertimeSql);
      // The overtime text is bound by hand: window start and end, the optional department, unset
      // in the unfiltered cases, and the employee status.
      overtime.bind(1, scope.start).bind(2, scope.end).bind(3, scope.departmentId).bind(4, scope.employeeStatus);
      step_all(overtime);
      // The department breakdown is prepared from a copy with the filter removed, so it still
      // covers all departments in the d3 cases.
      auto unfiltered = scope;
      unfiltered.departmentId.reset();
      auto departments = reporting::prepare_scoped(c, unfiltered, reporting::kDepartmentSelect);
      step_all(departments);
    }
    c.exec("COMMIT");
  }
}

// Builds one application outside the timed loop, sets the administrator's session and sends the
// same JSON arguments on every iteration; the timed part is the whole handle_invoke round trip
// until the answer arrives.
void invoke_loop(benchmark::State& state, const std::string& command, const std::string& filters) {
  auto& f = fixture();
  test_support::InlineLoop loop;
  test_support::SilentShell shell;
  app::Application context(loop, shell);
  context.database = *f.database;
  context.installation = invoke::InstallationIdentity{platform::new_uuid_v4()};
  (void)invoke::set_current_session(context.session, f.admin.session_id);
  const std::string args = R"({"userId":")" + f.admin.user_id + R"(","filters":)" + filters + "}";
  std::size_t failures = 0;
  for (auto _ : state) {
    // A shared promise keeps the answer slot alive for the callback, whichever thread calls it,
    // and future.get blocks the timing thread until it does.
    auto answered = std::make_shared<std::promise<invoke::InvokeAnswer>>();
    auto future = answered->get_future();
    invoke::handle_invoke(context, command, invoke::InvokeBody{invoke::InvokeBody::Kind::Json, args},
                          [answered](invoke::InvokeAnswer answer) { answered->set_value(std::move(answer)); });
    const invoke::InvokeAnswer answer = future.get();
    // Failures are counted rather than thrown, so the loop finishes; any failure marks the
    // benchmark as errored after the loop.
    if (!answer.ok) ++failures;
    benchmark::DoNotOptimize(answer.value);
  }
  if (failures > 0) state.SkipWithError("a call failed");
}

// Default iteration count and mean: only the cost of opening one connection, the session gate's
// share of every invoke.
void BM_Dashboard_ConnectFloor(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto connection = database::connect(*f.database);
    if (!connection) throw std::runtime_error(connection.error());
    benchmark::DoNotOptimize(connection.value().connection.handle());
  }
}
BENCHMARK(BM_Dashboard_ConnectFloor)->Unit(benchmark::kMillisecond);

void BM_Dashboard_OverviewFloor(benchmark::State& state) { floor_loop(state, true, std::nullopt); }
BENCHMARK(BM_Dashboard_OverviewFloor)->Apply(with_percentiles);

void BM_Dashboard_OverviewInvoke(benchmark::State& state) {
  invoke_loop(state, "get_dashboard_overview", R"({"referenceDate":")" + std::string(kReference) + R"("})");
}
BENCHMARK(BM_Dashboard_OverviewInvoke)->Apply(with_percentiles);

// d3 holds every employee whose number is 3 modulo 20, which is 500 of the 10,000.
void BM_Dashboard_OverviewDepartmentFloor(benchmark::State& state) { floor_loop(state, true, "d3"); }
BENCHMARK(BM_Dashboard_OverviewDepartmentFloor)->Apply(with_percentiles);

void BM_Dashboard_OverviewDepartmentInvoke(benchmark::State& state) {
  invoke_loop(state, "get_dashboard_overview",
              R"({"referenceDate":")" + std::string(kReference) + R"(","departmentId":"d3"})");
}
BENCHMARK(BM_Dashboard_OverviewDepartmentInvoke)->Apply(with_percentiles);

void BM_Dashboard_TrendsFloor(benchmark::State& state) { floor_loop(state, false, std::nullopt); }
BENCHMARK(BM_Dashboard_TrendsFloor)->Apply(with_percentiles);

void BM_Dashboard_TrendsInvoke(benchmark::State& state) {
  invoke_loop(state, "get_dashboard_trends", R"({"referenceDate":")" + std::string(kReference) + R"("})");
}
BENCHMARK(BM_Dashboard_TrendsInvoke)->Apply(with_percentiles);

}  // namespace
