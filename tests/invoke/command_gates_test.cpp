// The invoke handler's gates, in-process through handle_invoke with seeded sessions: the restart
// command, the maintenance gate, the session gate with the command guard, and the operation count.

#include <gtest/gtest.h>

#include "access/command_guard.hpp"
#include "invoke/decoding.hpp"
#include "support/command_harness.hpp"
#include "support/seed.hpp"

namespace tavrel {
namespace {

using test_support::CommandHarness;

// The shared refusal answer: every gate refusal in these tests reaches the wire as an err object
// carrying the FORBIDDEN code, not as a message text.
constexpr const char* kForbidden = R"({"err":{"code":"FORBIDDEN"}})";
// The answer while maintenance is held or a restart is pending; it is compared with kForbidden to
// tell which gate refused a call.
constexpr const char* kBusy = R"({"err":{"code":"BACKUP_BUSY"}})";
// The full get_app_info answer; matching it shows that a call got past every gate and reached the
// command body.
constexpr const char* kAppInfo = R"({"ok":{"name":"Tavrel Orvanta","version":"1.0.0","environment":"Production"}})";

// Unknown names that get past the gates answer a plain message string, not a coded object; for
// example, not_found("Login") gives {"err":"Command Login not found"}.
std::string not_found(const std::string& name) { return R"({"err":"Command )" + name + R"( not found"})"; }

// One row of a gate table: a label for the failure trace, the command name, the raw argument text
// and the exact wire text expected back.
struct GateCase {
  const char* name;
  std::string command;
  std::string args;
  std::string expected;
};

// Besides the answer, each row checks that no operation is still counted once the call has
// answered, whatever path it took: refusal, decoding error or success.
void run_cases(CommandHarness& harness, const std::vector<GateCase>& cases) {
  for (const auto& c : cases) {
    // All rows share one loop, so the trace label is what tells a failing row apart.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(harness.wire(c.command, c.args), c.expected);
    EXPECT_EQ(harness.active_operations(), 0u);
  }
}

// Builds the argument text with userId first and inserts the id without escaping; extra must start
// with a comma, so user_args("u1", R"(,"value":"v")") gives {"userId":"u1","value":"v"}.
std::string user_args(const std::string& user_id, const std::string& extra = "") {
  return R"({"userId":")" + user_id + "\"" + extra + "}";
}

// With no session, only public commands reach their bodies, and even "[1,2]" passes for them. The
// login row shows that arguments are decoded after the gates: a public command with a missing key
// gets a decoding error, not FORBIDDEN.
TEST(SessionGateTest, WithoutSessionOnlyPublicCommandsPass) {
  CommandHarness harness;
  // A real user is signed in only to get an existing id; the session is then cleared, so the
  // userId rows are refused for lack of a session, not for an unknown id.
  const auto other = harness.sign_in();
  harness.set_session(std::nullopt);
  run_cases(harness, {
                         {"public, any args", "get_app_info", "[1,2]", kAppInfo},
                         {"public, arguments decoded after the gates", "login", "{}",
                          R"({"err":"invalid args `username` for command `login`: command login missing required key username"})"},
                         {"public without arguments", "check_app_initialized", "{}", R"({"ok":false})"},
                         {"unknown name", "no_such_command", user_args(other.user_id), kForbidden},
                         {"table command", "get_company", "{}", kForbidden},
                         {"userId command", "test_echo_text", user_args(other.user_id, R"(,"value":"v")"), kForbidden},
                         {"restart", "restart_after_restore", "{}", kForbidden},
                     });
}

// Checks which gate answers first for a signed-in user: the userId match, then the command's
// permission, then the body or the not_found answer.
TEST(SessionGateTest, GuardOrderForASignedInUser) {
  CommandHarness harness;
  const auto other = harness.sign_in();
  const auto viewer = harness.sign_in({"users.view"});
  const auto admin = harness.sign_in({}, "Administrator");
  // The rows below succeed with this user's id, so this user's session is the one in use; viewer
  // and admin are switched to later with set_session.
  const auto user = harness.sign_in();
  const std::string me = user.user_id;
  // An unknown name reaches not_found only when its userId matches; without one it is refused.
  // get_company with no userId passes with any session, but a wrong userId is refused before its
  // body runs. Logout accepts only the current session's id.
  run_cases(harness,
            {
                {"own userId", "test_echo_text", user_args(me, R"(,"value":"v")"), R"({"ok":"v"})"},
                {"another user's id", "test_echo_text", user_args(other.user_id, R"(,"value":"v")"), kForbidden},
                {"userId as a number", "test_echo_text", R"({"userId":42,"value":"v"})", kForbidden},
                {"userId null", "test_echo_text", R"({"userId":null,"value":"v"})", kForbidden},
                {"userId missing", "test_echo_text", R"({"value":"v"})", kForbidden},
                {"arguments not an object", "test_echo_text", R"([")" + me + R"("])", kForbidden},
                {"unknown name passes the gates", "no_such_command", user_args(me), not_found("no_such_command")},
                {"names are case-sensitive", "Login", user_args(me), not_found("Login")},
                {"names are exact", "login ", user_args(me), not_found("login ")},
                {"unknown name without userId", "no_such_command", "{}", kForbidden},
                // The gates let it through; the body then finds no company row in this harness.
                {"table command, any session", "get_company", "{}",
                 R"({"err":"Unable to complete the requested operation."})"},
                {"table command, wrong userId first", "get_company", user_args(other.user_id), kForbidden},
                {"table command, permission missing", "get_roles", "{}", kForbidden},
                {"own permissions", "get_user_permissions", user_args(me), R"({"ok":[]})"},
                {"another user's permissions", "get_user_permissions", user_args(other.user_id), kForbidden},
                {"logout, other session", "logout", R"({"sessionId":")" + other.session_id + "\"}", kForbidden},
                {"logout, no sessionId", "logout", "{}", kForbidden},
                {"public while signed in", "get_app_info", "{}", kAppInfo},
                // Last: it ends the current session.
                {"logout, current session", "logout", R"({"sessionId":")" + user.session_id + "\"}", R"({"ok":null})"},
            });

  // The gate lets these through to their bodies, which answer a list.
  const auto answers_list = [&](const std::string& command) {
    // rfind from position 0 is a prefix test: it is true only for a success holding at least one
    // object with an id, so a refusal or an empty list both fail it.
    return harness.wire(command, "{}").rfind(R"({"ok":[{"id":)", 0) == 0;
  };
  // viewer holds users.view, which lets get_roles through; list_roles needs a permission viewer
  // lacks.
  harness.set_session(viewer.session_id);
  EXPECT_TRUE(answers_list("get_roles")) << "permission held";
  run_cases(harness, {{"other permission", "list_roles", "{}", kForbidden}});
  // The Administrator role was given no permissions at sign-in yet passes both, so the guard lets
  // that role through on its own.
  harness.set_session(admin.session_id);
  EXPECT_TRUE(answers_list("list_roles")) << "Administrator holds all";
  EXPECT_TRUE(answers_list("get_roles")) << "Administrator, users";
}

// While a password change is pending, every gated command is refused, even with the user's own id
// and a held permission; only public commands, the change command itself and logout of the user's
// own session get through.
TEST(SessionGateTest, PendingPasswordChangeRefusesAllButLogoutAndTheChange) {
  CommandHarness harness;
  const auto other = harness.sign_in();
  const auto user = harness.sign_in({"users.view"});
  {
    auto connection = harness.connect();
    test_support::seed_password_change(connection.connection, user.user_id);
  }
  const std::string me = user.user_id;
  // change_required_password answers a decoding error here, which shows it passed every gate and
  // failed only on the missing newPassword.
  run_cases(harness, {
                         {"userId command", "test_echo_text", user_args(me, R"(,"value":"v")"), kForbidden},
                         {"table command", "get_company", "{}", kForbidden},
                         {"permission held", "get_roles", "{}", kForbidden},
                         {"wrong userId", "test_echo_text", user_args(other.user_id, R"(,"value":"v")"), kForbidden},
                         {"logout, other session", "logout", R"({"sessionId":")" + other.session_id + "\"}",
                          kForbidden},
                         {"the change itself", "change_required_password", "{}",
                          R"({"err":"invalid args `newPassword` for command `change_required_password`: command )"
                          R"(change_required_password missing required key newPassword"})"},
                         {"public", "get_app_info", "{}", kAppInfo},
                         // Last: it ends the current session.
                         {"logout", "logout", R"({"sessionId":")" + user.session_id + "\"}", R"({"ok":null})"},
                     });
  {
    auto connection = harness.connect();
    // Clearing the flag and seeding a fresh session is needed because the logout row ended the old
    // one; the echo then succeeds, which shows the earlier refusals came from the pending change.
    test_support::seed_password_change(connection.connection, user.user_id, false);
    harness.set_session(test_support::seed_session(connection.connection, user.user_id));
  }
  EXPECT_EQ(harness.wire("test_echo_text", user_args(me, R"(,"value":"v")")), R"({"ok":"v"})");
}

// Checks that each call tests the session's expiry and the user's active state: a NULL or future
// expiry passes, a past expiry or an inactive user is refused.
TEST(SessionGateTest, DeadSessionsAreRefused) {
  CommandHarness harness;
  auto connection = harness.connect();
  auto& sql = connection.connection;
  const auto role = test_support::seed_role(sql, "Staff");
  const auto active = test_support::seed_user(sql, role, "active");
  // The extra false argument seeds the user named for the inactive case.
  const auto inactive = test_support::seed_user(sql, role, "inactive", false);
  struct Case {
    const char* name;
    std::string user;
    const char* expires;
    const char* expected;
  };
  // expires holds SQL expression text that goes into the seeded session row, so expiry is judged
  // by the database clock.
  const Case cases[] = {
      {"no expiry", active, "NULL", R"({"ok":"v"})"},
      {"future expiry", active, "datetime('now','+1 hour')", R"({"ok":"v"})"},
      {"expired", active, "datetime('now','-1 second')", kForbidden},
      {"inactive user", inactive, "NULL", kForbidden},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case seeds a new session, so no case depends on the one before it.
    harness.set_session(test_support::seed_session(sql, c.user, true, c.expires));
    EXPECT_EQ(harness.wire("test_echo_text", user_args(c.user, R"(,"value":"v")")), c.expected);
  }
  // An id that matches no session row is refused just like an expired one.
  harness.set_session("no-such-session");
  EXPECT_EQ(harness.wire("test_echo_text", user_args(active, R"(,"value":"v")")), kForbidden);
}

// Calls the guard directly. Its two refusal texts, the plain denial and PASSWORD_CHANGE_REQUIRED,
// both reach the wire as the FORBIDDEN code, as the gate tests above show.
TEST(CommandGuardTest, RefusalTextsStayInsideTheHandler) {
  test_support::FreshDatabase fresh;
  auto connection = fresh.connect();
  auto& sql = connection.connection;
  const auto role = test_support::seed_role(sql, "Staff");
  const auto user = test_support::seed_user(sql, role, "staff");
  const auto session = test_support::seed_session(sql, user);
  const auto args = invoke::ArgsJson{{"userId", user}};

  // Public commands are authorized with no session and empty object arguments.
  EXPECT_TRUE(access::authorize_command(sql, std::nullopt, "get_app_info", invoke::ArgsJson::object()));
  EXPECT_TRUE(access::authorize_command(sql, std::nullopt, "get_installation_id", invoke::ArgsJson::object()));
  EXPECT_EQ(access::authorize_command(sql, std::nullopt, "list_employees", args).error(), "Accès non autorisé.");
  EXPECT_TRUE(access::authorize_command(sql, session, "list_employees", args));
  test_support::seed_password_change(sql, user);
  EXPECT_EQ(access::authorize_command(sql, session, "list_employees", args).error(), "PASSWORD_CHANGE_REQUIRED");
  // Here the password change is pending and the userId is wrong at the same time; the plain denial
  // is returned, so the userId check is reported before the pending change.
  EXPECT_EQ(access::authorize_command(sql, session, "list_employees", invoke::ArgsJson{{"userId", "x"}}).error(),
            "Accès non autorisé.");
  // The change command's own gate still accepts the session during a pending change and gives back
  // the acting user's id.
  auto acting = access::authorize_session_command(sql, session, "change_required_password");
  ASSERT_TRUE(acting);
  EXPECT_EQ(acting.value(), user);
}

// During maintenance, counted commands, unknown names included, answer BACKUP_BUSY before any
// session check. Backup and restore are not counted, so they reach their session gate, which
// cannot connect during maintenance and refuses.
TEST(MaintenanceGateTest, MaintenanceRefusesCountedCommandsAndLeavesNothingCounted) {
  CommandHarness harness;
  const auto user = harness.sign_in();
  // The returned holder keeps maintenance on for as long as it holds a success.
  auto maintenance = harness.context.database->maintenance->begin_maintenance();
  ASSERT_TRUE(maintenance);
  run_cases(harness, {
                         {"public", "get_app_info", "{}", kBusy},
                         {"gated", "test_echo_text", user_args(user.user_id, R"(,"value":"v")"), kBusy},
                         {"asynchronous", "test_async_echo", user_args(user.user_id, R"(,"value":"v")"), kBusy},
                         {"unknown", "no_such_command", user_args(user.user_id), kBusy},
                         {"not counted, but its session gate cannot connect", "create_backup",
                          user_args(user.user_id), kForbidden},
                         {"not counted either", "restore_backup", user_args(user.user_id), kForbidden},
                         {"restart without a restore", "restart_after_restore", "{}", kForbidden},
                     });
  // Raw bytes would be FORBIDDEN outside maintenance, as a later test shows; BUSY here shows the
  // maintenance gate comes before the body check.
  EXPECT_EQ(harness.invoke_raw("get_app_info", "\x01\x02").value.dump(), R"({"code":"BACKUP_BUSY"})");
  // Overwriting the holder with a failure drops the held maintenance, after which both public and
  // gated calls are served again.
  maintenance = fail(std::string("released"));
  EXPECT_EQ(harness.wire("get_app_info", "{}"), kAppInfo);
  EXPECT_EQ(harness.wire("test_echo_text", user_args(user.user_id, R"(,"value":"v")")), R"({"ok":"v"})");
}

// Once a restore has marked a restart as pending, ordinary and public calls answer BUSY and the
// uncounted backup is refused; only the restart is served.
TEST(MaintenanceGateTest, AfterARestoreOnlyTheRestartIsServed) {
  CommandHarness harness;
  const auto user = harness.sign_in();
  harness.context.database->maintenance->mark_restart_pending();
  run_cases(harness, {
                         {"ordinary", "test_echo_text", user_args(user.user_id, R"(,"value":"v")"), kBusy},
                         {"public", "get_app_info", "{}", kBusy},
                         {"backup", "create_backup", user_args(user.user_id), kForbidden},
                     });
  bool answered = false;
  // The restart accepts even a raw "x" body, so it does not read its arguments.
  invoke::handle_invoke(harness.context, "restart_after_restore",
                        invoke::InvokeBody{invoke::InvokeBody::Kind::Raw, "x"},
                        [&](invoke::InvokeAnswer) { answered = true; });
  // The restart never calls the answer callback; the shell's restart count is what proves it ran.
  EXPECT_FALSE(answered);
  EXPECT_EQ(harness.shell.restarts, 1);
}

// A broken maintenance lock blocks public calls the same way held maintenance does, yet still lets
// the restart through, here with a default empty body.
TEST(MaintenanceGateTest, BrokenMaintenanceLockRefusesAllAndAllowsTheRestart) {
  CommandHarness harness;
  harness.context.database->maintenance->mark_broken();
  EXPECT_EQ(harness.wire("get_app_info", "{}"), kBusy);
  bool answered = false;
  invoke::handle_invoke(harness.context, "restart_after_restore", invoke::InvokeBody{},
                        [&](invoke::InvokeAnswer) { answered = true; });
  EXPECT_FALSE(answered);
  EXPECT_EQ(harness.shell.restarts, 1);
}

TEST(SessionGateTest, RawBodiesBrokenSessionLockAndUnparsableJsonAreForbidden) {
  CommandHarness harness;
  const auto user = harness.sign_in();
  // A raw body is refused even for a public command; the explicit length of 3 keeps the leading
  // NUL byte in the string.
  EXPECT_EQ(harness.invoke_raw("get_app_info", std::string("\0\1\2", 3)).value.dump(), R"({"code":"FORBIDDEN"})");
  EXPECT_EQ(harness.invoke_raw("test_echo_text", user_args(user.user_id, R"(,"value":"v")")).value.dump(),
            R"({"code":"FORBIDDEN"})");
  // Text that does not parse, 200 nested arrays, and a string holding the invalid byte 0xFF are
  // all refused like an unauthorized call, and none of them leaves a count behind.
  EXPECT_EQ(harness.wire("get_app_info", "{not json"), kForbidden);
  EXPECT_EQ(harness.wire("get_app_info", std::string(200, '[') + std::string(200, ']')), kForbidden);
  EXPECT_EQ(harness.wire("get_app_info", "\"\xff\""), kForbidden);
  EXPECT_EQ(harness.active_operations(), 0u);

  // With the session lock broken, even get_app_info is refused, so public commands also pass
  // through the session lock.
  harness.context.session.current.mark_broken();
  EXPECT_EQ(harness.wire("get_app_info", "{}"), kForbidden);
  EXPECT_EQ(harness.wire("test_echo_text", user_args(user.user_id, R"(,"value":"v")")), kForbidden);
}

// The depth limit counts levels through the whole argument, wherever the deep value sits. For the
// list-of-objects shape, the outer object, the rows array and the inner object add 3 levels, so X
// gets kLimit - 3 arrays and the total depth is exactly kLimit.
TEST(SessionGateTest, ArgumentsNestedPastTheLimitAreForbiddenWhereverTheDeepValueSits) {
  CommandHarness harness;
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // Each shape holds exactly one X; replace edits the copied shape and the edited string is
  // returned.
  const auto fill = [](std::string shape, const std::string& value) { return shape.replace(shape.find('X'), 1, value); };
  constexpr std::size_t kLimit = invoke::kMaxArgumentDepth;
  struct Shape {
    const char* name;
    const char* args;    // X: where the nested arrays go
    std::size_t around;  // levels the shape adds around X
  };
  const Shape shapes[] = {
      {"the arguments themselves", "X", 0},
      {"first member", R"({"a":X,"b":1})", 1},
      {"last member", R"({"b":1,"a":X})", 1},
      {"inside a list of objects", R"({"rows":[{"a":X}]})", 3},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    // Unsigned arithmetic: every shape's around must stay at or below kLimit.
    const std::size_t at_limit = kLimit - shape.around;
    EXPECT_EQ(harness.wire("get_app_info", fill(shape.args, nested(at_limit))), kAppInfo);
    EXPECT_EQ(harness.wire("get_app_info", fill(shape.args, nested(at_limit + 1))), kForbidden);
    // 120'000 levels is also answered with a plain refusal.
    EXPECT_EQ(harness.wire("get_app_info", fill(shape.args, nested(120'000))), kForbidden);
    EXPECT_EQ(harness.active_operations(), 0u);
  }
}

// Every way a call can end gives its operation count back. The test_count_operations row answers 1
// because its own call is counted while it runs.
TEST(OperationCountTest, EveryCallGivesItsCountBack) {
  CommandHarness harness;
  const auto user = harness.sign_in();
  const std::string me = user.user_id;
  run_cases(harness,
            {
                {"success", "test_echo_text", user_args(me, R"(,"value":"v")"), R"({"ok":"v"})"},
                {"decoding failure", "test_echo_text", user_args(me),
                 R"({"err":"invalid args `value` for command `test_echo_text`: command test_echo_text missing required key value"})"},
                {"body throws", "test_sync_throw", user_args(me), R"({"err":"Impossible de terminer cette opération."})"},
                {"refused", "test_echo_text", R"({"userId":1})", kForbidden},
                {"unknown", "nothing_here", user_args(me), not_found("nothing_here")},
                {"asynchronous", "test_async_echo", user_args(me, R"(,"value":"v")"), R"({"ok":"v"})"},
                {"asynchronous, abnormal end", "test_async_throw", user_args(me), R"({"err":{"code":"DATABASE"}})"},
                {"asynchronous, decoding failure", "test_async_sleep", user_args(me, R"(,"ms":1.5)"),
                 R"({"err":"invalid args `ms` for command `test_async_sleep`: invalid type: floating point `1.5`, expected i64"})"},
                {"counted while it runs", "test_count_operations", user_args(me), R"({"ok":1})"},
            });
  // A backup could begin now: nothing is left counted.
  EXPECT_TRUE(harness.context.database->maintenance->begin_maintenance());
}

}  // namespace
}  // namespace tavrel
