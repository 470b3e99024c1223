// One whole export in one process, for bench/report_export.sh to time from outside: the report
// volume (report_volume.hpp) opened as the application opens its data directory, an
// administrator's session, then generate_report_export of "daily_attendance" through
// handle_invoke, the file copied to OUT. ROWS picks the request:
//   10000  one working day (2025-03-03), every employee
//    1000  two working days (2025-03-03 and 04), the 500 inactive employees
// The first run seeds the volume (a minute or so); `tavrel_report_export prepare` does only that.
// `tavrel_report_export ROWS steps` times the steps of a PDF export in process instead, each once:
// the report run (count and rows), the document data, then the renderer's two passes and the PDF's
// completion (render_report_pdf_timed); the drawing pass and the completion are Cairo given glyphs
// already shaped, the floor of the PDF writing itself.
// TAVREL_REPORT_LANGUAGE=ar asks for the Arabic report (French by default).
// Usage: tavrel_report_export prepare | tavrel_report_export ROWS pdf|csv|steps [OUT]

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "app/application.hpp"
#include "app/command_registry.hpp"
#include "core/json.hpp"
#include "database/database.hpp"
#include "invoke/invoke_handler.hpp"
#include "invoke/states.hpp"
#include "report_volume.hpp"
#include "reporting/report_definitions.hpp"
#include "reporting/report_document.hpp"
#include "reporting/report_pdf_renderer.hpp"
#include "reporting/report_records.hpp"
#include "reporting/report_request.hpp"
#include "support/silent_shell.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tavrel;

constexpr const char* kCompanySql =
    "INSERT INTO companies(id,name,legal_name) SELECT 'bench-company','Atlas','Société Atlas SARL' "
    "WHERE NOT EXISTS (SELECT 1 FROM companies)";

std::string default_sort() {
  for (const auto& entry : reporting::build_report_catalog()) {
    if (entry.code == "daily_attendance") return entry.default_sort;
  }
  throw std::runtime_error("no daily_attendance report");
}

int prepare() {
  const auto& volume = bench_support::report_volume();
  auto database = test_support::open_database_or_throw(volume.data_dir);
  auto connection = database::connect(database);
  if (!connection) throw std::runtime_error(connection.error());
  connection.value().connection.exec(kCompanySql);
  std::printf("%s\n", volume.data_dir.c_str());
  return 0;
}

std::string language() {
  const char* chosen = std::getenv("TAVREL_REPORT_LANGUAGE");
  return chosen != nullptr ? chosen : "fr";
}

reporting::Filters filters_for(const std::string& rows) {
  reporting::Filters filters;
  filters.dateFrom = "2025-03-03";
  filters.dateTo = "2025-03-03";
  if (rows == "1000") {
    filters.dateTo = "2025-03-04";
    filters.employeeStatus = "inactive";
  } else if (rows != "10000") {
    throw std::runtime_error("ROWS is 1000 or 10000");
  }
  return filters;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int time_steps(const std::string& rows) {
  const auto& volume = bench_support::report_volume();
  auto database = test_support::open_database_or_throw(volume.data_dir);
  auto connection = database::connect(database);
  if (!connection) throw std::runtime_error(connection.error());
  reporting::Request request;
  request.code = "daily_attendance";
  request.filters = filters_for(rows);
  request.page = 1;
  request.pageSize = 25;
  request.sort = default_sort();
  request.language = language();
  auto start = std::chrono::steady_clock::now();
  auto run = reporting::prepare_report_request(connection.value().connection, volume.user_id, request,
                                               reporting::RunMode::Export);
  if (!run) throw std::runtime_error("the report run failed");
  const double query = seconds_since(start);
  start = std::chrono::steady_clock::now();
  auto data = reporting::build_report_document_data(*run, request.language, "Société Atlas SARL");
  if (!data) throw std::runtime_error("the document data failed");
  const double document = seconds_since(start);
  reporting::PdfRenderSteps steps;
  auto pdf = reporting::render_report_pdf_timed(*data, steps);
  if (!pdf) throw std::runtime_error("the PDF failed");
  std::printf("%zu rows: report run %.3f s, document data %.3f s, measuring pass %.3f s, drawing pass %.3f s, "
              "PDF completion %.3f s (%zu bytes)\n",
              run->rows.size(), query, document, steps.measure, steps.draw, steps.finish, pdf->size());
  return 0;
}

int export_once(const std::string& rows, const std::string& format, const std::filesystem::path& out) {
  const auto& volume = bench_support::report_volume();
  const reporting::Filters filters = filters_for(rows);
  test_support::InlineLoop loop;
  test_support::SilentShell shell;
  app::Application context(loop, shell, &app::all_commands());
  context.database = test_support::open_database_or_throw(volume.data_dir);
  (void)invoke::set_current_session(context.session, volume.session_id);
  Json request = Json::object();
  request["code"] = "daily_attendance";
  request["filters"] = reporting::to_json(filters);
  request["page"] = 1;
  request["pageSize"] = 25;
  request["sort"] = default_sort();
  request["descending"] = false;
  request["language"] = language();
  const std::string args = Json{{"userId", volume.user_id}, {"request", request}, {"format", format}}.dump();

  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  Json result;
  std::string failure;
  invoke::handle_invoke(context, "generate_report_export", invoke::InvokeBody{invoke::InvokeBody::Kind::Json, args},
                        [&](invoke::InvokeAnswer answer) {
                          std::lock_guard<std::mutex> lock(mutex);
                          if (!answer.ok) {
                            failure = answer.value.dump();
                          } else {
                            result = answer.text.empty() ? std::move(answer.value) : Json::parse(answer.text);
                          }
                          done = true;
                          answered.notify_all();
                        });
  std::unique_lock<std::mutex> lock(mutex);
  answered.wait(lock, [&] { return done; });
  if (!failure.empty()) throw std::runtime_error("the export failed: " + failure);
  const auto file = volume.data_dir / "reports" / result["filename"].get<std::string>();
  std::filesystem::copy_file(file, out, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(file);
  std::fprintf(stderr, "%.0f rows\n", result["rowCount"].get<double>());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 2 && std::string(argv[1]) == "prepare") return prepare();
    if (argc == 3 && std::string(argv[2]) == "steps") return time_steps(argv[1]);
    if (argc == 4) return export_once(argv[1], argv[2], argv[3]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "report export: %s\n", error.what());
    return 1;
  }
  std::fputs("usage: tavrel_report_export prepare | tavrel_report_export ROWS pdf|csv OUT | "
             "tavrel_report_export ROWS steps\n",
             stderr);
  return 2;
}
