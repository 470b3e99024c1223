// The clock import of 100,000 punches (1,000 employees, 25 workdays of June 2025, four punches a
// day), beside a floor measured in the same run: 100,000 bare prepared inserts of the same events
// and 25,000 bare summary upserts, in one transaction. The import is a synchronous command, so its
// time is the time the window's main loop is held (argument decoding aside).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "attendance/biometric_import.hpp"
#include "database/database.hpp"
#include "platform/random.hpp"
#include "support/seed.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tavrel;

constexpr int kClockEmployees = 1'000;
constexpr int kJuneDays = 30;

struct ClockCompany {
  test_support::TempDir root;
  db::Database database;
  test_support::SignedInUser admin;
  std::vector<std::string> ids;
  std::vector<attendance::ClockRow> rows;
};

std::string june_day(int day) {
  char key[32];
  std::snprintf(key, sizeof key, "2025-06-%02d", day);
  return key;
}

ClockCompany& clock_company() {
  static ClockCompany company;
  static const bool ready = [] {
    company.database = test_support::open_database_or_throw(company.root.path() / "data");
    auto connection = db::connect(company.database);
    if (!connection) throw std::runtime_error(connection.error());
    db::Connection& c = connection.value().connection;
    company.admin = test_support::seed_signed_in_user(c, "Administrator", "admin");
    c.exec("BEGIN");
    for (int n = 0; n < kClockEmployees; ++n) {
      const std::string id = platform::new_uuid_v4();
      char matricule[16];
      std::snprintf(matricule, sizeof matricule, "EMP-%05d", n);
      c.prepare("INSERT INTO employees(id, matricule, first_name, last_name) VALUES(?1, ?2, ?3, ?4)")
          .bind_all(id, std::string(matricule), "Prénom" + std::to_string(n), "Nom" + std::to_string(n))
          .run();
      company.ids.push_back(id);
      // June 2025 starts on a Sunday: the 25 other days are workdays of the default schedule.
      for (int day = 1; day <= kJuneDays; ++day) {
        if (day % 7 == 1) continue;
        const std::string key = june_day(day);
        company.rows.push_back({matricule, key, "08:35", "IN"});
        company.rows.push_back({matricule, key, "12:30", "OUT"});
        company.rows.push_back({matricule, key, "13:30:10", "0"});
        company.rows.push_back({matricule, key, "17:40", "1"});
      }
    }
    c.exec("COMMIT");
    c.exec("ANALYZE");
    return true;
  }();
  (void)ready;
  return company;
}

void clear_imports(db::Connection& c) {
  c.exec("DELETE FROM attendance_events; DELETE FROM attendance_daily_summaries; "
         "DELETE FROM audit_logs WHERE action = 'IMPORT'");
}

void BM_ClockImport_Command(benchmark::State& state) {
  ClockCompany& company = clock_company();
  auto connection = db::connect(company.database);
  if (!connection) throw std::runtime_error(connection.error());
  for (auto _ : state) {
    state.PauseTiming();
    clear_imports(connection.value().connection);
    state.ResumeTiming();
    auto imported = attendance::import_biometric_events(company.database, company.admin.user_id, company.rows);
    if (!imported || imported.value().imported_count != company.rows.size()) {
      state.SkipWithError("the import failed");
      break;
    }
  }
  state.counters["rows"] = static_cast<double>(company.rows.size());
}
BENCHMARK(BM_ClockImport_Command)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClockImport_Floor(benchmark::State& state) {
  ClockCompany& company = clock_company();
  auto connection = db::connect(company.database);
  if (!connection) throw std::runtime_error(connection.error());
  db::Connection& c = connection.value().connection;
  for (auto _ : state) {
    state.PauseTiming();
    clear_imports(c);
    state.ResumeTiming();
    c.exec("BEGIN");
    auto insert = c.prepare(
        "INSERT INTO attendance_events (id, employee_id, event_type, timestamp_utc, date_key, time_key, source, "
        "created_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'BIOMETRIC_IMPORT', ?7)");
    for (std::size_t i = 0; i < company.rows.size(); ++i) {
      const attendance::ClockRow& row = company.rows[i];
      insert.reset();
      insert.bind_all(platform::new_uuid_v4(), company.ids[i / 100], std::string("CHECK_IN"), row.date + "T07:35:00Z",
                      row.date, row.time + ":00", company.admin.user_id);
      insert.run();
    }
    auto upsert = c.prepare(
        "INSERT INTO attendance_daily_summaries (id, employee_id, date_key, worked_minutes, status, updated_by) "
        "VALUES (?1, ?2, ?3, ?4, 'PRESENT', ?5) ON CONFLICT(employee_id, date_key) DO UPDATE SET "
        "worked_minutes = excluded.worked_minutes, status = excluded.status WHERE is_manually_locked = 0");
    for (std::size_t i = 0; i < company.rows.size(); i += 4) {
      upsert.reset();
      upsert.bind_all(platform::new_uuid_v4(), company.ids[i / 100], company.rows[i].date, 485, company.admin.user_id);
      upsert.run();
    }
    c.exec("COMMIT");
  }
  state.counters["rows"] = static_cast<double>(company.rows.size());
}
BENCHMARK(BM_ClockImport_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
