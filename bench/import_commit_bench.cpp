// Validating and committing a staged employee import: 10,000 employees and 50 departments in the
// database, a 5,000-row table (nine mapped columns) of which half match existing employees, the
// policy "update". Beside them, in the same run, the floor: the statements the validation requires
// (department, match, cin, matched record with every field column), prepared once and run once per
// row in the same read transaction, and, for the commit, the same writes (rows and history) in one
// transaction.
// The commit validates again inside its transaction; between iterations the rows it created are
// deleted (outside the timing), and the matched rows are updated with the values they hold, so
// every iteration starts from the same state.

#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.hpp"
#include "import/import_commit.hpp"
#include "import/import_validation.hpp"
#include "platform/random.hpp"
#include "support/seed.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tavrel;

constexpr int kStoredEmployees = 10'000;
constexpr int kStoredDepartments = 50;
constexpr int kRows = 5'000;

std::string number5(int n) {
  std::string digits = std::to_string(n);
  return std::string(5 - std::min<std::size_t>(5, digits.size()), '0') + digits;
}

// `prefix`, `middle` and `suffix` joined (appends only: GCC 12 warns falsely on "literal" + string).
std::string joined(std::string_view prefix, const std::string& middle, std::string_view suffix = "") {
  std::string text(prefix);
  text += middle;
  text += suffix;
  return text;
}

struct CommitFixture {
  test_support::TempDir root;
  database::Database database;
  test_support::SignedInUser admin;
  import::ImportTable table;
  import::ImportMapping mapping;
};

// The values of employee `n`, as seeded and as the file holds them for a matching row.
std::vector<std::string> employee_cells(const std::string& matricule, int n) {
  const std::string index = std::to_string(n);
  return {matricule,
          joined("Prénom", index),
          joined("Nom", index),
          joined("CIN", index),
          joined("0612 ", number5(n)),
          joined("p", index, "@example.ma"),
          "2024-01-15",
          joined("d-", std::to_string(n % kStoredDepartments)),
          "active"};
}

CommitFixture& commit_fixture() {
  static CommitFixture* built = [] {
    auto* f = new CommitFixture;
    f->database = test_support::open_database_or_throw(f->root.path() / "data");
    auto connection = database::connect(f->database);
    if (!connection) throw std::runtime_error(connection.error());
    database::Connection& c = connection.value().connection;
    f->admin = test_support::seed_signed_in_user(c, "Administrator", "admin");
    c.exec("BEGIN");
    for (int d = 0; d < kStoredDepartments; ++d) {
      c.prepare("INSERT INTO departments(id, name) VALUES(?1, ?2)")
          .bind_all(joined("d-", std::to_string(d)), joined("Département ", std::to_string(d)))
          .run();
    }
    for (int n = 1; n <= kStoredEmployees; ++n) {
      const auto cells = employee_cells(joined("EMP-", number5(n)), n);
      c.prepare(
           "INSERT INTO employees(id, matricule, first_name, last_name, cin, phone, email, hire_date, department_id, "
           "status) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
          .bind_all(joined("e-", std::to_string(n)), cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6],
                    cells[7], cells[8])
          .run();
    }
    c.exec("COMMIT");

    f->table.headers = {"matricule", "first_name", "last_name", "cin", "phone", "email", "hire_date", "department_id",
                        "status"};
    for (int r = 0; r < kRows; ++r) {
      // Even rows match employee r/2 + 1 (EMP-…), odd rows are new (NEW-…).
      const bool matching = r % 2 == 0;
      const int n = matching ? r / 2 + 1 : kStoredEmployees + r;
      auto cells = employee_cells(matching ? joined("EMP-", number5(n)) : joined("NEW-", std::to_string(n)), n);
      import::ImportRow row;
      for (auto& cell : cells) row.push_back(import::ImportCell{std::move(cell), false});
      f->table.rows.push_back(std::move(row));
    }
    for (const auto& header : f->table.headers) f->mapping.columns.emplace_back(header);
    f->mapping.policy = import::DuplicatePolicy::Update;
    return f;
  }();
  return *built;
}

void reset_created(database::Connection& c) {
  c.exec(
      "DELETE FROM employee_history; DELETE FROM employees WHERE matricule LIKE 'NEW-%'; "
      "DELETE FROM audit_logs WHERE action='employee.imported';");
}

// The floor's lookups for every row: the same four queries the validation runs.
std::int64_t floor_lookups(database::Connection& c, const import::ImportTable& table) {
  std::int64_t found = 0;
  auto match = c.prepare("SELECT id FROM employees WHERE matricule=?1");
  auto cin = c.prepare("SELECT id FROM employees WHERE cin=?1");
  auto department = c.prepare("SELECT EXISTS(SELECT 1 FROM departments WHERE id=?1 AND status='active')");
  auto read = c.prepare(
      "SELECT matricule,first_name,last_name,first_name_ar,last_name_ar,cin,phone,email,birth_date,hire_date,"
      "department_id,status FROM employees WHERE id=?1");
  for (const auto& row : table.rows) {
    department.reset();
    department.bind(1, row[7].text);
    if (department.step()) found += department.get_int64(0);
    match.reset();
    match.bind(1, row[0].text);
    std::optional<std::string> id;
    while (match.step()) id = match.get_text(0);
    cin.reset();
    cin.bind(1, row[3].text);
    if (cin.step()) ++found;
    if (id) {
      read.reset();
      read.bind(1, *id);
      if (read.step()) {
        // Every field column as text or null, as the validation keeps the matched record's values.
        for (int column = 0; column < read.column_count(); ++column) {
          if (const auto value = read.get_optional_text(column)) found += static_cast<std::int64_t>(value->size());
        }
      }
    }
  }
  return found;
}

void BM_ImportValidate5000(benchmark::State& state) {
  CommitFixture& f = commit_fixture();
  auto connection = database::connect(f.database);
  for (auto _ : state) {
    // As validate_import runs it: inside one read transaction.
    connection->connection.exec("BEGIN DEFERRED");
    auto validation = import::validate_import_rows(connection->connection, import::ImportEntity::Employees, f.table,
                                                   f.mapping);
    connection->connection.exec("ROLLBACK");
    if (!validation || validation->valid != kRows) state.SkipWithError("validation failed");
    benchmark::DoNotOptimize(validation);
  }
}

void BM_ImportValidate5000_FloorLookups(benchmark::State& state) {
  CommitFixture& f = commit_fixture();
  auto connection = database::connect(f.database);
  for (auto _ : state) {
    // In the same read transaction as the validation.
    connection->connection.exec("BEGIN DEFERRED");
    benchmark::DoNotOptimize(floor_lookups(connection->connection, f.table));
    connection->connection.exec("ROLLBACK");
  }
}

void BM_ImportCommit5000(benchmark::State& state) {
  CommitFixture& f = commit_fixture();
  auto connection = database::connect(f.database);
  database::Connection& c = connection->connection;
  auto validation = import::validate_import_rows(c, import::ImportEntity::Employees, f.table, f.mapping);
  if (!validation) throw std::runtime_error(validation.error());
  for (auto _ : state) {
    auto result = import::commit_bulk_import(c, f.admin.session_id, f.admin.user_id, import::ImportEntity::Employees,
                                             f.table, f.mapping, *validation);
    if (!result) state.SkipWithError(result.error().c_str());
    state.PauseTiming();
    reset_created(c);
    state.ResumeTiming();
  }
}

void BM_ImportCommit5000_Floor(benchmark::State& state) {
  CommitFixture& f = commit_fixture();
  auto connection = database::connect(f.database);
  database::Connection& c = connection->connection;
  for (auto _ : state) {
    c.exec("BEGIN IMMEDIATE");
    benchmark::DoNotOptimize(floor_lookups(c, f.table));
    auto insert = c.prepare(
        "INSERT INTO employees (cin,department_id,email,first_name,hire_date,last_name,matricule,phone,status,id) "
        "VALUES (?,?,?,?,?,?,?,?,?,?)");
    auto update = c.prepare(
        "UPDATE employees SET cin=?,department_id=?,email=?,first_name=?,hire_date=?,last_name=?,matricule=?,phone=?,"
        "status=?,updated_at=CURRENT_TIMESTAMP WHERE id=?");
    auto history = c.prepare(
        "INSERT INTO employee_history(id,employee_id,action,description,user_id) VALUES(?1,?2,?3,'Bulk import',?4)");
    int index = 0;
    for (const auto& row : f.table.rows) {
      const bool matching = index % 2 == 0;
      const std::string id = matching ? joined("e-", std::to_string(index / 2 + 1)) : platform::new_uuid_v4();
      auto& statement = matching ? update : insert;
      statement.reset();
      // Columns in ascending key order, as the commit binds them.
      statement.bind_all(row[3].text, row[7].text, row[5].text, row[1].text, row[6].text, row[2].text, row[0].text,
                         row[4].text, row[8].text, id);
      statement.run();
      history.reset();
      history.bind_all(platform::new_uuid_v4(), id, matching ? "updated" : "created", f.admin.user_id);
      history.run();
      ++index;
    }
    c.exec("COMMIT");
    state.PauseTiming();
    reset_created(c);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_ImportValidate5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImportValidate5000_FloorLookups)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImportCommit5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportCommit5000_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
