// generate_report_export at its row cap: "daily_attendance" over one working day of the report
// volume (report_volume.hpp: 10,000 employees, so 10,000 rows; more than six columns, so the PDF is
// landscape), through handle_invoke (session gate, decoding, the request check, the run, the file,
// its fsync, its row and its audit row), beside the floor measured in the same run:
// - BM_ReportExportCsvFloor: the same rows read by the bare page statement on a connection opened
//   for the run, joined with ";" and CR LF without escaping, written with one write and fsync;
// - BM_ReportExport/csv and BM_ReportExport/pdf: the command.
// The floor prints the plans of the count and page statements to standard error once.
// Each reports its p50 and p95 in milliseconds, the rows and the file's bytes; the PDF also reports
// its pages and the process's peak resident size (getrusage), before the first run and after the
// last (run the PDF case alone, --benchmark_filter=BM_ReportExport/pdf, for a peak of its own).
// The last export of each format is kept as <build>/bench-data/daily_attendance-export.{csv,pdf}.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>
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

constexpr const char* kReportCode = "daily_attendance";
constexpr const char* kExportDay = "2025-03-03";  // a Monday: one summary per employee
constexpr const char* kCompanySql =
    "INSERT INTO companies(id,name,legal_name) SELECT 'bench-company','Atlas','Société Atlas SARL' "
    "WHERE NOT EXISTS (SELECT 1 FROM companies)";

const reporting::ReportDefinition& definition() {
  static const auto catalog = reporting::build_report_catalog();
  for (const auto& entry : catalog) {
    if (entry.code == kReportCode) return entry;
  }
  throw std::runtime_error("no daily_attendance report");
}

reporting::Filters export_filters() {
  reporting::Filters filters;
  filters.dateFrom = kExportDay;
  filters.dateTo = kExportDay;
  return filters;
}

reporting::Request export_request() {
  reporting::Request request;
  request.code = kReportCode;
  request.filters = export_filters();
  request.page = 1;
  request.pageSize = 25;
  request.sort = definition().default_sort;
  request.language = "fr";
  return request;
}

std::filesystem::path database_path() { return bench_support::report_volume().data_dir / "tavrel-orvanta.db"; }
std::filesystem::path reports_dir() { return bench_support::report_volume().data_dir / "reports"; }
std::filesystem::path kept_export(const std::string& format) {
  // data_dir = <build>/bench-data/<version>/data/com.tavrel.orvanta
  return bench_support::report_volume().data_dir.parent_path().parent_path().parent_path() /
         ("daily_attendance-export." + format);
}

// The export's PDF needs a company; the volume has none of its own.
void ensure_company() {
  static const bool done = [] {
    auto database = test_support::open_database_or_throw(bench_support::report_volume().data_dir);
    auto connection = database::connect(database);
    if (!connection) throw std::runtime_error(connection.error());
    connection.value().connection.exec(kCompanySql);
    return true;
  }();
  (void)done;
}

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pages of a cairo PDF: its page objects ("/Type /Page" not followed by "s").
std::size_t pdf_pages(const std::string& bytes) {
  std::size_t pages = 0;
  const std::string marker = "/Type /Page";
  for (auto at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
    const auto next = at + marker.size();
    if (next < bytes.size() && bytes[next] != 's') ++pages;
  }
  return pages;
}

// The plan of one of the run's statements, to standard error.
void print_plan(database::Connection& connection, const char* name, const std::string& sql,
                const reporting::Filters& filters, const std::string& language) {
  auto plan = connection.prepare_uncached("EXPLAIN QUERY PLAN " + sql);
  reporting::bind_report_parameters(plan, filters, language);
  std::fprintf(stderr, "[%s %s]\n", kReportCode, name);
  while (plan.step()) std::fprintf(stderr, "    %s\n", plan.get_text(3).c_str());
}

void BM_ReportExportCsvFloor(benchmark::State& state) {
  ensure_company();
  const auto filters = export_filters();
  const auto request = export_request();
  const std::string page_sql = reporting::report_page_statement(definition(), request, reporting::kExportRowLimit, 0);
  const std::string path = database_path().string();
  const std::string out_path = (reports_dir().parent_path() / "floor-export.csv").string();
  const int cells = static_cast<int>(definition().columns.size());
  {
    auto connection = database::Connection::open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    (void)reporting::register_dashboard_sum(connection);
    (void)reporting::register_report_sort(connection);
    print_plan(connection, "count", reporting::report_count_statement(definition()), filters, request.language);
    print_plan(connection, "page", page_sql, filters, request.language);
  }
  tavrel::bench::Samples<std::milli> samples;
  std::size_t rows = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto connection = database::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    (void)reporting::register_dashboard_sum(connection);
    (void)reporting::register_report_sort(connection);
    std::string out;
    rows = 0;
    {
      auto page = connection.prepare_uncached(page_sql);
      reporting::bind_report_parameters(page, filters, request.language);
      while (page.step()) {
        for (int i = 0; i < cells; ++i) {
          if (i > 0) out += ';';
          if (!page.is_null(2 + i)) out += page.get_text(2 + i);
        }
        out += "\r\n";
        ++rows;
      }
    }
    connection.close();
    const int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("the floor's write failed");
    }
    if (fd >= 0) ::close(fd);
    samples.add(Clock::now() - start);
    bytes = out.size();
  }
  std::filesystem::remove(out_path);
  samples.report(state);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ReportExport(benchmark::State& state, bool pdf) {
  ensure_company();
  const auto& volume = bench_support::report_volume();
  const std::string format = pdf ? "pdf" : "csv";
  state.SetLabel(std::string(kReportCode) + "/" + format);

  test_support::InlineLoop loop;
  test_support::SilentShell shell;
  app::Application context(loop, shell, &app::all_commands());
  context.database = test_support::open_database_or_throw(volume.data_dir);
  (void)invoke::set_current_session(context.session, volume.session_id);
  const auto request = export_request();
  Json body = Json::object();
  body["code"] = request.code;
  body["filters"] = reporting::to_json(request.filters);
  body["page"] = request.page;
  body["pageSize"] = request.pageSize;
  body["sort"] = request.sort;
  body["descending"] = false;
  body["language"] = request.language;
  const std::string args = Json{{"userId", volume.user_id}, {"request", body}, {"format", format}}.dump();

  const long rss_before = peak_rss_kb();
  tavrel::bench::Samples<std::milli> samples;
  std::size_t failures = 0;
  double rows = 0;
  std::string last_file;
  std::string failure;
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    Json result;
    const auto start = Clock::now();
    invoke::handle_invoke(context, "generate_report_export", invoke::InvokeBody{invoke::InvokeBody::Kind::Json, args},
                          [&](invoke::InvokeAnswer answer) {
                            std::lock_guard<std::mutex> lock(mutex);
                            if (!answer.ok) {
                              ++failures;
                              failure = answer.value.dump();
                            } else {
                              result = answer.text.empty() ? std::move(answer.value) : Json::parse(answer.text);
                            }
                            done = true;
                            answered.notify_all();
                          });
    std::unique_lock<std::mutex> lock(mutex);
    answered.wait(lock, [&] { return done; });
    samples.add(Clock::now() - start);
    if (result.is_object()) {
      state.PauseTiming();
      rows = result["rowCount"].get<double>();
      const auto file = reports_dir() / result["filename"].get<std::string>();
      last_file = read_file(file);
      std::filesystem::remove(file);
      state.ResumeTiming();
    }
  }
  if (failures > 0) state.SkipWithError(("an export failed: " + failure).c_str());
  samples.report(state);
  state.counters["rows"] = rows;
  state.counters["bytes"] = static_cast<double>(last_file.size());
  if (pdf) {
    state.counters["pages"] = static_cast<double>(pdf_pages(last_file));
    state.counters["rss_before_kb"] = static_cast<double>(rss_before);
    state.counters["peak_rss_kb"] = static_cast<double>(peak_rss_kb());
  }
  if (!last_file.empty()) std::ofstream(kept_export(format), std::ios::binary) << last_file;
}

BENCHMARK(BM_ReportExportCsvFloor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ReportExport, csv, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ReportExport, pdf, true)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
