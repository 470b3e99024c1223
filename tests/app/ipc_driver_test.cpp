// The headless driver from outside: its line protocol, start-up failures, public commands without
// a session, asynchronous answers and the restart in place.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/ipc_driver.hpp"
#include "support/seed.hpp"
#include "support/temp_dir.hpp"

namespace tavrel {
namespace {

using test_support::IpcDriver;
using test_support::TempDir;

// The exact dump of get_app_info's answer value.
constexpr const char* kAppInfo = R"({"name":"Tavrel Orvanta","version":"1.0.0","environment":"Production"})";
// The error value a refused request is answered with.
constexpr const char* kForbidden = R"({"code":"FORBIDDEN"})";

// A user with a live remembered session in the data directory under `root`; returns the ids.
test_support::SignedInUser seed_signed_in_user(const TempDir& root) {
  // The database is opened and seeded before any driver starts, so the driver finds the user and
  // session at start-up; a failed connection throws with its error text.
  auto database = test_support::open_database_or_throw(test_support::data_dir_under(root));
  auto connection = database::connect(database);
  if (!connection) throw std::runtime_error(connection.error());
  auto& sql = connection.value().connection;
  return test_support::seed_signed_in_user(sql, "Opérateur", "operator");
}

TEST(IpcDriverTest, PublicCommandsAnswerWithoutSessionAndGatedOnesAreRefused) {
  TempDir root;
  IpcDriver driver(root.path());
  struct Case {
    const char* name;
    const char* line;
    const char* expected;  // the whole answer line
  };
  // get_app_info ignores its arguments: an array, an extra key and no args at all give the same
  // answer. The id is echoed as given, a string included. A raw body is refused even for a public
  // command, and restart_after_restore is refused without a pending restore.
  const Case cases[] = {
      {"app info, array args", R"({"id":1,"cmd":"get_app_info","args":[1,2]})",
       R"({"id":1,"ok":{"name":"Tavrel Orvanta","version":"1.0.0","environment":"Production"}})"},
      {"app info, extra key", R"({"id":2,"cmd":"get_app_info","args":{"x":1}})",
       R"({"id":2,"ok":{"name":"Tavrel Orvanta","version":"1.0.0","environment":"Production"}})"},
      {"app info, no args", R"({"id":"three","cmd":"get_app_info"})",
       R"({"id":"three","ok":{"name":"Tavrel Orvanta","version":"1.0.0","environment":"Production"}})"},
      {"restart without restore", R"({"id":4,"cmd":"restart_after_restore","args":{}})",
       R"({"id":4,"err":{"code":"FORBIDDEN"}})"},
      {"gated command", R"({"id":5,"cmd":"list_employees","args":{"userId":"u"}})",
       R"({"id":5,"err":{"code":"FORBIDDEN"}})"},
      {"unknown name", R"({"id":6,"cmd":"no_such_command","args":{}})", R"({"id":6,"err":{"code":"FORBIDDEN"}})"},
      {"raw body", R"({"id":7,"cmd":"get_app_info","raw":"AAEC"})", R"({"id":7,"err":{"code":"FORBIDDEN"}})"},
      {"installation id is public", R"({"id":8,"cmd":"restart_after_restore","raw":"AAEC"})",
       R"({"id":8,"err":{"code":"FORBIDDEN"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver.send_line(c.line);
    auto answer = driver.next_answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->dump(), c.expected);
  }
  // Asked with no session: the installation id is public.
  auto id = driver.call("get_installation_id", Json::object());
  ASSERT_TRUE(id.contains("ok")) << id.dump();
  const std::string machine_id = id["ok"]["machineId"].get<std::string>();
  // 36 characters long.
  EXPECT_EQ(machine_id.size(), 36u);
  // Exit status 0 and nothing written to standard error.
  EXPECT_EQ(driver.finish(), 0);
  EXPECT_EQ(driver.stderr_text(), "");

  // The identifier stays the same across starts, and lives in the private configuration folder.
  IpcDriver again(root.path());
  // A second start on the same root reads back the same id.
  EXPECT_EQ(again.call("get_installation_id", Json::object())["ok"]["machineId"], machine_id);
  EXPECT_EQ(again.finish(), 0);
  // Masking with perms::all keeps only the permission bits. The folder must be owner-only (rwx),
  // and the id file must be owner read and write only.
  const auto config = root / "config" / "com.tavrel.orvanta";
  EXPECT_EQ(std::filesystem::status(config).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(config / "installation-id").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(IpcDriverTest, ProtocolLinesAreAnsweredByIdAndEndOfInputExitsCleanly) {
  TempDir root;
  // Seven lines, each answered in order. A dialog line is answered with null. An opened line is
  // answered with the list of opened paths, empty here. A line that is not JSON is answered under
  // id null, and a dialog value that is not a list or an invalid base64 raw body gets its own
  // error text.
  const std::string input =
      R"({"id":"a","dialog":["/tmp/chosen.csv",null]})"
      "\n"
      R"({"id":{"nested":true},"opened":true})"
      "\n"
      R"({"id":3,"cmd":"get_app_info","args":{}})"
      "\n"
      "this is not json\n"
      R"({"id":5,"dialog":"not a list"})"
      "\n"
      R"({"id":6,"cmd":"get_app_info","raw":"not base64!"})"
      "\n"
      R"({"id":7,"cmd":"get_app_info"})";  // the last line has no line feed
  auto run = test_support::run_ipc_driver(root.path(), input);
  EXPECT_EQ(run.exit_status, 0);
  // Seven answers for seven lines, so the last line is taken without a final line feed.
  ASSERT_EQ(run.answers.size(), 7u);
  EXPECT_EQ(run.answers[0].dump(), R"({"id":"a","ok":null})");
  EXPECT_EQ(run.answers[1].dump(), R"({"id":{"nested":true},"ok":[]})");
  EXPECT_EQ(run.answers[2]["ok"].dump(), kAppInfo);
  EXPECT_EQ(run.answers[3].dump(), R"({"id":null,"err":{"code":"FORBIDDEN"}})");
  EXPECT_EQ(run.answers[4].dump(), R"({"id":5,"err":"invalid dialog answers"})");
  EXPECT_EQ(run.answers[5].dump(), R"({"id":6,"err":"invalid raw body"})");
  EXPECT_EQ(run.answers[6]["id"], 7);
  EXPECT_EQ(run.stderr_text, "");
}

// Started with standard input closed, the driver reads it as empty input and ends.
TEST(IpcDriverTest, AClosedStandardInputIsAnEmptyOne) {
  TempDir root;
  IpcDriver driver(root.path(), {}, test_support::ipc_driver_path(), std::nullopt, std::nullopt,
                   test_support::DriverStreams{.input_closed = true});
  // Bounded at 30 seconds, so a driver that never ends fails the test instead of hanging it.
  EXPECT_EQ(driver.finish(std::chrono::seconds(30)), 0) << driver.stderr_text();
  // A zero wait: the check is that no answer was ever written.
  EXPECT_FALSE(driver.next_answer(std::chrono::milliseconds(0)));
  EXPECT_EQ(driver.stderr_text(), "");
}

// On non-blocking pipes, a line that arrives in two pieces is one request, and answers wait for a
// reader that takes its time instead of being dropped.
TEST(IpcDriverTest, NonBlockingPipesLoseNothing) {
  TempDir root;
  IpcDriver driver(root.path(), {}, test_support::ipc_driver_path(), std::nullopt, std::nullopt,
                   test_support::DriverStreams{.non_blocking = true});
  // First a whole request, to know the driver is up.
  ASSERT_EQ(test_support::ok_of(driver.call("get_app_info", Json::object())).dump(), kAppInfo);
  // The first half of a request; the pause makes the two halves arrive in separate reads.
  driver.send_text(R"({"id":"split","cmd":"get_ap)");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  driver.send_text("p_info\",\"args\":{}}\n");
  const auto split = driver.next_answer();
  ASSERT_TRUE(split);
  EXPECT_EQ(split->dump(), std::string(R"({"id":"split","ok":)") + kAppInfo + "}");
  // The two pieces gave exactly one answer.
  EXPECT_FALSE(driver.next_answer(std::chrono::milliseconds(200)));

  // Many more answers than the output pipe holds, written while nobody reads.
  constexpr int kRequests = 300;
  std::string lines;
  for (int id = 1; id <= kRequests; ++id) {
    lines += R"({"id":)" + std::to_string(id) + R"(,"cmd":"get_app_info","args":{}})" + "\n";
  }
  driver.send_text(lines);
  // The test reads nothing while the driver answers, so the output fills up. finish then ends the
  // driver, and the answers are collected only afterwards.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(driver.finish(), 0) << driver.stderr_text();
  int answered = 0;
  // Ids must come back as 1, 2, … in order, with none missing or dropped.
  while (const auto answer = driver.next_answer(std::chrono::milliseconds(0))) {
    ASSERT_EQ((*answer)["id"], ++answered) << answer->dump();
  }
  EXPECT_EQ(answered, kRequests);
}

TEST(IpcDriverTest, LinesThatDoNotReadAreRefusedUnderTheirIdAndTheDriverGoesOn) {
  TempDir root;
  IpcDriver driver(root.path());
  // nested(n) is n '[' followed by n ']'; nested(2) is "[[]]".
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  constexpr std::size_t kDeep = 120'000;
  struct Case {
    const char* name;
    std::string line;
    const char* expected;  // the whole answer line
  };
  // When the id itself cannot be read, the answer goes under id null. Otherwise the id is
  // recovered even when a bad member comes before it, or, as in "number out of range", when the id
  // follows the bad member. Nesting only 5,000 deep is still refused when it is the last member.
  const Case cases[] = {
      {"deep id", R"({"id":)" + nested(kDeep) + R"(,"cmd":"get_app_info","args":{}})",
       R"({"id":null,"err":{"code":"FORBIDDEN"}})"},
      {"deep member before the command", R"({"id":2,"x":)" + nested(kDeep) + R"(,"cmd":"get_app_info","args":{}})",
       R"({"id":2,"err":{"code":"FORBIDDEN"}})"},
      {"deep arguments not last", R"({"id":3,"args":)" + nested(kDeep) + R"(,"cmd":"get_app_info"})",
       R"({"id":3,"err":{"code":"FORBIDDEN"}})"},
      {"deep arguments last", R"({"id":4,"cmd":"get_app_info","args":)" + nested(5'000) + "}",
       R"({"id":4,"err":{"code":"FORBIDDEN"}})"},
      {"lone surrogate", R"({"id":5,"cmd":"get_app_info","args":{"a":"\ud800"}})",
       R"({"id":5,"err":{"code":"FORBIDDEN"}})"},
      {"number out of range", R"({"args":{"a":1e400},"id":"six","cmd":"get_app_info"})",
       R"({"id":"six","err":{"code":"FORBIDDEN"}})"},
      {"invalid UTF-8", "{\"id\":7,\"cmd\":\"get_app_info\",\"args\":{\"a\":\"\xff\"}}",
       R"({"id":7,"err":{"code":"FORBIDDEN"}})"},
      {"no command", R"({"id":8,"args":{}})", R"({"id":8,"err":{"code":"FORBIDDEN"}})"},
      {"not an object", R"([{"id":9}])", R"({"id":null,"err":{"code":"FORBIDDEN"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver.send_line(c.line);
    auto answer = driver.next_answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->dump(), c.expected);
  }
  // After every refused line the same driver still answers normally.
  EXPECT_EQ(driver.call("get_app_info", Json::object())["ok"].dump(), kAppInfo);
  EXPECT_EQ(driver.finish(), 0);
  EXPECT_EQ(driver.stderr_text(), "");
}

TEST(IpcDriverTest, SecondInstanceOnTheSameDataDirectoryStopsAtStartup) {
  TempDir root;
  IpcDriver first(root.path());
  ASSERT_EQ(first.call("get_app_info", Json::object())["ok"].dump(), kAppInfo);

  // A second driver on the same data directory, while the first still runs.
  auto second = test_support::run_ipc_driver(root.path(), R"({"id":1,"cmd":"get_app_info","args":{}})");
  // Start-up failure: status 101, no answer to the request it was sent.
  EXPECT_EQ(second.exit_status, 101);
  EXPECT_TRUE(second.answers.empty());
  ASSERT_FALSE(second.stderr_text.empty());
  // Exactly one line on standard error: its only line feed is its last character.
  EXPECT_EQ(second.stderr_text.find('\n'), second.stderr_text.size() - 1) << second.stderr_text;

  // The first instance is unaffected.
  EXPECT_EQ(first.call("get_app_info", Json::object())["ok"].dump(), kAppInfo);
  EXPECT_EQ(first.finish(), 0);
}

TEST(IpcDriverTest, UnopenableDatabaseStopsAtStartupWithOneLine) {
  TempDir root;
  // The database path is taken by a folder: the engine cannot open it.
  std::filesystem::create_directories(test_support::data_dir_under(root) / "tavrel-orvanta.db");
  auto run = test_support::run_ipc_driver(root.path(), R"({"id":1,"cmd":"get_app_info","args":{}})");
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_TRUE(run.answers.empty());
  ASSERT_FALSE(run.stderr_text.empty());
  EXPECT_EQ(run.stderr_text.find('\n'), run.stderr_text.size() - 1) << run.stderr_text;
  // rfind with position 0 checks that the line starts with the fixed failure prefix.
  EXPECT_EQ(run.stderr_text.rfind("Unable to run Tavrel Orvanta", 0), 0u) << run.stderr_text;
}

TEST(IpcTestingDriverTest, RestartAfterRestoreReexecutesWithoutLosingInput) {
  // Standard input read through a pipe and as a file: the first image must not read past the
  // restart line (the input is read in blocks, never beyond the current line), and a line longer
  // than a block is read whole.
  const std::string padding(200'000, 'p');
  // The same run with standard input as a pipe and as a regular file.
  for (const auto kind : {test_support::DriverInput::Pipe, test_support::DriverInput::File}) {
    SCOPED_TRACE(kind == test_support::DriverInput::Pipe ? "pipe" : "file");
    TempDir root;
    const auto signed_in = seed_signed_in_user(root);
    const std::string user = signed_in.user_id;
    // Id 1 marks a restart as pending, so id 2 is refused with BACKUP_BUSY. Id 3 re-executes the
    // driver. Id 4 carries 200,000 padding characters, more than one read block, and must still be
    // read whole by the new image. Id 6 is refused because no restart is pending any more.
    const std::string input =
        R"({"id":1,"cmd":"test_mark_restart_pending","args":{"userId":")" +
        user + R"("}})"
        "\n"
        R"({"id":2,"cmd":"get_app_info","args":{}})"
        "\n"
        R"({"id":3,"cmd":"restart_after_restore","args":{}})"
        "\n"
        R"({"id":4,"cmd":"get_app_info","args":{"padding":")" +
        padding + R"("}})"
        "\n"
        R"({"id":5,"cmd":"test_echo_text","args":{"userId":")" +
        user + R"(","value":"after restart"}})"
        "\n"
        R"({"id":6,"cmd":"restart_after_restore","args":{}})";
    // The session comes in through the environment, and the testing driver, which has the test_
    // commands, is run.
    auto run = test_support::run_ipc_driver(root.path(), input, {{"TAVREL_TEST_SESSION_ID", signed_in.session_id}},
                                            test_support::testing_driver_path(), std::nullopt, kind);
    EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
    // Six lines but five answers.
    ASSERT_EQ(run.answers.size(), 5u) << run.stderr_text;
    EXPECT_EQ(run.answers[0].dump(), R"({"id":1,"ok":null})");
    EXPECT_EQ(run.answers[1].dump(), R"({"id":2,"err":{"code":"BACKUP_BUSY"}})");
    // Id 3 is never answered: the driver was replaced by a new image.
    EXPECT_EQ(run.answers[2]["id"], 4);
    // Id 4 was read by the new image and answered in full.
    EXPECT_EQ(run.answers[2]["ok"].dump(), kAppInfo);
    EXPECT_EQ(run.answers[3].dump(), R"({"id":5,"ok":"after restart"})");
    // With nothing pending, a second restart is refused.
    EXPECT_EQ(run.answers[4].dump(), R"({"id":6,"err":{"code":"FORBIDDEN"}})");
  }
}

TEST(IpcTestingDriverTest, AsynchronousAnswersArriveWhenReadyAndAbnormalEndsAreAnswered) {
  TempDir root;
  const auto signed_in = seed_signed_in_user(root);
  IpcDriver driver(root.path(), {{"TAVREL_TEST_SESSION_ID", signed_in.session_id}},
                   test_support::testing_driver_path());
  const Json user = signed_in.user_id;

  // The 1.5-second command is sent before the echo, yet the echo is answered first: answers go out
  // when ready, not in request order.
  const auto slow = driver.send("test_async_sleep", Json{{"userId", user}, {"ms", 1500}});
  const auto fast = driver.send("test_echo_text", Json{{"userId", user}, {"value", "fast"}});
  auto first = driver.next_answer();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->dump(), R"({"id":)" + std::to_string(fast) + R"(,"ok":"fast"})");
  EXPECT_EQ(driver.wait_for(Json(slow)).dump(), R"({"id":)" + std::to_string(slow) + R"(,"ok":1500})");

  struct Case {
    const char* command;
    Json args;
    const char* expected;
  };
  // The three abnormal ends are answered with different values: a DATABASE code object, the text
  // IMPORT_INVALID_FILE, and a generic text for the synchronous command. A missing required key
  // gets the decoding text. A userId other than the session's user gets FORBIDDEN.
  const Case cases[] = {
      {"test_async_throw", Json{{"userId", user}}, R"({"code":"DATABASE"})"},
      {"test_async_text_throw", Json{{"userId", user}}, R"("IMPORT_INVALID_FILE")"},
      {"test_sync_throw", Json{{"userId", user}}, R"("Impossible de terminer cette opération.")"},
      {"test_async_echo", Json{{"userId", user}}, R"("invalid args `value` for command `test_async_echo`: )"
                                                  R"(command test_async_echo missing required key value")"},
      {"test_async_echo", Json{{"userId", "someone else"}, {"value", "x"}}, kForbidden},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto answer = driver.call(c.command, c.args);
    ASSERT_TRUE(answer.contains("err")) << answer.dump();
    EXPECT_EQ(answer["err"].dump(), c.expected);
  }
  // The process lives on.
  EXPECT_EQ(driver.call("get_app_info", Json::object())["ok"].dump(), kAppInfo);

  // Dialog answers are consumed in order; an empty queue cancels.
  driver.send_line(R"({"id":"q","dialog":["/tmp/first.tavrel-backup",null]})");
  // The dialog line queues two answers, a path and then null.
  EXPECT_EQ(driver.wait_for(Json("q")).dump(), R"({"id":"q","ok":null})");
  // Dialogs take the queued answers in order: the path, then null. The third dialog finds the
  // queue empty and also gets null, as a cancel.
  EXPECT_EQ(driver.call("test_dialog", Json{{"userId", user}})["ok"], "/tmp/first.tavrel-backup");
  EXPECT_TRUE(driver.call("test_dialog", Json{{"userId", user}})["ok"].is_null());
  EXPECT_TRUE(driver.call("test_dialog", Json{{"userId", user}})["ok"].is_null());
  // test_open answers null. The next opened line reports the path, and the one after reports an
  // empty list, so reading the list empties it.
  EXPECT_TRUE(driver.call("test_open", Json{{"userId", user}, {"path", "/tmp/report.pdf"}})["ok"].is_null());
  driver.send_line(R"({"id":"o","opened":true})");
  EXPECT_EQ(driver.wait_for(Json("o")).dump(), R"({"id":"o","ok":["/tmp/report.pdf"]})");
  driver.send_line(R"({"id":"o2","opened":true})");
  EXPECT_EQ(driver.wait_for(Json("o2")).dump(), R"({"id":"o2","ok":[]})");

  // End of input while an asynchronous answer is outstanding: it is written before the exit.
  const auto last = driver.send("test_async_sleep", Json{{"userId", user}, {"ms", 300}});
  // finish still exits 0 with a 300 ms sleep outstanding.
  EXPECT_EQ(driver.finish(), 0);
  // With a zero wait, the sleep's answer is already there: it was written before the exit.
  auto tail = driver.next_answer(std::chrono::milliseconds(0));
  ASSERT_TRUE(tail.has_value());
  EXPECT_EQ(tail->dump(), R"({"id":)" + std::to_string(last) + R"(,"ok":300})");
}

}  // namespace
}  // namespace tavrel
