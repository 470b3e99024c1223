// Result and error encoding through the invoke path: declaration key order, snake_case records,
// floats with ".0", pairs, optional values, the two error shapes, and abnormal ends of
// asynchronous work items. Also the shared states' session reads and poisoned locks.

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/errors.hpp"
#include "invoke/states.hpp"
#include "invoke/command_table.hpp"
#include "support/command_harness.hpp"

namespace tavrel {
namespace {

using invoke::params;
using test_support::CommandHarness;

// An attendance record: its wire keys are snake_case and come in declaration order.
struct AttendanceEvent {
  std::string id;
  std::string employee_id;
  std::string event_type;
  // A double, so a whole value such as 7.0 is written with its ".0".
  double worked_hours;
};
// Keys are set one by one, and the expected wire text keeps this insertion order, not alphabetical
// order.
void to_json(Json& json, const AttendanceEvent& event) {
  json = Json::object();
  json["id"] = event.id;
  json["employee_id"] = event.employee_id;
  json["event_type"] = event.event_type;
  json["worked_hours"] = event.worked_hours;
}

// The table is built once, on first use, as a function-local static. Each command covers one
// result or error shape, and each declares a userId text parameter so the normal userId gate
// applies.
const invoke::CommandTable& result_commands() {
  static const invoke::CommandTable table = [] {
    invoke::CommandTable t;
    auto user = [] { return invoke::text("userId"); };
    t.add_sync("test_record", params(user()), [](std::string) -> Result<Json> {
      Json record = Json::object();
      // zeta, alpha, middle are not in alphabetical order; the expected text keeps them as
      // inserted. The double 2.0 shows the ".0" form, and the nested record uses its to_json.
      record["zeta"] = 1;
      record["alpha"] = 2.0;
      record["middle"] = AttendanceEvent{"e1", "emp-1", "IN", 7.0};
      return record;
    });
    // Pairs are written as two-element arrays in vector order, not as an object keyed by the first
    // member.
    t.add_sync("test_pairs", params(user()), [](std::string) -> Result<std::vector<std::pair<std::string, std::string>>> {
      return std::vector<std::pair<std::string, std::string>>{{"d2", "Alpha"}, {"d1", "Beta"}};
    });
    t.add_sync("test_optional", params(user(), invoke::boolean("present")),
               [](std::string, bool present) -> Result<std::optional<std::string>> {
                 // An empty optional is answered as ok null, just like a Status with no error.
                 if (!present) return std::optional<std::string>{};
                 return std::optional<std::string>("data:image/png;base64,AA==");
               });
    t.add_sync("test_nothing", params(user()), [](std::string) -> Status { return {}; });
    t.add_sync("test_text_error", params(user()),
               [](std::string) -> Result<Json> { return fail(std::string(kAccessDenied)); });
    t.add_sync("test_service_error", params(user()),
               [](std::string) -> Result<Json, ServiceError> { return fail(ServiceError::ExportLimit); });
    t.add_sync("test_backup_error", params(user()),
               [](std::string) -> Result<Json, BackupError> { return fail(BackupError::Busy); });
    t.add_sync("test_bad_utf8", params(user()), [](std::string) -> Result<std::string> { return std::string("\xff"); });
    // The error passed to add_async is the one answered when the work item ends abnormally: the
    // thrown logic_error comes back as STORAGE.
    t.add_async("test_async_backup_throw", BackupError::Storage, params(invoke::database_copy(), user()),
                [](database::Database, std::string) -> Result<Json, BackupError> { throw std::logic_error("x"); });
    t.add_async(
        "test_async_service_error", ServiceError::Database, params(invoke::database_copy(), user()),
        [](database::Database, std::string) -> Result<Json, ServiceError> { return fail(ServiceError::NotFound); });
    // The prepare step runs with the app and session. It reads the session id up front and fails
    // early with that error; the work item captures the id by value, so it does not read the
    // session while it runs.
    t.add_async_prepared("test_async_prepared", BackupError::Storage,
                         params(invoke::app_handle(), invoke::session(), user()),
                         [](invoke::AppContext&, invoke::Session& session,
                            std::string) -> Result<invoke::WorkItem<std::string, BackupError>, BackupError> {
                           auto session_id = invoke::backup_session_id(session);
                           if (!session_id) return fail(session_id.error());
                           return invoke::WorkItem<std::string, BackupError>{
                               [id = session_id.value()]() -> Result<std::string, BackupError> { return id; }, nullptr};
                         });
    return t;
  }();
  return table;
}

TEST(ResultEncodingTest, ValuesAndErrorsKeepTheirWireForms) {
  CommandHarness harness(&result_commands());
  const auto user = harness.sign_in();
  // The object is left open, so each case adds its own members and the closing brace.
  const std::string me = R"({"userId":")" + user.user_id + "\"";
  struct Case {
    const char* command;
    std::string args;
    std::string expected;
  };
  const Case cases[] = {
      {"test_record", me + "}",
       R"({"ok":{"zeta":1,"alpha":2.0,"middle":{"id":"e1","employee_id":"emp-1","event_type":"IN","worked_hours":7.0}}})"},
      {"test_pairs", me + "}", R"({"ok":[["d2","Alpha"],["d1","Beta"]]})"},
      {"test_optional", me + R"(,"present":false})", R"({"ok":null})"},
      {"test_optional", me + R"(,"present":true})", R"({"ok":"data:image/png;base64,AA=="})"},
      {"test_nothing", me + "}", R"({"ok":null})"},
      {"test_text_error", me + "}", R"({"err":"Accès non autorisé."})"},
      {"test_service_error", me + "}", R"({"err":{"code":"EXPORT_LIMIT"}})"},
      {"test_backup_error", me + "}", R"({"err":{"code":"BUSY"}})"},
      {"test_async_backup_throw", me + "}", R"({"err":{"code":"STORAGE"}})"},
      {"test_async_service_error", me + "}", R"({"err":{"code":"NOT_FOUND"}})"},
      {"test_async_prepared", me + "}", R"({"ok":")" + user.session_id + "\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(harness.wire(c.command, c.args), c.expected);
  }
  // A result is written once, where the command answers: the answer carries its text alone, which
  // the window's envelope and the driver's line take as it is.
  invoke::InvokeAnswer written;
  // Calling handle_invoke directly shows the answer's shape: ok is set, value stays null, and the
  // encoded result is carried only in text.
  invoke::handle_invoke(harness.context, "test_record", invoke::InvokeBody{invoke::InvokeBody::Kind::Json, me + "}"},
                        [&](invoke::InvokeAnswer answer) { written = std::move(answer); });
  EXPECT_TRUE(written.ok);
  EXPECT_TRUE(written.value.is_null());
  EXPECT_EQ(written.text,
            R"({"zeta":1,"alpha":2.0,"middle":{"id":"e1","employee_id":"emp-1","event_type":"IN","worked_hours":7.0}})");
  // A value the JSON writer cannot write is answered with the writer's message.
  auto bad = harness.invoke("test_bad_utf8", me + "}");
  EXPECT_FALSE(bad.ok);
  ASSERT_TRUE(bad.value.is_string());
  EXPECT_NE(bad.value.get<std::string>().find("UTF-8"), std::string::npos);
  EXPECT_EQ(harness.active_operations(), 0u);
}

// Twenty rounds of abnormal ends, coded and text, and then a normal echo still runs, so failures
// neither use up nor stop the pool.
TEST(AsyncWrapperTest, AbnormalEndsLeaveThePoolServing) {
  CommandHarness harness;
  const auto user = harness.sign_in();
  const std::string me = R"({"userId":")" + user.user_id + "\"";
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(harness.wire("test_async_throw", me + "}"), R"({"err":{"code":"DATABASE"}})");
    EXPECT_EQ(harness.wire("test_async_text_throw", me + "}"), R"({"err":"IMPORT_INVALID_FILE"})");
  }
  EXPECT_EQ(harness.wire("test_async_echo", me + R"(,"value":"still here"})"), R"({"ok":"still here"})");
  // A broken Session lock refuses every call at the session gate.
  harness.context.session.current.mark_broken();
  EXPECT_EQ(harness.wire("test_async_echo", me + R"(,"value":"x"})"), R"({"err":{"code":"FORBIDDEN"}})");
}

TEST(SharedStateTest, SessionReadsOfTheBackupAndImportCommands) {
  invoke::Session session;
  // With no current session, the backup read answers its Forbidden code and the import read
  // answers its own text code.
  EXPECT_EQ(invoke::backup_session_id(session).error(), BackupError::Forbidden);
  EXPECT_EQ(invoke::import_session_id(session).error(), "IMPORT_FORBIDDEN");
  ASSERT_TRUE(invoke::set_current_session(session, std::string("s-1")));
  EXPECT_EQ(invoke::backup_session_id(session).value(), "s-1");
  EXPECT_EQ(invoke::import_session_id(session).value(), "s-1");

  // A holder that ends abnormally breaks the lock for good.
  EXPECT_THROW(
      {
        auto access = session.current.lock();
        throw std::runtime_error("holder failed");
      },
      std::runtime_error);
  EXPECT_TRUE(session.current.is_broken());
  EXPECT_EQ(invoke::read_current_session(session).error(), "Session indisponible.");
  EXPECT_EQ(invoke::backup_session_id(session).error(), BackupError::Forbidden);
  // After the break, the backup read still answers Forbidden, while the import read answers
  // IMPORT_BUSY, so only import tells a broken lock from a missing session.
  EXPECT_EQ(invoke::import_session_id(session).error(), "IMPORT_BUSY");

  invoke::InstallationIdentity identity;
  // A default identity has no identifier and answers RECOVERY_INVALID.
  EXPECT_EQ(identity.identifier().error(), "RECOVERY_INVALID");
}

TEST(ErrorValuesTest, CodesAndDisplayTextsOfBothEnumerations) {
  EXPECT_EQ(code_name(ServiceError::FileNotFound), "FILE_NOT_FOUND");
  EXPECT_EQ(code_name(ServiceError::Database), "DATABASE");
  EXPECT_EQ(display_text(ServiceError::ExportLimit), "Export exceeds the row limit; narrow the filters");
  EXPECT_EQ(code_name(BackupError::Storage), "STORAGE");
  EXPECT_EQ(code_name(BackupError::Recovery), "RECOVERY");
  EXPECT_EQ(display_text(BackupError::Recovery), "Recovery requires support; original data retained");
  // The loops cast each index to the enum, so both enumerations must run 0 to count-1 without gaps
  // for every code to round-trip.
  for (std::size_t i = 0; i < kServiceErrorCount; ++i) {
    const auto error = static_cast<ServiceError>(i);
    EXPECT_EQ(service_error_from_code(code_name(error)), error);
    EXPECT_EQ(coded_error(error).dump(), R"({"code":")" + std::string(code_name(error)) + "\"}");
  }
  for (std::size_t i = 0; i < kBackupErrorCount; ++i) {
    const auto error = static_cast<BackupError>(i);
    EXPECT_EQ(backup_error_from_code(code_name(error)), error);
  }
  // Code lookup is case-sensitive: lowercase "database" matches nothing.
  EXPECT_FALSE(service_error_from_code("database").has_value());
  // A message error is written as a bare JSON string, not as a code object.
  EXPECT_EQ(message_error("Impossible de terminer cette opération.").dump(),
            R"("Impossible de terminer cette opération.")");
}

}  // namespace
}  // namespace tavrel
