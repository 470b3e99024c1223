/*
 * Builds the command table the import tests run against and a harness that drives the import
 * wizard through those commands as one signed-in user. import_test_commands adds three test-only
 * import commands to the shared test commands, once per process. ImportHarness gives the harness's
 * import runtime a manual clock and signs in a user holding both import permissions. Its helpers
 * write each file into a fresh folder, queue the open-file dialog's answer and then invoke
 * select_import_file, configure_import, cancel_import or test_import_table as that user.
 */
#include "import/import_fixture.hpp"

#include <fstream>
#include <stdexcept>

#include "import/import_stage.hpp"
#include "support/test_commands.hpp"

namespace tavrel::test_support {

const invoke::CommandTable& import_test_commands() {
  // The lambda runs on the first call only; every later call and every harness gets this same
  // table.
  static const invoke::CommandTable table = [] {
    invoke::CommandTable built = commands_with_test_commands();
    // The exception is thrown only once the slot is locked, so a test can see what a throw while
    // the import lock is held leaves behind; a lock that is refused answers IMPORT_BUSY instead.
    built.add_async("test_import_throw_under_lock", std::string("IMPORT_BUSY"),
                    invoke::params(invoke::import_runtime(), invoke::text("userId")),
                    [](invoke::ImportRuntime& runtime, std::string) -> Status {
                      auto slot = runtime.slot->lock();
                      if (!slot) return fail(std::string("IMPORT_BUSY"));
                      throw std::runtime_error("failure under the import lock");
                    });
    built.add_sync("test_import_mapping",
                   invoke::params(invoke::text("userId"), import::import_mapping_argument("mapping")),
                   [](std::string, import::ImportMapping mapping) -> Result<Json> {
                     // Absent columns become JSON null, so the array keeps one entry per mapping
                     // column; any policy other than Skip is reported as "update".
                     Json columns = Json::array();
                     for (const auto& column : mapping.columns)
                       columns.push_back(column ? Json(*column) : Json(nullptr));
                     return Json{{"columns", columns},
                                 {"policy", mapping.policy == import::DuplicatePolicy::Skip ? "skip" : "update"}};
                   });
    built.add_async(
        "test_import_table", std::string("IMPORT_BUSY"),
        invoke::params(invoke::import_runtime(), invoke::session(), invoke::text("userId"), invoke::text("token")),
        [](invoke::ImportRuntime& runtime, invoke::Session& session, std::string user_id,
           std::string token) -> Result<Json> {
          // The session id is resolved before the lock is taken, so its failure answers its own
          // error without touching the slot.
          auto session_id = invoke::import_session_id(session);
          if (!session_id) return fail(std::move(session_id).error());
          auto slot = runtime.slot->lock();
          if (!slot) return fail(std::string("IMPORT_BUSY"));
          // The lookup uses the runtime clock, which in ImportHarness is the manual clock the test
          // advances; its error passes through unchanged.
          auto stage = import::find_import_stage(**slot, token, user_id, *session_id, runtime.clock->now());
          if (!stage) return fail(std::move(stage).error());
          // A stage that holds no table answers null rather than an error.
          if (!(*stage)->table) return Json(nullptr);
          const auto& table = *(*stage)->table;
          Json rows = Json::array();
          for (const auto& row : table.rows) {
            Json cells = Json::array();
            // The "#" prefix separates a number from the same text: a numeric cell 12 reads "#12",
            // a text cell "12" reads "12".
            for (const auto& cell : row) cells.push_back(cell.from_number ? "#" + cell.text : cell.text);
            rows.push_back(std::move(cells));
          }
          return Json{{"headers", table.headers}, {"rows", std::move(rows)}};
        });
    return built;
  }();
  return table;
}

ImportHarness::ImportHarness() : harness(&import_test_commands()) {
  // clock is a member initialised before this body runs, so the runtime gets a live clock before
  // sign-in.
  harness.context.import_runtime.clock = clock;
  user = harness.sign_in({"employees.import", "departments.import"});
}

std::filesystem::path ImportHarness::write_file(const std::string& name, const std::string& bytes) {
  // The counter gives each file its own folder (file1, file2, …), so writing the same name twice
  // never overwrites a file an earlier call selected.
  const auto folder = harness.root / ("file" + std::to_string(++next_file_));
  std::filesystem::create_directories(folder);
  const auto path = folder / name;
  // Binary mode keeps the bytes exactly as given, which the encoding and archive cases depend on.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

invoke::InvokeAnswer ImportHarness::select(const std::optional<std::string>& chosen, const std::string& entity) {
  {
    // The shell's dialog queue is guarded by its mutex; the inner scope releases it before the
    // invoke, so nothing the command does waits on this lock.
    std::lock_guard<std::mutex> lock(harness.shell.mutex);
    harness.shell.dialog_answers.push_back(chosen);
  }
  return harness.invoke("select_import_file", Json{{"userId", user.user_id}, {"entity", entity}});
}

std::string ImportHarness::stage(const std::string& name, const std::string& bytes, const std::string& entity) {
  auto answer = select(write_file(name, bytes).string(), entity);
  // Throws rather than returning the answer, so callers can take the token directly.
  if (!answer.ok) throw std::runtime_error("selection refused: " + answer.value.dump());
  return answer.value["token"].get<std::string>();
}

invoke::InvokeAnswer ImportHarness::configure(const std::string& token, const std::string& sheet,
                                              const std::string& delimiter) {
  return harness.invoke("configure_import", Json{{"userId", user.user_id},
                                                 {"token", token},
                                                 {"sheet", sheet},
                                                 {"delimiter", delimiter}});
}

Json ImportHarness::table(const std::string& token) {
  auto answer = harness.invoke("test_import_table", Json{{"userId", user.user_id}, {"token", token}});
  // Throws on refusal, so a test gets either the {headers, rows} object or null.
  if (!answer.ok) throw std::runtime_error("no table: " + answer.value.dump());
  return answer.value;
}

invoke::InvokeAnswer ImportHarness::cancel(const std::string& token) {
  return harness.invoke("cancel_import", Json{{"userId", user.user_id}, {"token", token}});
}

std::string ImportHarness::read_outcome(const std::string& name, const std::string& bytes, const std::string& sheet,
                                        const std::string& delimiter) {
  // An empty result means both steps succeeded. A refusal at selection is prefixed, e.g.
  // "select:IMPORT_EMPTY", to tell it apart from a configure error.
  auto selected = select(write_file(name, bytes).string());
  if (!selected.ok) return "select:" + error_text(selected);
  auto configured = configure(selected.value["token"].get<std::string>(), sheet, delimiter);
  return configured.ok ? "" : error_text(configured);
}

std::string error_text(const invoke::InvokeAnswer& answer) {
  // "<ok>" never equals an error code, so comparing a success against an expected code always
  // fails.
  if (answer.ok) return "<ok>";
  return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
}

}  // namespace tavrel::test_support
