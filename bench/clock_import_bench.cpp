// The clock import of 100,000 punches (1,000 employees, 25 workdays of June 2025, four punches a
// day), beside floors measured in the same run. The import is a synchronous command, so its time
// is the time the window's main loop is held.
// - BM_ClockImport_Command: the import's body on rows already decoded.
//   Floor BM_ClockImport_Floor: 100,000 bare prepared inserts of the same events and 25,000 bare
//   summary upserts, in one transaction.
// - BM_ClockImport_Invoke: the whole call through handle_invoke from the JSON text of its arguments
//   (parse with the repeated-key check, gates, decoding, import, answer).
//   Floor BM_ClockImport_InvokeFloor: a plain nlohmann parse of the same text, then the bare inserts
//   and upserts of BM_ClockImport_Floor in one transaction.
// - BM_ArgumentDecoding/N: the arguments of N clock rows parsed as handle_invoke parses them (with
//   the repeated-key check) and decoded into their records; beside
//   BM_ArgumentDecoding_PlainParse/N, a plain nlohmann parse of the same text. Both grow linearly.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "app/command_registry.hpp"
#include "attendance/biometric_import.hpp"
#include "database/database.hpp"
#include "invoke/command_table.hpp"
#include "invoke/decoding.hpp"
#include "platform/random.hpp"
#include "support/seed.hpp"
#include "support/silent_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tavrel;

constexpr int kClockEmployees = 1'000;
constexpr int kClockDays = 30;

struct ClockCompany {
  test_support::TempDir root;
  database::Database database;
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
    auto connection = database::connect(company.database);
    if (!connection) throw std::runtime_error(connection.error());
    database::Connection& c = connection.value().connection;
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
      for (int day = 1; day <= kClockDays; ++day) {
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

void clear_imports(database::Connection& c) {
  c.exec("DELETE FROM attendance_events; DELETE FROM attendance_daily_summaries; "
         "DELETE FROM audit_logs WHERE action = 'IMPORT'");
}

void BM_ClockImport_Command(benchmark::State& state) {
  ClockCompany& company = clock_company();
  auto connection = database::connect(company.database);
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

// The bare inserts and upserts of the floors, in one transaction.
void bare_import(database::Connection& c, const ClockCompany& company) {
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

void BM_ClockImport_Floor(benchmark::State& state) {
  ClockCompany& company = clock_company();
  auto connection = database::connect(company.database);
  if (!connection) throw std::runtime_error(connection.error());
  database::Connection& c = connection.value().connection;
  for (auto _ : state) {
    state.PauseTiming();
    clear_imports(c);
    state.ResumeTiming();
    bare_import(c, company);
  }
  state.counters["rows"] = static_cast<double>(company.rows.size());
}
BENCHMARK(BM_ClockImport_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- from the JSON text of the arguments ----

// {"userId":…,"rows":[{"matricule":…,"date":…,"time":…,"event_type":…},…]} over the first `count`
// rows (repeated from the start when more are asked than the company has).
std::string import_arguments(const ClockCompany& company, std::size_t count) {
  std::string text = R"({"userId":")" + company.admin.user_id + R"(","rows":[)";
  for (std::size_t i = 0; i < count; ++i) {
    const attendance::ClockRow& row = company.rows[i % company.rows.size()];
    if (i > 0) text += ',';
    text += R"({"matricule":")" + row.matricule + R"(","date":")" + row.date + R"(","time":")" + row.time +
            R"(","event_type":")" + row.event_type + R"("})";
  }
  return text + "]}";
}

void BM_ClockImport_Invoke(benchmark::State& state) {
  ClockCompany& company = clock_company();
  test_support::InlineLoop loop;
  test_support::SilentShell shell;
  app::Application context(loop, shell, &app::all_commands());
  context.database = company.database;
  context.installation = invoke::InstallationIdentity{platform::new_uuid_v4()};
  (void)invoke::set_current_session(context.session, company.admin.session_id);
  const std::string args = import_arguments(company, company.rows.size());
  auto connection = database::connect(company.database);
  if (!connection) throw std::runtime_error(connection.error());
  std::size_t failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clear_imports(connection.value().connection);
    state.ResumeTiming();
    invoke::handle_invoke(context, "import_biometric_events", invoke::InvokeBody{invoke::InvokeBody::Kind::Json, args},
                          [&](invoke::InvokeAnswer answer) {
                            if (!answer.ok) ++failures;
                            benchmark::DoNotOptimize(answer.text.data());
                          });
  }
  if (failures > 0) state.SkipWithError("a call failed");
  state.counters["rows"] = static_cast<double>(company.rows.size());
}
BENCHMARK(BM_ClockImport_Invoke)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClockImport_InvokeFloor(benchmark::State& state) {
  ClockCompany& company = clock_company();
  const std::string args = import_arguments(company, company.rows.size());
  auto connection = database::connect(company.database);
  if (!connection) throw std::runtime_error(connection.error());
  database::Connection& c = connection.value().connection;
  for (auto _ : state) {
    state.PauseTiming();
    clear_imports(c);
    state.ResumeTiming();
    const auto parsed = invoke::ArgsJson::parse(args);
    benchmark::DoNotOptimize(parsed.size());
    bare_import(c, company);
  }
  state.counters["rows"] = static_cast<double>(company.rows.size());
}
BENCHMARK(BM_ClockImport_InvokeFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// The import's row record, as the command declares it.
struct ClockRowInput {
  std::string matricule;
  std::string date;
  std::string time;
  std::string event_type;

  static constexpr std::string_view kRecordName = "BiometricImportRow";
  static constexpr bool kRefuseDuplicateKeys = true;
  static void describe(invoke::RecordFields<ClockRowInput>& fields) {
    fields("matricule", &ClockRowInput::matricule)("date", &ClockRowInput::date)("time", &ClockRowInput::time)(
        "event_type", &ClockRowInput::event_type);
  }
};

void BM_ArgumentDecoding(benchmark::State& state) {
  const std::string args = import_arguments(clock_company(), static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    invoke::DuplicateKeys duplicates;
    const auto parsed = invoke::parse_arguments(args, &duplicates);
    if (!parsed) {
      state.SkipWithError("the arguments did not parse");
      break;
    }
    const invoke::ArgumentSource source("import_biometric_events", &*parsed, &duplicates);
    auto rows = invoke::decode_record_argument<std::vector<ClockRowInput>>(source, "rows");
    if (!rows || rows.value().size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("the rows did not decode");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(args.size());
}
BENCHMARK(BM_ArgumentDecoding)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_ArgumentDecoding_PlainParse(benchmark::State& state) {
  const std::string args = import_arguments(clock_company(), static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(invoke::ArgsJson::parse(args).size());
  state.counters["bytes"] = static_cast<double>(args.size());
}
BENCHMARK(BM_ArgumentDecoding_PlainParse)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace
