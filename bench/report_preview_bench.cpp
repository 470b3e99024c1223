// preview_report at the size of a large office (report_volume.hpp), for every report, page 1 with
// its default sort, unfiltered and over one month, through handle_invoke (session gate, decoding,
// the request check, the runner), beside the floor measured in the same run:
// - BM_ReportFloor/<report>/<period>: the runner's count and page statements on a bare connection
//   (opened for each run, the two SQL functions registered, one read transaction);
// - BM_ReportConnectFloor: one counted command connection opened and closed;
// - BM_ReportPreview/<report>/<period>: the command.
// Each reports its p50 and p95 in microseconds as counters.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "app/command_registry.hpp"
#include "bench_support.hpp"
#include "core/json.hpp"
#include "database/database.hpp"
#include "invoke/invoke_handler.hpp"
#include "invoke/states.hpp"
#include "report_volume.hpp"
#include "reporting/report_definitions.hpp"
#include "reporting/report_records.hpp"
#include "reporting/report_runner.hpp"
#include "reporting/report_sql_functions.hpp"
#include "support/silent_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tavrel;
using Clock = std::chrono::steady_clock;

// Built on first call and then shared, so the index that report_arguments registers and the index
// each benchmark reads with state.range(0) point at the same report for the whole run.
const std::vector<reporting::ReportDefinition>& catalog() {
  static const auto reports = reporting::build_report_catalog();
  return reports;
}

// Period 0: unfiltered; 1: March 2025 (for the reports with date filters).
reporting::Filters filters_for(const reporting::ReportDefinition& definition, int period) {
  // Period 1 adds the March range only when the report takes dateFrom; a report that takes a year
  // gets 2025 for either period, so period 0 is unfiltered only in its dates.
  reporting::Filters filters;
  if (period == 1 && definition.accepts_filter("dateFrom")) {
    filters.dateFrom = "2025-03-01";
    filters.dateTo = "2025-03-31";
  }
  if (definition.accepts_filter("year")) filters.year = 2025;
  return filters;
}

reporting::Request request_for(const reporting::ReportDefinition& definition) {
  reporting::Request request;
  request.code = definition.code;
  request.page = 1;
  request.pageSize = 25;
  request.sort = definition.default_sort;
  request.language = "fr";
  return request;
}

void BM_ReportFloor(benchmark::State& state) {
  const auto& volume = bench_support::report_volume();
  const auto& definition = catalog().at(static_cast<std::size_t>(state.range(0)));
  const auto filters = filters_for(definition, static_cast<int>(state.range(1)));
  const auto request = request_for(definition);
  // Both statements are built once, before the loop, so the samples hold only opening,
  // registration and SQLite work; offset 0 is page 1 of the request.
  const std::string count_sql = reporting::report_count_statement(definition);
  const std::string page_sql = reporting::report_page_statement(definition, request, request.pageSize, 0);
  const std::string path = (volume.data_dir / "tavrel-orvanta.db").string();
  state.SetLabel(definition.code + (state.range(1) == 1 ? "/month" : "/all"));
  tavrel::bench::Samples<std::micro> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    // Opening and registering the two SQL functions sit inside the sample, so each iteration
    // starts without any prepared statement left from the last.
    auto connection = database::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    (void)reporting::register_dashboard_sum(connection);
    (void)reporting::register_report_sort(connection);
    // One deferred read transaction makes the count and the page read the same snapshot, as one
    // reader would.
    connection.exec("BEGIN DEFERRED");
    {
      auto count = connection.prepare_uncached(count_sql);
      reporting::bind_report_parameters(count, filters, request.language);
      // A count statement yields a single row, so one step is enough; the page is stepped to its
      // end.
      benchmark::DoNotOptimize(count.step());
      auto page = connection.prepare_uncached(page_sql);
      reporting::bind_report_parameters(page, filters, request.language);
      while (page.step()) benchmark::DoNotOptimize(page.get_text(0));
    }
    // The commit and the close are timed too, so the sample ends with the connection released.
    connection.exec("COMMIT");
    connection.close();
    samples.add(Clock::now() - start);
  }
  samples.report(state);
}

// The database is opened once, outside the loop; each sample covers only connect, and the
// connection it returns is destroyed at the end of the loop body, after the sample is taken.
void BM_ReportConnectFloor(benchmark::State& state) {
  const auto& volume = bench_support::report_volume();
  database::Database database = test_support::open_database_or_throw(volume.data_dir);
  tavrel::bench::Samples<std::micro> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto connection = database::connect(database);
    // A failed connect throws instead of adding a sample for a connection that does not exist.
    if (!connection) throw std::runtime_error(connection.error());
    benchmark::DoNotOptimize(connection.value().connection.handle());
    samples.add(Clock::now() - start);
  }
  samples.report(state);
}
BENCHMARK(BM_ReportConnectFloor)->Unit(benchmark::kMicrosecond);

void BM_ReportPreview(benchmark::State& state) {
  const auto& volume = bench_support::report_volume();
  const auto& definition = catalog().at(static_cast<std::size_t>(state.range(0)));
  const auto filters = filters_for(definition, static_cast<int>(state.range(1)));
  state.SetLabel(definition.code + (state.range(1) == 1 ? "/month" : "/all"));

  // The application is built once with an inline loop and a silent shell, and the session is set
  // once, so each iteration pays only the command's path through handle_invoke.
  test_support::InlineLoop loop;
  test_support::SilentShell shell;
  app::Application context(loop, shell, &app::all_commands());
  context.database = test_support::open_database_or_throw(volume.data_dir);
  (void)invoke::set_current_session(context.session, volume.session_id);
  Json request = Json::object();
  request["code"] = definition.code;
  request["filters"] = reporting::to_json(filters);
  request["page"] = 1;
  request["pageSize"] = 25;
  request["sort"] = definition.default_sort;
  request["descending"] = false;
  request["language"] = "fr";
  // The arguments are serialized once; the samples include their decoding by handle_invoke but not
  // their encoding.
  const std::string args = Json{{"userId", volume.user_id}, {"request", request}}.dump();

  tavrel::bench::Samples<std::micro> samples;
  std::size_t failures = 0;
  for (auto _ : state) {
    // Fresh for each iteration. The answer may arrive before handle_invoke returns or after it;
    // waiting on `done` covers both, since the predicate is checked before blocking.
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    const auto start = Clock::now();
    invoke::handle_invoke(context, "preview_report", invoke::InvokeBody{invoke::InvokeBody::Kind::Json, args},
                          [&](invoke::InvokeAnswer answer) {
                            std::lock_guard<std::mutex> lock(mutex);
                            // A failed answer is counted rather than thrown so the loop keeps
                            // timing; any failure marks the whole benchmark as errored after the
                            // loop.
                            if (!answer.ok) ++failures;
                            done = true;
                            answered.notify_all();
                          });
    std::unique_lock<std::mutex> lock(mutex);
    answered.wait(lock, [&] { return done; });
    samples.add(Clock::now() - start);
  }
  if (failures > 0) state.SkipWithError("a preview failed");
  samples.report(state);
}

// Each report gets period 0, and a report that takes dateFrom also gets period 1: with three
// reports where only the second takes dates, the pairs are (0,0), (1,0), (1,1), (2,0).
void report_arguments(benchmark::internal::Benchmark* benchmark) {
  for (std::size_t i = 0; i < catalog().size(); ++i) {
    benchmark->Args({static_cast<std::int64_t>(i), 0});
    if (catalog()[i].accepts_filter("dateFrom")) benchmark->Args({static_cast<std::int64_t>(i), 1});
  }
}

// Floor and command take the same argument list and labels, so each command row pairs with a floor
// row; each runs exactly five iterations.
BENCHMARK(BM_ReportFloor)->Apply(report_arguments)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReportPreview)->Apply(report_arguments)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
