// list_contracts over 25,000 contracts of 10,000 employees, through handle_invoke exactly as the
// window calls it, beside its floor measured in the same run. The floor takes the command's three
// connections: the session gate on its own, the "contracts.view" permission on its own, then the
// work connection with the salary check and the same count and page statements with the same
// values. Each case reports p50 and p95 per call (microseconds), and the floor the ratio
// command / floor; the query plans go to standard error once.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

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

constexpr int kContractEmployees = 10'000;
constexpr int kContracts = 25'000;
// The employee whose 50 contracts the profile tab lists.
constexpr const char* kBusyEmployee = "emp-42";
constexpr int kBusyEmployeeContracts = 50;

// The seeded register shared by every case; root is declared first, so it is constructed before
// the database and destroyed after it.
struct ContractRegister {
  test_support::TempDir root;
  database::Database database;
  test_support::SignedInUser reader;
};

// Seeds the reader with contracts.view and salary.view, then every employee and contract inside
// one transaction. It then runs ANALYZE, so the planner has statistics for the printed plans and
// the timed queries.
void seed_contracts(ContractRegister* r) {
  r->database = test_support::open_database_or_throw(r->root.path() / "data");
  auto connection = database::connect(r->database);
  if (!connection) throw std::runtime_error(connection.error());
  database::Connection& c = connection.value().connection;
  r->reader = test_support::seed_signed_in_user(c, "Gestion contrats", "rh");
  test_support::seed_grant(c, r->reader.role_id, "contracts.view");
  test_support::seed_grant(c, r->reader.role_id, "salary.view");
  c.exec("BEGIN");
  const char* last_names[] = {"Alaoui", "Benali", "Idrissi", "Tazi", "Fassi", "Berrada", "Amrani", "Chraibi"};
  // Employees emp-1 to emp-10000, with matricules from EMP-00001, take their last names in turn
  // from the eight.
  for (int n = 1; n <= kContractEmployees; ++n) {
    char matricule[16];
    std::snprintf(matricule, sizeof matricule, "EMP-%05d", n);
    c.prepare("INSERT INTO employees(id, matricule, first_name, last_name, status) VALUES(?1, ?2, ?3, ?4, 'active')")
        .bind_all("emp-" + std::to_string(n), std::string(matricule), "Prénom" + std::to_string(n),
                  std::string(last_names[n % 8]))
        .run();
  }
  const char* types[] = {"CDI", "CDD", "ANAPEC", "STAGE", "INTERIM"};
  const char* statuses[] = {"active", "active", "active", "expired", "terminated", "archived"};
  for (int n = 1; n <= kContracts; ++n) {
    char reference[24];
    // The year is 2020 plus n mod 6, and n is written on five digits. n = 1233 gives
    // CTR-2023-01233, the only reference that reference_search's %ctr-2023-0123% matches, since
    // SQLite's LIKE ignores ASCII case.
    std::snprintf(reference, sizeof reference, "CTR-%04d-%05d", 2020 + n % 6, n);
    // The first 50 belong to one employee; the others spread over the register.
    const std::string employee =
        n <= kBusyEmployeeContracts ? std::string(kBusyEmployee) : "emp-" + std::to_string(1 + n % kContractEmployees);
    char created[24];
    // Creation times repeat across n, so the page order breaks ties by rowid.
    std::snprintf(created, sizeof created, "2025-%02d-%02d %02d:%02d:00", 1 + n % 12, 1 + n % 28, n % 24, n % 60);
    c.prepare(
         "INSERT INTO contracts(id, reference, employee_id, contract_type, start_date, end_date, base_salary, status, "
         "created_at) VALUES(?1, ?2, ?3, ?4, '2025-01-01', '2025-12-31', ?5, ?6, ?7)")
        .bind_all(platform::new_uuid_v4(), std::string(reference), employee, std::string(types[n % 5]), 5000.0 + n,
                  std::string(statuses[n % 6]), std::string(created))
        .run();
  }
  c.exec("COMMIT");
  c.exec("ANALYZE");
}

// Seeds on the first call only, through the initializer of a function-local static; both
// benchmarks and all four cases then read the same database.
ContractRegister& shared_contracts() {
  static ContractRegister seeded;
  static const bool ready = [] {
    seed_contracts(&seeded);
    return true;
  }();
  (void)ready;
  return seeded;
}

// One filter case: values bind to ?1 onward in where, and limit is the page size the floor binds.
struct ContractCase {
  const char* name;
  std::string args;  // the filters of the call
  std::string where;  // the same filters as SQL for the floor
  std::vector<std::string> values;
  std::int64_t limit;
};

std::vector<ContractCase> contract_cases() {
  // One value, bound as ?1, is searched in all four columns.
  const std::string search =
      " AND (c.reference LIKE ?1 OR e.first_name LIKE ?1 OR e.last_name LIKE ?1 OR e.matricule LIKE ?1)";
  // Indexed by state.range(0), 0 to 3, in this order.
  return {
      {"first_page_all_statuses", "", "", {}, 20},
      {"status_active", R"(,"status":"active")", " AND c.status = ?1", {"active"}, 20},
      {"reference_search", R"(,"search":"ctr-2023-0123")", search, {"%ctr-2023-0123%"}, 20},
      {"one_employee_50", R"(,"employeeId":"emp-42","pageSize":50)", " AND c.employee_id = ?1", {kBusyEmployee}, 50},
  };
}

// WHERE 1=1 lets each case append its filter with a leading AND.
const char* const kContractPage =
    "SELECT c.id, c.reference, c.employee_id, (e.first_name || ' ' || e.last_name), e.matricule, c.contract_type, "
    "c.start_date, c.end_date, c.base_salary, c.status, c.notes, c.created_at, c.updated_at "
    "FROM contracts c LEFT JOIN employees e ON e.id = c.employee_id WHERE 1=1";
const char* const kContractCount = "SELECT COUNT(*) FROM contracts c LEFT JOIN employees e ON e.id = c.employee_id WHERE 1=1";

// Prints the count and page plans once per case name, however many times the floor runs; column 3
// of EXPLAIN QUERY PLAN is the detail text.
void print_contract_plan_once(database::Connection& c, const ContractCase& k) {
  static std::vector<std::string> printed;
  if (std::find(printed.begin(), printed.end(), k.name) != printed.end()) return;
  printed.emplace_back(k.name);
  for (const std::string& sql : {std::string(kContractCount) + k.where,
                                 std::string(kContractPage) + k.where +
                                     " ORDER BY c.created_at DESC, c.rowid DESC LIMIT 20 OFFSET 0"}) {
    auto plan = c.prepare_uncached("EXPLAIN QUERY PLAN " + sql);
    for (std::size_t i = 0; i < k.values.size(); ++i) plan.bind(static_cast<int>(i + 1), k.values[i]);
    // Only the first 60 characters of the statement head each plan.
    std::fprintf(stderr, "[%s] %s\n", k.name, sql.substr(0, 60).c_str());
    while (plan.step()) std::fprintf(stderr, "    %s\n", plan.get_text(3).c_str());
  }
}

void BM_ListContracts_Invoke(benchmark::State& state) {
  ContractRegister& r = shared_contracts();
  const ContractCase k = contract_cases()[static_cast<std::size_t>(state.range(0))];
  test_support::InlineLoop loop;
  test_support::SilentShell shell;
  app::Application context(loop, shell, &app::all_commands());
  context.database = r.database;
  context.installation = invoke::InstallationIdentity{platform::new_uuid_v4()};
  (void)invoke::set_current_session(context.session, r.reader.session_id);
  // For status_active this gives {"userId":"<id>","status":"active"}; the first case adds nothing
  // after userId.
  const std::string args = R"({"userId":")" + r.reader.user_id + R"(")" + k.args + "}";
  std::vector<double> micros;
  std::size_t failures = 0;
  for (auto _ : state) {
    // Each call is also timed here, so report_ratio can take percentiles over the individual
    // calls.
    const auto start = std::chrono::steady_clock::now();
    invoke::handle_invoke(context, "list_contracts", invoke::InvokeBody{invoke::InvokeBody::Kind::Json, args},
                          [&](invoke::InvokeAnswer answer) {
                            if (!answer.ok) ++failures;
                            benchmark::DoNotOptimize(answer.value);
                          });
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetLabel(k.name);
  // The key list_contracts/<case> pairs this median with the floor's median for the same case.
  bench::report_ratio(state, micros, std::string("list_contracts/") + k.name, bench::Side::Command);
  if (failures > 0) state.SkipWithError("a call failed");
}
// Registered before the floor, so, running in registration order, the floor side comes second and
// gets the ratio.
BENCHMARK(BM_ListContracts_Invoke)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_ListContracts_Floor(benchmark::State& state) {
  ContractRegister& r = shared_contracts();
  const ContractCase k = contract_cases()[static_cast<std::size_t>(state.range(0))];
  {
    // Plans are printed before the timed loop; without a connection they are left out.
    auto connection = database::connect(r.database);
    if (connection) print_contract_plan_once(connection.value().connection, k);
  }
  const Json args = Json::parse(R"({"userId":")" + r.reader.user_id + R"(")" + k.args + "}");
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The gate and the permission check each open and close a connection of their own, and each
    // throws on refusal.
    bench::session_gate(r.database, r.reader.session_id, "list_contracts", args);
    bench::permission_check(r.database, r.reader.user_id, "contracts.view");
    auto connection = database::connect(r.database);
    if (!connection) throw std::runtime_error(connection.error());
    database::Connection& c = connection.value().connection;
    // The salary check on the work connection, against the reader's grants.
    auto salary = c.prepare(
        "SELECT COUNT(*) > 0 FROM role_permissions rp JOIN users u ON u.role_id = rp.role_id "
        "JOIN permissions p ON p.id = rp.permission_id WHERE u.id = ?1 AND p.code = 'salary.view' AND u.is_active = 1");
    salary.bind(1, r.reader.user_id);
    benchmark::DoNotOptimize(salary.step());
    auto count = c.prepare(std::string(kContractCount) + k.where);
    for (std::size_t i = 0; i < k.values.size(); ++i) count.bind(static_cast<int>(i + 1), k.values[i]);
    benchmark::DoNotOptimize(count.step());
    // Limit and offset are numbered after the case's values: status_active (one value) uses LIMIT
    // ?2 OFFSET ?3, and the first case uses LIMIT ?1 OFFSET ?2.
    const int n = static_cast<int>(k.values.size());
    auto page = c.prepare(std::string(kContractPage) + k.where + " ORDER BY c.created_at DESC, c.rowid DESC LIMIT ?" +
                          std::to_string(n + 1) + " OFFSET ?" + std::to_string(n + 2));
    for (std::size_t i = 0; i < k.values.size(); ++i) page.bind(static_cast<int>(i + 1), k.values[i]);
    page.bind(n + 1, k.limit);
    page.bind(n + 2, std::int64_t{0});
    std::size_t rows = 0;
    while (page.step()) {
      // Every column of every row is looked at, so the rows are read through rather than only
      // counted.
      for (int column = 0; column < page.column_count(); ++column) benchmark::DoNotOptimize(page.is_null(column));
      ++rows;
    }
    benchmark::DoNotOptimize(rows);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetLabel(k.name);
  // The floor side of the pair; a ratio appears once the command case of the same name has already
  // run.
  bench::report_ratio(state, micros, std::string("list_contracts/") + k.name, bench::Side::Floor);
}
BENCHMARK(BM_ListContracts_Floor)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
