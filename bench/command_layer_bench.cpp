// The command layer's cost per call, beside the floor measured in the same run (a connection
// opened and closed: the session gate opens one per call):
// - BM_Command_ConnectFloor: connect + one query + close, the per-call floor;
// - BM_Command_HandleInvokeGated: one gated synchronous command through handle_invoke (parse,
//   maintenance gate, session gate with its session query, decoding, body, encoding);
// - BM_Command_HandleInvokePublic: get_app_info through handle_invoke;
// - BM_Command_Ipc*: calls per second through the driver process, one call at a time (write the
//   line, read the answer): get_app_info on tavrel-ipc, and a gated command on tavrel-ipc-testing
//   (the driver with the test-only commands, built with the tests) with a seeded session.
// - list_users over 10,000 accounts, beside its floor (the statements the command requires on the
//   two connections it requires: the session gate's live-session, pending-change and permission
//   queries, then the body's query with every row written into the same answer line, byte for
//   byte, by plain appends):
//   BM_Command_ListUsersFloor, BM_Command_ListUsers (handle_invoke and the answer line written as
//   the driver writes it), BM_Command_IpcListUsers (through tavrel-ipc-testing; counters: the
//   driver's peak and current resident memory, in MiB, after the run).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "app/command_registry.hpp"
#include "core/json_writer.hpp"
#include "invoke/command_table.hpp"
#include "database/database.hpp"
#include "platform/random.hpp"
#include "support/seed.hpp"
#include "support/silent_shell.hpp"
#include "support/temp_dir.hpp"

// The process environment, which DriverProcess copies whole into the driver's environment before
// it adds the XDG folders.
extern char** environ;

namespace {

using namespace tavrel;

using test_support::open_database_or_throw;
using test_support::TempDir;

// A role, a user and a live session in the database.
test_support::SignedInUser seed_session(const database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) throw std::runtime_error(connection.error());
  return test_support::seed_signed_in_user(connection.value().connection, "Bench", "bench");
}

// A typical gated list command: userId, optional filters and paging, the database; its body
// answers a small record without touching the database.
const invoke::CommandTable& bench_commands() {
  // Built once, on the first call, from a copy of every registered command plus bench_list; later
  // calls return the same table, and each Application is given a pointer to it.
  static const invoke::CommandTable table = [] {
    invoke::CommandTable t = app::all_commands();
    t.add_sync(
        "bench_list",
        invoke::params(invoke::text("userId"), invoke::optional_text("search"), invoke::optional_integer64("page"),
                       invoke::optional_integer64("pageSize"), invoke::database()),
        [](std::string, std::optional<std::string> search, std::optional<std::int64_t> page,
           std::optional<std::int64_t> size, database::Database&) -> Result<Json> {
          Json result = Json::object();
          result["items"] = Json::array();
          result["total"] = 0;
          // The echoed paging falls back to 1 and 20 when absent; invoke_loop sends page 2 and
          // pageSize 50, so those are answered.
          result["page"] = page.value_or(1);
          result["pageSize"] = size.value_or(20);
          result["search"] = search ? Json(*search) : Json(nullptr);
          return result;
        });
    return t;
  }();
  return table;
}

// Each iteration connects, prepares, binds and steps one session lookup; the connection is a loop
// local, so its close is timed too.
void BM_Command_ConnectFloor(benchmark::State& state) {
  TempDir root;
  database::Database database = open_database_or_throw(root.path() / "data");
  const auto seeded = seed_session(database);
  for (auto _ : state) {
    auto connection = database::connect(database);
    if (!connection) throw std::runtime_error(connection.error());
    auto statement = connection.value().connection.prepare("SELECT user_id FROM sessions WHERE id=?1");
    statement.bind(1, seeded.session_id);
    benchmark::DoNotOptimize(statement.step());
  }
}
BENCHMARK(BM_Command_ConnectFloor)->Unit(benchmark::kMicrosecond);

// Shared by the two handle_invoke cases: an Application on an InlineLoop and a SilentShell over a
// fresh database, with the seeded session made current only when signed_in, so the public case
// runs without one.
void invoke_loop(benchmark::State& state, const std::string& name, bool signed_in) {
  TempDir root;
  test_support::InlineLoop loop;
  test_support::SilentShell shell;
  app::Application context(loop, shell, &bench_commands());
  context.database = open_database_or_throw(root.path() / "data");
  context.installation = invoke::InstallationIdentity{platform::new_uuid_v4()};
  const auto seeded = seed_session(*context.database);
  if (signed_in) (void)invoke::set_current_session(context.session, seeded.session_id);
  // The arguments carry userId, the optional filters and an extra "ignored" key that is not among
  // bench_list's declared parameters.
  const std::string args =
      R"({"userId":")" + seeded.user_id + R"(","search":"dupont","page":2,"pageSize":50,"ignored":[1,2,3]})";
  std::size_t failures = 0;
  for (auto _ : state) {
    invoke::handle_invoke(context, name, invoke::InvokeBody{invoke::InvokeBody::Kind::Json, args},
                          [&](invoke::InvokeAnswer answer) {
                            // Failures are counted, not thrown, and reported once after the loop
                            // through SkipWithError.
                            if (!answer.ok) ++failures;
                            benchmark::DoNotOptimize(answer.text.data());
                          });
  }
  if (failures > 0) state.SkipWithError("a call failed");
}

// ---- list_users over 10,000 accounts ----

constexpr int kListedUsers = 10'000;

// A signed-in holder of "users.view" and 9,999 more accounts of the same role.
test_support::SignedInUser seed_listed_users(const database::Database& database) {
  auto connection = database::connect(database);
  if (!connection) throw std::runtime_error(connection.error());
  auto& sql = connection.value().connection;
  const auto seeded = test_support::seed_signed_in_user(sql, "Lecteurs", "lecteur");
  test_support::seed_grant(sql, seeded.role_id, "users.view");
  // A recursive CTE yields i from 1 to ?2 (9,999) and inserts one account per i in a single
  // statement: ids user-00001 to user-09999, all of the seeded role, inactive when i is a multiple
  // of 7 (1,428 of them). With the seeded account that makes 10,000.
  sql.prepare_uncached(
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<?2) "
         "INSERT INTO users(id,role_id,full_name,username,password_hash,is_active) "
         "SELECT printf('user-%05d',i), ?1, 'Utilisatrice Numéro ' || i, 'compte.' || i, 'x', i % 7 <> 0 FROM n")
      .bind_all(seeded.role_id, kListedUsers - 1)
      .run();
  return seeded;
}

// A row only when the session exists, its user is active and it has no expiry or one later than
// now.
constexpr const char* kLiveSessionSql =
    "SELECT u.id FROM sessions s JOIN users u ON u.id=s.user_id WHERE s.id=?1 AND u.is_active=1 AND "
    "(s.expires_at IS NULL OR datetime(s.expires_at)>datetime('now'))";
// One row of 0 or 1: whether the user has a required password change.
constexpr const char* kPendingChangeSql =
    "SELECT EXISTS(SELECT 1 FROM password_changes WHERE user_id=?1 AND required=1)";
// Every permission code when the user's role is named Administrator, otherwise only the codes
// granted to the role; nothing unless both the user and the role are active.
constexpr const char* kPermissionCodesSql =
    "SELECT p.code FROM permissions p WHERE EXISTS(SELECT 1 FROM users u JOIN roles r ON r.id=u.role_id "
    "WHERE u.id=?1 AND u.is_active=1 AND r.is_active=1 AND (r.name='Administrator' OR EXISTS(SELECT 1 FROM "
    "role_permissions rp WHERE rp.role_id=r.id AND rp.permission_id=p.id))) ORDER BY p.code";
constexpr const char* kListUsersSql =
    "SELECT u.id,u.full_name,u.username,u.role_id,r.name,u.is_active FROM users u JOIN roles r ON "
    "r.id=u.role_id ORDER BY u.created_at";

// The floor runs the statements by hand on two connections opened one after the other, then builds
// the answer line itself.
void BM_Command_ListUsersFloor(benchmark::State& state) {
  TempDir root;
  database::Database database = open_database_or_throw(root.path() / "data");
  const auto seeded = seed_listed_users(database);
  std::size_t rows = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    {
      auto gate = database::connect(database);
      if (!gate) throw std::runtime_error(gate.error());
      auto& sql = gate.value().connection;
      auto live = sql.prepare(kLiveSessionSql);
      live.bind(1, seeded.session_id);
      benchmark::DoNotOptimize(live.step());
      auto pending = sql.prepare(kPendingChangeSql);
      pending.bind(1, seeded.user_id);
      benchmark::DoNotOptimize(pending.step());
      auto codes = sql.prepare(kPermissionCodesSql);
      codes.bind(1, seeded.user_id);
      while (codes.step()) benchmark::DoNotOptimize(codes.get_text(0));
    }
    auto body = database::connect(database);
    if (!body) throw std::runtime_error(body.error());
    auto list = body.value().connection.prepare(kListUsersSql);
    // rows and bytes are reset or overwritten each iteration, so the counters report the last one.
    rows = 0;
    // Keys of the five text columns; column 5, is_active, is written apart as a JSON boolean.
    static constexpr const char* kKeys[] = {R"({"id":)", R"(,"fullName":)", R"(,"username":)", R"(,"roleId":)",
                                            R"(,"role":)"};
    // The prefix that BM_Command_ListUsers puts before a successful value, for call id 1.
    std::string line = R"({"id":1,"ok":[)";
    while (list.step()) {
      // A comma before every row but the first.
      if (rows > 0) line += ',';
      for (int column = 0; column < 5; ++column) {
        line += kKeys[column];
        core::append_json_string(line, list.get_text_view(column));
      }
      line += list.get_int64(5) != 0 ? R"(,"isActive":true})" : R"(,"isActive":false})";
      ++rows;
    }
    // Closes the array and the object and ends the line, so answer_bytes can be set beside
    // BM_Command_ListUsers's line.
    line += "]}\n";
    bytes = line.size();
    benchmark::DoNotOptimize(line.data());
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Command_ListUsersFloor)->Unit(benchmark::kMillisecond);

// The same 10,000 accounts through handle_invoke with empty arguments and the seeded session
// current.
void BM_Command_ListUsers(benchmark::State& state) {
  TempDir root;
  test_support::InlineLoop loop;
  test_support::SilentShell shell;
  app::Application context(loop, shell, &bench_commands());
  context.database = open_database_or_throw(root.path() / "data");
  context.installation = invoke::InstallationIdentity{platform::new_uuid_v4()};
  const auto seeded = seed_listed_users(*context.database);
  (void)invoke::set_current_session(context.session, seeded.session_id);
  std::size_t failures = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    invoke::handle_invoke(context, "list_users", invoke::InvokeBody{invoke::InvokeBody::Kind::Json, "{}"},
                          [&](invoke::InvokeAnswer answer) {
                            if (!answer.ok) ++failures;
                            // The answer line, as the driver writes it.
                            std::string text = answer.ok ? R"({"id":1,"ok":)" : R"({"id":1,"err":)";
                            answer.append_value_text(text);
                            text += "}\n";
                            bytes = text.size();
                            benchmark::DoNotOptimize(text.data());
                          });
  }
  if (failures > 0) state.SkipWithError("a call failed");
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Command_ListUsers)->Unit(benchmark::kMillisecond);

void BM_Command_HandleInvokeGated(benchmark::State& state) { invoke_loop(state, "bench_list", true); }
BENCHMARK(BM_Command_HandleInvokeGated)->Unit(benchmark::kMicrosecond);

void BM_Command_HandleInvokePublic(benchmark::State& state) { invoke_loop(state, "get_app_info", false); }
BENCHMARK(BM_Command_HandleInvokePublic)->Unit(benchmark::kMicrosecond);

// ---- through the driver process ----

std::filesystem::path build_dir() {
  // tavrel_bench lives in <build>/bench/; the drivers in <build>/.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// Runs a driver as a child process, with one pipe into its standard input and one from its
// standard output. round_trip writes a request line and reads back one answer line, and the
// destructor ends the child.
class DriverProcess {
 public:
  DriverProcess(const std::filesystem::path& program, const std::filesystem::path& root, const std::string& session) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
    // Each XDG base folder points into root, so the driver's data, config, cache and state stay in
    // the temporary folder.
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"}};
    for (const auto& [variable, folder] : folders) env.push_back(std::string(variable) + "=" + (root / folder).string());
    // Only gated runs pass a session; driver_loop passes an empty one for the public case.
    if (!session.empty()) env.push_back("TAVREL_TEST_SESSION_ID=" + session);
    std::vector<char*> envp;
    // envp and argv point into env and path, which outlive the execve because they are constructor
    // locals.
    for (auto& line : env) envp.push_back(line.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    std::vector<char*> argv{path.data(), nullptr};
    // in carries requests (the bench writes in[1] and the child reads in[0]); out carries answers
    // (the child writes out[1] and the bench reads out[0]).
    int in[2], out[2];
    // O_CLOEXEC closes the original descriptors in the child at execve; the dup2 copies on 0 and 1
    // do not carry the flag, so only they remain.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // In the child, the pipe ends become stdin and stdout before execve; _exit(127) runs only if
    // execve returns, that is, fails.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::execve(path.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps only its own ends, so end-of-file on a pipe means the other side has
    // closed.
    in_ = in[1];
    out_ = out[0];
  }
  // Closing the request pipe first gives the driver end of input before waitpid; the answer pipe
  // stays open until the child is reaped.
  ~DriverProcess() {
    ::close(in_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(out_);
  }

  pid_t pid() const { return pid_; }

  // Writes one line and reads one answer line.
  std::string round_trip(const std::string& line) {
    if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      throw std::runtime_error("write");
    }
    // Returns the first complete line already buffered, without its newline; otherwise it reads up
    // to 4,096 bytes and looks again. Bytes after the newline stay in buffer_ for the next call,
    // and a 10,000-account answer arrives over many reads.
    for (;;) {
      auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string answer = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return answer;
      }
      char chunk[4096];
      ssize_t count = ::read(out_, chunk, sizeof chunk);
      // 0 is end of file, from a driver that exited or closed its output; -1 is a read error.
      if (count <= 0) throw std::runtime_error("the driver ended");
      buffer_.append(chunk, static_cast<std::size_t>(count));
    }
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  // Bytes read past the last returned newline.
  std::string buffer_;
};

// One request line per iteration through a driver; the run is skipped with an error when the
// program is not built.
void driver_loop(benchmark::State& state, const std::filesystem::path& program, bool gated) {
  if (!std::filesystem::exists(program)) {
    state.SkipWithError("driver not built");
    return;
  }
  ::signal(SIGPIPE, SIG_IGN);
  TempDir root;
  test_support::SignedInUser seeded;
  {
    // The database goes in data/com.tavrel.orvanta under root, inside the folder that the driver's
    // XDG_DATA_HOME names; the braces close it before the driver starts.
    database::Database database = open_database_or_throw(root.path() / "data" / "com.tavrel.orvanta");
    seeded = seed_session(database);
  }
  DriverProcess driver(program, root.path(), gated ? seeded.session_id : "");
  // The gated call is test_echo_text with the seeded userId, and its session comes from the
  // environment; the public call is get_app_info with no arguments.
  const std::string line = gated ? R"({"id":1,"cmd":"test_echo_text","args":{"userId":")" + seeded.user_id +
                                       R"(","value":"bench"}})"
                                       "\n"
                                 : std::string(R"({"id":1,"cmd":"get_app_info","args":{}})") + "\n";
  // One untimed call first: an answer without "ok" marks the run skipped instead of timing
  // failures.
  if (driver.round_trip(line).find("\"ok\"") == std::string::npos) {
    state.SkipWithError("the call failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(driver.round_trip(line));
  // Items processed equal the iterations, so the report shows calls per second.
  state.SetItemsProcessed(state.iterations());
}

// A line of /proc/<pid>/status ("VmHWM", "VmRSS") in MiB, or -1.
double status_mib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Matches the field and colon as a prefix; stod skips the spaces and stops before " kB", so
    // "VmHWM:   204800 kB" gives 200 MiB.
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return -1;
}

// As driver_loop, but with the 10,000 accounts and a session always passed, plus counters for the
// answer size and the driver's memory.
void BM_Command_IpcListUsers(benchmark::State& state) {
  const auto program = build_dir() / "tavrel-ipc-testing";
  if (!std::filesystem::exists(program)) {
    state.SkipWithError("driver not built");
    return;
  }
  ::signal(SIGPIPE, SIG_IGN);
  TempDir root;
  test_support::SignedInUser seeded;
  {
    database::Database database = open_database_or_throw(root.path() / "data" / "com.tavrel.orvanta");
    seeded = seed_listed_users(database);
  }
  DriverProcess driver(program, root.path(), seeded.session_id);
  const std::string line = std::string(R"({"id":1,"cmd":"list_users","args":{}})") + "\n";
  if (driver.round_trip(line).find("\"ok\"") == std::string::npos) {
    state.SkipWithError("the call failed");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) bytes = driver.round_trip(line).size();
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  // Read while driver is still in scope, before its destructor reaps the process.
  state.counters["driver_peak_MiB"] = status_mib(driver.pid(), "VmHWM");
  state.counters["driver_rss_MiB"] = status_mib(driver.pid(), "VmRSS");
}
// Real time, since the work is done in another process, which this thread's CPU time does not
// include.
BENCHMARK(BM_Command_IpcListUsers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Command_IpcPublic(benchmark::State& state) { driver_loop(state, build_dir() / "tavrel-ipc", false); }
BENCHMARK(BM_Command_IpcPublic)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Command_IpcGated(benchmark::State& state) { driver_loop(state, build_dir() / "tavrel-ipc-testing", true); }
BENCHMARK(BM_Command_IpcGated)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
