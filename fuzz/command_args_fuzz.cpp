// Fuzz target: arbitrary bytes as the argument text of a command call, through handle_invoke
// exactly as the window calls it (maintenance gate, session gate with the command guard on a real
// database, dispatcher, argument decoding of every kind, result encoding), and straight through
// the argument parser and the record decoder.
//
// Input: byte 0 chooses the command and the way of calling; the rest is the argument text.
// Checked on every input: exactly one answer, an answer the JSON writer can write, and no running
// operation left counted.

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "app/command_registry.hpp"
#include "employees/contract_input.hpp"
#include "invoke/command_table.hpp"
#include "invoke/decoding.hpp"
#include "import/import_entity.hpp"
#include "platform/random.hpp"
#include "reporting/dashboard_context.hpp"
#include "reporting/report_records.hpp"
#include "support/seed.hpp"
#include "support/silent_shell.hpp"
#include "backup/restore_recovery.hpp"

namespace {

using namespace tavrel;
using invoke::params;

// Feeds fuzzed bytes through the command path. One world is built at initialization: a temporary
// data directory, a database holding a seeded signed-in administrator, and an Application over the
// local event loop whose command table adds four fuzz_ commands to the application's own. For each
// input, the first byte picks a command and a calling mode, and the rest is the argument text.
// That text goes straight through parse_arguments and several record decoders, then through
// handle_invoke via call, which pumps the loop for asynchronous commands and checks for exactly
// one answer. Inputs over 64 KiB are skipped.
constexpr std::size_t kMaxInput = 64 * 1024;

// A small nested record: describe names its two fields for the decoder, and the record is decoded
// both inside Everything and as the element type of a list.
struct Inner {
  std::string code;
  std::optional<std::int32_t> year;
  static constexpr std::string_view kRecordName = "Filters";
  static void describe(invoke::RecordFields<Inner>& f) { f("code", &Inner::code)("year", &Inner::year); }
};

// One field of every kind the record decoder handles: text, optional, boolean, signed and unsigned
// integers, double, nested record, optional list of records, enumeration, string map and raw JSON.
// A single decode therefore exercises them all.
struct Everything {
  std::string text;
  std::optional<std::string> maybe;
  bool flag = false;
  std::int64_t big = 0;
  std::uint32_t small = 0;
  double amount = 0;
  Inner inner;
  std::optional<std::vector<Inner>> list;
  import::ImportEntity entity = import::ImportEntity::Employees;
  std::map<std::string, std::string> columns;
  invoke::ArgsJson any;
  static constexpr std::string_view kRecordName = "Everything";
  static void describe(invoke::RecordFields<Everything>& f) {
    f("text", &Everything::text)("maybe", &Everything::maybe)("flag", &Everything::flag)("big", &Everything::big)(
        "small", &Everything::small)("amount", &Everything::amount)("inner", &Everything::inner)(
        "list", &Everything::list)("entity", &Everything::entity)("columns", &Everything::columns)("any",
                                                                                                   &Everything::any);
  }
};

// Event loop for the fuzzer: post may be called from any thread and queues the task under the
// mutex, and pump_until runs queued tasks on the calling thread.
class Loop final : public invoke::EventLoop {
 public:
  void post(std::function<void()> task) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
  }
  // done is tested before each wait, so this returns at once when it already holds. Otherwise it
  // blocks until a task is queued and runs it outside the lock, so the task can post again. If
  // done never holds and nothing is posted, it waits forever.
  void pump_until(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        posted_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

// Built once, on first use: a copy of all_commands plus commands for the scalar parameter kinds, a
// record, a record list and an asynchronous enumeration. The static keeps the table alive for the
// pointer that build_world hands to Application.
const invoke::CommandTable& fuzz_commands() {
  static const invoke::CommandTable table = [] {
    invoke::CommandTable t = app::all_commands();
    t.add_sync(
        "fuzz_scalars",
        params(invoke::text("userId"), invoke::optional_text("search"), invoke::borrowed_text("key"),
               invoke::boolean("flag"), invoke::optional_boolean("maybe"), invoke::integer64("page"),
               invoke::optional_integer64("size"), invoke::integer32("month"), invoke::database()),
        [](std::string, std::optional<std::string>, std::string_view key, bool, std::optional<bool>, std::int64_t page,
           std::optional<std::int64_t>, std::int32_t month, database::Database&) -> Result<Json> {
          return Json{{"key", std::string(key)}, {"page", page}, {"month", month}};
        });
    t.add_sync("fuzz_record", params(invoke::text("userId"), invoke::record<Everything>("input")),
               [](std::string, Everything input) -> Result<Json> {
                 return Json{{"text", input.text}, {"amount", input.amount}, {"any", Json::parse(input.any.dump())}};
               });
    t.add_sync("fuzz_rows", params(invoke::text("userId"), invoke::record_list<Inner>("rows")),
               [](std::string, std::vector<Inner> rows) -> Result<std::size_t> { return rows.size(); });
    t.add_async(
        "fuzz_async", ServiceError::Database,
        params(invoke::database_copy(), invoke::text("userId"), invoke::enumeration<import::ImportEntity>("entity")),
        [](database::Database, std::string, import::ImportEntity entity) -> Result<Json, ServiceError> {
          // Departments answers with a Validation failure so the asynchronous error path is
          // reached too; every other entity answers with its name.
          if (entity == import::ImportEntity::Departments) return fail(ServiceError::Validation);
          return Json(std::string(import::entity_name(entity)));
        });
    return t;
  }();
  return table;
}

// Names reachable from byte 0: the four fuzz commands, application commands with many parameter
// shapes, and names that restart, log in or back up.
const char* const kCommands[] = {
    "fuzz_scalars", "fuzz_record", "fuzz_rows",          "fuzz_async", "get_app_info", "get_installation_id",
    "logout",       "get_company", "get_roles",          "no_such",    "login",        "create_backup",
    "restart_after_restore",       "change_required_password",
    "preview_report", "get_report_catalog", "search_report_employees",
    "create_employee", "update_employee", "list_employees",
    "list_contracts", "create_contract", "update_contract",
    "approve_leave_request", "reject_leave_request", "cancel_leave_request",
    "upsert_leave_entitlement", "get_employee_entitlements", "get_employee_leave_balances",
    "create_absence", "list_absences", "get_absence", "justify_absence",
};
// 33 names, so byte 0 splits into a name index and a mode.
constexpr std::size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

// Shared by every input and never freed; remove_world deletes only the directory at exit.
struct World {
  std::filesystem::path root;
  Loop loop;
  test_support::SilentShell shell;
  std::unique_ptr<app::Application> context;
  std::string user_id;
  std::string session_id;
};

World* world = nullptr;

void remove_world() {
  if (world == nullptr) return;
  std::error_code ignored;
  std::filesystem::remove_all(world->root, ignored);
}

// Order matters here. The Application is created first and then given the opened database and an
// installation id. The seeded user's id and session id are kept for the session gate and for mode
// 3.
void build_world() {
  world = new World();
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) abort();
  world->root = pattern;
  std::atexit(remove_world);
  world->context = std::make_unique<app::Application>(world->loop, world->shell, &fuzz_commands());
  auto database = database::open_database(world->root / "data", backup::recover_interrupted_restore);
  if (!database) {
    std::fprintf(stderr, "open_database: %s\n", database.error().c_str());
    abort();
  }
  world->context->database = std::move(database).value();
  world->context->installation = invoke::InstallationIdentity{platform::new_uuid_v4()};
  auto connection = database::connect(*world->context->database);
  if (!connection) abort();
  const auto seeded = test_support::seed_signed_in_user(connection.value().connection, "Administrator", "fuzz");
  world->user_id = seeded.user_id;
  world->session_id = seeded.session_id;
}

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    abort();
  }
}

// Answers are counted under a lock because an asynchronous answer may run on another thread, and
// the check at the end needs the final count.
void call(const std::string& name, invoke::InvokeBody body) {
  std::mutex mutex;
  int answers = 0;
  invoke::handle_invoke(*world->context, name, std::move(body), [&](invoke::InvokeAnswer answer) {
    // The writer must be able to write every answer (a result is written already).
    if (answer.text.empty()) (void)answer.value.dump();
    std::lock_guard<std::mutex> lock(mutex);
    ++answers;
  });
  // These names are waited for through the loop until an answer arrives. Every other command must
  // already have answered when handle_invoke returns, or the final check aborts.
  const bool is_async = name == "fuzz_async" || name == "preview_report" || name == "get_report_catalog" ||
                        name == "search_report_employees" || name == "create_backup";
  if (name == "restart_after_restore") return;  // answered or restarted; nothing else to wait for
  if (is_async) {
    world->loop.pump_until([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return answers > 0;
    });
  }
  // Catches a missing answer and a second answer alike.
  std::lock_guard<std::mutex> lock(mutex);
  check(answers == 1, "exactly one answer");
}

}  // namespace

// Builds the world before the first input, so no input pays for the setup.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  build_world();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no selector byte.
  if (size == 0 || size > kMaxInput) return 0;
  const std::uint8_t selector = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string name = kCommands[selector % kCommandCount];
  // For example, selector 70 picks kCommands[70 % 33 = 4], get_app_info, with mode 70 / 33 = 2, a
  // raw body. Selector 255 gives index 24 and mode 7 % 4 = 3.
  const int mode = (selector / kCommandCount) % 4;

  // The parser and the record decoder alone, without the gates.
  if (auto parsed = invoke::parse_arguments(text)) {
    // The source always names fuzz_record and the decoders read fixed keys, whichever command byte
    // 0 chose. Decoding the same text as several types checks that no shape of input breaks any of
    // them.
    const invoke::ArgumentSource source{"fuzz_record", &*parsed};
    (void)invoke::decode_record_argument<Everything>(source, "input");
    (void)invoke::decode_record_argument<std::vector<Inner>>(source, "rows");
    (void)invoke::decode_record_argument<import::ImportEntity>(source, "entity");
    (void)invoke::decode_record_argument<reporting::Request>(source, "request");
    (void)invoke::decode_record_argument<reporting::DashboardFilters>(source, "filters");
    (void)invoke::decode_record_argument<employees::CreateContractInput>(source, "input");
    (void)invoke::decode_record_argument<employees::UpdateContractInput>(source, "input");
    (void)invoke::describe_found(*parsed);
  }

  (void)invoke::set_current_session(world->context->session,
                                    mode == 1 ? std::nullopt : std::optional<std::string>(world->session_id));
  // Modes: 0 sends JSON with the session set, 1 sends JSON with no session, 2 sends the same text
  // as a raw body, and 3 sends JSON with the seeded caller's ids written in.
  invoke::InvokeBody body{invoke::InvokeBody::Kind::Json, text};
  if (mode == 2) {
    body.kind = invoke::InvokeBody::Kind::Raw;
  } else if (mode == 3) {
    // Past the session gate: the caller's own userId (and session id) set in the fuzzed object.
    auto parsed = invoke::parse_arguments(text);
    // If the text is not an object, the body keeps the fuzzed text unchanged.
    if (parsed && parsed->is_object()) {
      (*parsed)["userId"] = world->user_id;
      if (name == "logout") (*parsed)["sessionId"] = world->session_id;
      // logout also needs the matching sessionId before it can get past its own checks.
      body.data = parsed->dump();
    }
  }
  call(name, std::move(body));
  // Every call, whether refused, failed or asynchronous, must leave the maintenance counter back
  // at zero. Otherwise later calls would see an operation still running.
  check(world->context->database->maintenance->active_operations() == 0, "no operation left counted");
  return 0;
}
