// Fuzz target: arbitrary bytes as the rows of a clock import. The input is cut at every '\n' into
// texts, taken four by four as (matricule, date, time, punch code), a short last row padded with
// empty texts. The rows go through the whole import on a database holding one employee
// ("EMP-00001", also written with a few near misses by the seeds). Checked on every input: nothing
// throws; imported + skipped = rows; one message per skipped row, numbered in row order; a row is
// stored exactly when its own checks pass; the events stored are the rows imported.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attendance/biometric_import.hpp"
#include "backup/restore_recovery.hpp"
#include "database/database.hpp"
#include "support/seed.hpp"

namespace {

using namespace tavrel;

constexpr std::size_t kTextsPerRow = 4;
// Keeps each run short: rows past this count are dropped before the import.
constexpr std::size_t kMaxRows = 64;

struct World {
  std::filesystem::path root;
  std::optional<database::Database> database;
  std::string user_id;
};

World* world = nullptr;

void remove_world() {
  if (world == nullptr) return;
  world->database.reset();
  std::error_code ignored;
  std::filesystem::remove_all(world->root, ignored);
}

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void build_world() {
  world = new World();
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  world->root = pattern;
  std::atexit(remove_world);
  auto database = database::open_database(world->root / "data", backup::recover_interrupted_restore);
  if (!database) {
    std::fprintf(stderr, "open_database: %s\n", database.error().c_str());
    std::abort();
  }
  world->database = std::move(database).value();
  auto connection = database::connect(*world->database);
  if (!connection) std::abort();
  world->user_id = test_support::seed_signed_in_user(connection->connection, "Administrator", "fuzz").user_id;
  connection->connection.exec(
      "INSERT INTO employees (id, matricule, first_name, last_name) VALUES ('emp-1', 'EMP-00001', 'Salma', "
      "'Idrissi')");
}

std::vector<attendance::ClockRow> cut_rows(std::string_view input) {
  std::vector<std::string> texts;
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t end = input.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? input.size() : end;
    texts.emplace_back(input.substr(start, stop - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  while (texts.size() % kTextsPerRow != 0) texts.emplace_back();
  std::vector<attendance::ClockRow> rows;
  for (std::size_t i = 0; i + kTextsPerRow <= texts.size() && rows.size() < kMaxRows; i += kTextsPerRow) {
    rows.push_back({texts[i], texts[i + 1], texts[i + 2], texts[i + 3]});
  }
  return rows;
}

std::int64_t count(database::Connection& connection, const char* sql) {
  auto statement = connection.prepare(sql);
  if (!statement.step()) std::abort();
  return statement.get_int64(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (world == nullptr) build_world();
  const std::vector<attendance::ClockRow> rows =
      cut_rows(std::string_view(reinterpret_cast<const char*>(data), size));

  auto connection = database::connect(*world->database);
  if (!connection) std::abort();
  database::Connection& c = connection->connection;
  const attendance::EmployeeIndex index = attendance::read_employee_index(c);

  const auto imported = attendance::import_clock_rows(c, world->user_id, rows);
  if (!imported) {
    // Only a failed recompute ends the call, and then nothing of it stays.
    check(!imported.error().empty(), "a failure has a message");
    check(count(c, "SELECT COUNT(*) FROM attendance_events") == 0, "a failed import stores nothing");
  } else {
    const attendance::ClockImportResult& result = imported.value();
    check(result.imported_count + result.skipped_count == rows.size(), "imported + skipped = rows");
    check(result.errors.size() == result.skipped_count, "one message per skipped row");
    std::size_t next_error = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto checked = attendance::check_clock_row(index, rows[i], i + 1);
      if (checked) continue;
      check(next_error < result.errors.size(), "a refused row is reported");
      check(result.errors[next_error] == checked.error(), "the row's own message, in row order");
      ++next_error;
    }
    check(next_error == result.errors.size(), "no message for a stored row");
    check(count(c, "SELECT COUNT(*) FROM attendance_events") == static_cast<std::int64_t>(result.imported_count),
          "the events stored are the rows imported");
  }
  c.exec("DELETE FROM attendance_events; DELETE FROM attendance_daily_summaries; DELETE FROM audit_logs;");
  return 0;
}
