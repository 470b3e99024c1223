// list_employees over a register of 10,000 employees (30 departments, 300 positions, mixed
// statuses), through handle_invoke exactly as the window calls it, beside its floor measured in
// the same run. The floor takes the command's three connections: the session gate on its own, the
// "employees.view" permission on its own, then the work connection with the "salary.view" check and
// the same count and page statements with the same values.
// Each case reports p50 and p95 per call (microseconds), and the floor the ratio command / floor;
// the query plans go to standard error once.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/rbac.hpp"
#include "app/application.hpp"
#include "app/command_registry.hpp"
#include "command_floor.hpp"
#include "core/json.hpp"
#include "database/database.hpp"
#include "platform/random.hpp"
#include "support/seed.hpp"
#include "support/silent_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tavrel;

// With 30 departments and 300 positions, position p belongs to department p % 30, and employee n
// gets department n % 30 and position n % 300, so every id the employees point at exists.
constexpr int kListedEmployees = 10'000;
constexpr int kListedDepartments = 30;
constexpr int kPositions = 300;

// The register, seeded once per process; an Administrator user with a live session.
struct ListRegister {
  // Declared before `database`, so the folder is created before the database opens and removed
  // only after it closes.
  test_support::TempDir root;
  database::Database database;
  test_support::SignedInUser admin;
};

// `prefix` followed by `n` (appended: GCC 12 at -O2 reports a false overlap on `"x" + std::to_string(n)`).
std::string numbered(const char* prefix, int n) { return std::string(prefix).append(std::to_string(n)); }

// Seeds everything in one transaction and then runs ANALYZE, so the planner has statistics before
// any plan is printed or any case is timed. It throws if the connection cannot be opened.
void seed_list(ListRegister* r) {
  r->database = test_support::open_database_or_throw(r->root.path() / "data");
  auto connection = database::connect(r->database);
  if (!connection) throw std::runtime_error(connection.error());
  database::Connection& c = connection.value().connection;
  r->admin = test_support::seed_signed_in_user(c, "Administrator", "admin");
  c.exec("BEGIN");
  for (int d = 0; d < kListedDepartments; ++d) {
    c.prepare("INSERT INTO departments(id, name) VALUES(?1, ?2)")
        .bind_all("d-" + std::to_string(d), "Département " + std::to_string(d))
        .run();
  }
  for (int p = 0; p < kPositions; ++p) {
    c.prepare("INSERT INTO positions(id, title, department_id) VALUES(?1, ?2, ?3)")
        .bind_all("p-" + std::to_string(p), "Poste " + std::to_string(p), "d-" + std::to_string(p % kListedDepartments))
        .run();
  }
  // Indexed by n % 10, so 6,000 of the 10,000 employees are active (n % 10 from 0 to 5) and each
  // other status holds 1,000.
  const char* statuses[] = {"active", "active", "active", "active", "active", "active", "suspended", "terminated",
                            "archived", "inactive"};
  // Indexed by n % 8. Only "Benali" contains "ali", so common_search matches the 1,250 employees
  // with n % 8 == 1.
  const char* last_names[] = {"Alaoui", "Benali", "Idrissi", "Tazi", "Fassi", "Berrada", "Amrani", "Chraibi"};
  for (int n = 1; n <= kListedEmployees; ++n) {
    // Zero padding keeps text order equal to numeric order, so ORDER BY e.matricule pages run
    // EMP-00001 … EMP-10000. The longest value, "EMP-10000", is 9 characters plus the terminator
    // and fits in 16.
    char matricule[16];
    std::snprintf(matricule, sizeof matricule, "EMP-%05d", n);
    // One employee in a thousand carries the rare name.
    const std::string last = n % 1000 == 0 ? "Zarrouk" : last_names[n % 8];
    // The department and position ids are built the same way as the seeded ones ("d-" + n % 30,
    // "p-" + n % 300); the employee id is a fresh random UUID.
    c.prepare(
         "INSERT INTO employees(id, matricule, first_name, last_name, cin, phone, email, department_id, "
         "position_id, hire_date, status, base_salary) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)")
        .bind_all(platform::new_uuid_v4(), std::string(matricule), numbered("Prénom", n), last,
                  numbered("CIN", 100000 + n), numbered("06", 10000000 + n),
                  numbered("p", n).append("@atlas.test"), numbered("d-", n % kListedDepartments),
                  numbered("p-", n % kPositions), std::string("2024-01-15"), std::string(statuses[n % 10]),
                  5000.0 + n)
        .run();
  }
  c.exec("COMMIT");
  // Without this ANALYZE, the plans and timings would reflect a planner with no table statistics.
  c.exec("ANALYZE");
}

// Seeded once per process; the folder goes when the process ends.
ListRegister& list_register() {
  // Function-local statics: the lambda runs seed_list once, on the first call, and later calls
  // return the same register. If seeding throws, `ready` stays uninitialised and the next call
  // seeds again.
  static ListRegister seeded;
  static const bool ready = [] {
    seed_list(&seeded);
    return true;
  }();
  (void)ready;
  return seeded;
}

// `args` is a JSON fragment spliced into the invoke body. `where` starts with " AND", so it
// appends to "WHERE 1=1", and `values` bind to ?1 onward. `limit` and `offset` are used only by
// the floor; the command derives them from `args`.
struct Case {
  const char* name;
  std::string args;        // the filters of the call
  std::string where;       // the same filters as SQL for the floor
  std::vector<std::string> values;
  std::int64_t limit;
  std::int64_t offset;
};

// The order matters: state.range(0) from DenseRange(0, 4) indexes this list. In last_page_of_100,
// page 100 of size 100 gives offset (100 − 1) × 100 = 9,900 and returns the final 100 rows.
std::vector<Case> cases() {
  return {
      {"first_active_page", R"("status":"active")", " AND e.status = ?1", {"active"}, 20, 0},
      {"department", R"("departmentId":"d-7")", " AND e.department_id = ?1", {"d-7"}, 20, 0},
      {"rare_search", R"("search":"zarrouk")",
       " AND (e.matricule LIKE ?1 OR e.first_name LIKE ?1 OR e.last_name LIKE ?1 OR e.cin LIKE ?1 OR e.phone LIKE ?1 "
       "OR e.email LIKE ?1)",
       {"%zarrouk%"}, 20, 0},
      {"common_search", R"("search":"ali")",
       " AND (e.matricule LIKE ?1 OR e.first_name LIKE ?1 OR e.last_name LIKE ?1 OR e.cin LIKE ?1 OR e.phone LIKE ?1 "
       "OR e.email LIKE ?1)",
       {"%ali%"}, 20, 0},
      {"last_page_of_100", R"("page":100,"pageSize":100)", "", {}, 100, 9900},
  };
}

// Ending with "WHERE 1=1" lets every case append its filter unchanged; an empty `where` selects
// the whole table.
const char* const kPageSelect =
    "SELECT e.id, e.matricule, e.photo_path, e.first_name, e.last_name, e.first_name_ar, e.last_name_ar, e.cin, "
    "e.phone, e.email, e.department_id, d.name, e.position_id, pos.title, e.hire_date, e.status, e.base_salary "
    "FROM employees e LEFT JOIN departments d ON d.id = e.department_id "
    "LEFT JOIN positions pos ON pos.id = e.position_id WHERE 1=1";

void print_plan_once(database::Connection& c, const Case& k) {
  // Google Benchmark may call a benchmark function several times per case, so the names already
  // printed are kept here to print each case's plans once.
  static std::vector<std::string> printed;
  if (std::find(printed.begin(), printed.end(), k.name) != printed.end()) return;
  printed.emplace_back(k.name);
  for (const std::string& sql : {std::string("SELECT COUNT(*) FROM employees e WHERE 1=1") + k.where,
                                 std::string(kPageSelect) + k.where + " ORDER BY e.matricule ASC LIMIT 20 OFFSET 0"}) {
    // The printed page plan uses a literal LIMIT 20 OFFSET 0 rather than the case's values. Column
    // 3 of each EXPLAIN QUERY PLAN row is its detail text.
    auto plan = c.prepare_uncached("EXPLAIN QUERY PLAN " + sql);
    for (std::size_t i = 0; i < k.values.size(); ++i) plan.bind(static_cast<int>(i + 1), k.values[i]);
    std::fprintf(stderr, "[%s] %s\n", k.name, sql.substr(0, 60).c_str());
    while (plan.step()) std::fprintf(stderr, "    %s\n", plan.get_text(3).c_str());
  }
}

void BM_ListEmployees_Invoke(benchmark::State& state) {
  ListRegister& r = list_register();
  const Case k = cases()[static_cast<std::size_t>(state.range(0))];
  test_support::InlineLoop loop;
  test_support::SilentShell shell;
  // The context shares the seeded database and uses the admin's live session. The result of
  // setting the session is discarded.
  app::Application context(loop, shell, &app::all_commands());
  context.database = r.database;
  context.installation = invoke::InstallationIdentity{platform::new_uuid_v4()};
  (void)invoke::set_current_session(context.session, r.admin.session_id);
  // For the department case this gives {"userId":"<admin id>","departmentId":"d-7"}.
  const std::string args = R"({"userId":")" + r.admin.user_id + R"(",)" + k.args + "}";
  std::vector<double> micros;
  std::size_t failures = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Only the handle_invoke call falls inside the measured span; failed answers are counted
    // rather than thrown.
    invoke::handle_invoke(context, "list_employees", invoke::InvokeBody{invoke::InvokeBody::Kind::Json, args},
                          [&](invoke::InvokeAnswer answer) {
                            if (!answer.ok) ++failures;
                            benchmark::DoNotOptimize(answer.value);
                          });
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetLabel(k.name);
  // Uses the same name, "list_employees/<case>", as the floor run, so both sides of a case share a
  // key.
  bench::report_ratio(state, micros, std::string("list_employees/") + k.name, bench::Side::Command);
  // Raised after reporting, so the samples are still reported before the run is marked as failed.
  if (failures > 0) state.SkipWithError("a call failed");
}
BENCHMARK(BM_ListEmployees_Invoke)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_ListEmployees_Floor(benchmark::State& state) {
  ListRegister& r = list_register();
  const Case k = cases()[static_cast<std::size_t>(state.range(0))];
  {
    auto connection = database::connect(r.database);
    if (connection) print_plan_once(connection.value().connection, k);
  }
  // Parsed once, outside the loop, so JSON parsing is not counted in the floor.
  const Json args = Json::parse(R"({"userId":")" + r.admin.user_id + R"(",)" + k.args + "}");
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The gate, the permission check and the work connection are separate steps, in the same order
    // as the command's three connections.
    bench::session_gate(r.database, r.admin.session_id, "list_employees", args);
    bench::permission_check(r.database, r.admin.user_id, "employees.view");
    auto connection = database::connect(r.database);
    if (!connection) throw std::runtime_error(connection.error());
    database::Connection& c = connection.value().connection;
    benchmark::DoNotOptimize(access::require_permission(c, r.admin.user_id, "salary.view"));
    auto count = c.prepare("SELECT COUNT(*) FROM employees e WHERE 1=1" + k.where);
    for (std::size_t i = 0; i < k.values.size(); ++i) count.bind(static_cast<int>(i + 1), k.values[i]);
    benchmark::DoNotOptimize(count.step());
    // Filter values take ?1 to ?n, the limit takes ?n+1 and the offset ?n+2. For example,
    // department gives LIMIT ?2 OFFSET ?3, and last_page_of_100 gives LIMIT ?1 OFFSET ?2.
    const int n = static_cast<int>(k.values.size());
    auto page = c.prepare(std::string(kPageSelect) + k.where + " ORDER BY e.matricule ASC LIMIT ?" +
                          std::to_string(n + 1) + " OFFSET ?" + std::to_string(n + 2));
    for (std::size_t i = 0; i < k.values.size(); ++i) page.bind(static_cast<int>(i + 1), k.values[i]);
    page.bind(n + 1, k.limit);
    page.bind(n + 2, k.offset);
    std::size_t rows = 0;
    while (page.step()) {
      // Each column of each row is visited through is_null, so every row is stepped through
      // without copying its values.
      for (int column = 0; column < page.column_count(); ++column) benchmark::DoNotOptimize(page.is_null(column));
      ++rows;
    }
    benchmark::DoNotOptimize(rows);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetLabel(k.name);
  bench::report_ratio(state, micros, std::string("list_employees/") + k.name, bench::Side::Floor);
}
BENCHMARK(BM_ListEmployees_Floor)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
