// Argument decoding through the invoke path: the exact refusal texts of every argument kind and
// of records, lists and enumerations, one table per form. The commands here exist only in this
// test binary; they carry the names and parameter lists of the application's commands and answer
// what they decoded.

#include <gtest/gtest.h>

#include <limits>

#include "invoke/command_table.hpp"
#include "invoke/decoding.hpp"
#include "import/import_entity.hpp"
#include "support/command_harness.hpp"

namespace tavrel {
namespace {

using invoke::params;
using test_support::CommandHarness;

// Record with one required text and two optional texts. The array form maps elements by position
// in the describe order, so ["Dev",null,"d1"] sets title, leaves description empty and sets
// departmentId.
struct CreatePositionInput {
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> departmentId;

  static constexpr std::string_view kRecordName = "CreatePositionInput";
  // Each chained call registers a key and its member. The registration order gives the array
  // positions and the count 3 in "with 3 elements" refusals.
  static void describe(invoke::RecordFields<CreatePositionInput>& f) {
    f("title", &CreatePositionInput::title)("description", &CreatePositionInput::description)(
        "departmentId", &CreatePositionInput::departmentId);
  }
};

// Nested inside Request. A wrong kind in it is reported as "expected struct Filters", and a bad
// year inside it reports the year's own error under the outer argument key.
struct Filters {
  std::optional<std::string> departmentId;
  std::optional<std::int32_t> year;

  static constexpr std::string_view kRecordName = "Filters";
  static void describe(invoke::RecordFields<Filters>& f) {
    f("departmentId", &Filters::departmentId)("year", &Filters::year);
  }
};

// Every field kind in one record.
struct Request {
  std::string code;
  // Decoded as a nested record. Its own field errors are reported under the outer argument key,
  // "request".
  Filters filters;
  std::optional<std::int64_t> page;
  // Decoded as f64. The integer 2 is accepted and echoed back as 2.0, while a string is refused
  // with "expected f64".
  double amount = 0;
  bool descending = false;
  std::vector<std::string> columns;
  import::ImportEntity entity = import::ImportEntity::Employees;
  // Unsigned 32-bit field, so -1 is refused with "invalid value ... expected u32".
  std::uint32_t limit = 0;

  static constexpr std::string_view kRecordName = "Request";
  // When fields are missing, the first one in this registration order is reported: code present
  // and filters absent gives "missing field `filters`", even though page and others are also
  // absent.
  static void describe(invoke::RecordFields<Request>& f) {
    f("code", &Request::code)("filters", &Request::filters)("page", &Request::page)("amount", &Request::amount)(
        "descending", &Request::descending)("columns", &Request::columns)("entity", &Request::entity)(
        "limit", &Request::limit);
  }
};

// Element record of the rows list. Each row may come as an object or as a two-element array, and
// both forms count in the answer.
struct BiometricImportRow {
  std::string employeeId;
  std::string timestamp;

  static constexpr std::string_view kRecordName = "BiometricImportRow";
  static void describe(invoke::RecordFields<BiometricImportRow>& f) {
    f("employeeId", &BiometricImportRow::employeeId)("timestamp", &BiometricImportRow::timestamp);
  }
};

// Turns an empty optional into JSON null, so the answers show an absent value and a null value the
// same way.
template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Builds the table once, on first call, through an immediately invoked lambda held in a
// function-local static. Every handler answers with the values it decoded, so the tests can check
// decoding end to end.
const invoke::CommandTable& decoding_commands() {
  static const invoke::CommandTable table = [] {
    invoke::CommandTable t;
    // The parameter list mixes keyed arguments with session and database parameters. The handler
    // receives them in the same order as the list.
    t.add_sync(
        "login",
        params(invoke::session(), invoke::text("username"), invoke::text("password"), invoke::boolean("rememberMe"),
               invoke::database()),
        [](invoke::Session&, std::string username, std::string, bool remember, database::Database&) -> Result<Json> {
          return Json{{"username", username}, {"rememberMe", remember}};
        });
    // Only search, page and pageSize are echoed back; userId, departmentId and status are decoded
    // but dropped.
    t.add_sync("list_positions",
               params(invoke::text("userId"), invoke::optional_text("search"), invoke::optional_text("departmentId"),
                      invoke::optional_text("status"), invoke::optional_integer64("page"),
                      invoke::optional_integer64("pageSize"), invoke::database()),
               [](std::string, std::optional<std::string> search, std::optional<std::string>,
                  std::optional<std::string>, std::optional<std::int64_t> page, std::optional<std::int64_t> size,
                  database::Database&) -> Result<Json> {
                 return Json{{"search", optional_json(search)}, {"page", optional_json(page)}, {"pageSize", optional_json(size)}};
               });
    // The answer is the optional itself, so an absent key and an explicit null both answer null.
    t.add_sync("list_leave_types",
               params(invoke::database(), invoke::text("userId"), invoke::optional_boolean("includeInactive")),
               [](database::Database&, std::string, std::optional<bool> include) -> Result<Json> {
                 return optional_json(include);
               });
    // borrowed_text yields string_view. Its refusals say "expected a borrowed string", and the
    // view is copied into a std::string before it goes into the answer.
    t.add_sync("get_employee_monthly_attendance",
               params(invoke::database(), invoke::borrowed_text("userId"), invoke::borrowed_text("employeeId"),
                      invoke::integer32("year"), invoke::integer32("month")),
               [](database::Database&, std::string_view, std::string_view employee, std::int32_t year,
                  std::int32_t month) -> Result<Json> {
                 return Json{{"employee_id", std::string(employee)}, {"year", year}, {"month", month}};
               });
    // periodYear is required: a missing key and a null value give different refusals.
    t.add_sync(
        "get_employee_leave_balances",
        params(invoke::database(), invoke::text("userId"), invoke::text("employeeId"), invoke::integer64("periodYear")),
        [](database::Database&, std::string, std::string, std::int64_t year) -> Result<Json> { return Json(year); });
    t.add_sync("create_position",
               params(invoke::text("userId"), invoke::record<CreatePositionInput>("input"), invoke::database()),
               [](std::string, CreatePositionInput input, database::Database&) -> Result<Json> {
                 return Json{{"title", input.title},
                             {"description", optional_json(input.description)},
                             {"departmentId", optional_json(input.departmentId)}};
               });
    // Takes no database parameter. Its answer echoes one value of each field kind so the tests can
    // check every decoded kind.
    t.add_sync("preview_report", params(invoke::text("userId"), invoke::record<Request>("request")),
               [](std::string, Request request) -> Result<Json> {
                 return Json{{"code", request.code},
                             {"year", optional_json(request.filters.year)},
                             {"page", optional_json(request.page)},
                             {"amount", request.amount},
                             {"columns", request.columns},
                             {"entity", import::entity_name(request.entity)},
                             {"limit", request.limit}};
               });
    // Enumeration parameter: accepted as a variant string or as a single-key map whose value is
    // null.
    t.add_sync("select_import_file",
               params(invoke::text("userId"), invoke::enumeration<import::ImportEntity>("entity")),
               [](std::string, import::ImportEntity entity) -> Result<Json> {
                 return Json(std::string(import::entity_name(entity)));
               });
    t.add_sync(
        "import_biometric_events",
        params(invoke::database(), invoke::borrowed_text("userId"), invoke::record_list<BiometricImportRow>("rows")),
        [](database::Database&, std::string_view, std::vector<BiometricImportRow> rows) -> Result<Json> {
          // Answers the number of decoded rows, so a mixed object-and-array list of two rows
          // answers 2.
          return Json(rows.size());
        });
    return t;
  }();
  return table;
}

// One row of a table: a name for the trace, the argument members, and the exact text expected
// back.
struct DecodeCase {
  const char* name;
  std::string args;      // without the userId member, which the test adds
  std::string expected;  // the wire answer
};

// Signs in once per test and keeps the resulting user id, which run places into each request as
// userId.
class DecodingTest : public ::testing::Test {
 protected:
  DecodingTest() : harness(&decoding_commands()) { user = harness.sign_in().user_id; }

  // Sends `command` with the caller's own userId prepended to `members`.
  void run(const std::string& command, const std::vector<DecodeCase>& cases, bool with_user = true) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::string args = c.args;
      if (with_user) {
        args = R"({"userId":")" + user + "\"" + (c.args.empty() ? "" : "," + c.args) + "}";
      }
      // wire returns the answer as text, either {"ok":...} or {"err":...}, so comparisons are
      // exact string matches.
      EXPECT_EQ(harness.wire(command, args), c.expected);
    }
  }

  // Builds the exact err answer that names the argument key and the command before the decoder's
  // message.
  static std::string refused(const std::string& key, const std::string& command, const std::string& error) {
    return Json{{"err", "invalid args `" + key + "` for command `" + command + "`: " + error}}.dump();
  }

  CommandHarness harness;
  std::string user;
};

// Missing keys are reported in parameter order, so with username absent it is named before
// rememberMe. A non-object argument value reads as if no keys were given at all.
TEST_F(DecodingTest, BooleansAndMissingKeysInParameterOrder) {
  // Most login refusals concern rememberMe, so that key is the default.
  auto login = [](const std::string& error, const std::string& key = "rememberMe") {
    return refused(key, "login", error);
  };
  run("login",
      {
          {"all given", R"({"username":"a","password":"b","rememberMe":true,"extra":[1]})",
           R"({"ok":{"username":"a","rememberMe":true}})"},
          {"missing key", R"({"username":"a","password":"b"})", login("command login missing required key rememberMe")},
          {"first missing in order", R"({"password":"b"})",
           login("command login missing required key username", "username")},
          {"string", R"({"username":"a","password":"b","rememberMe":"yes"})",
           login(R"(invalid type: string "yes", expected a boolean)")},
          {"escaped string", R"({"username":"a","password":"b","rememberMe":"say \"hi\"\n\u0001"})",
           login(R"(invalid type: string "say \"hi\"\n\u{1}", expected a boolean)")},
          {"integer", R"({"username":"a","password":"b","rememberMe":1})",
           login("invalid type: integer `1`, expected a boolean")},
          {"null", R"({"username":"a","password":"b","rememberMe":null})",
           login("invalid type: null, expected a boolean")},
          {"sequence", R"({"username":"a","password":"b","rememberMe":[]})",
           login("invalid type: sequence, expected a boolean")},
          {"map", R"({"username":"a","password":"b","rememberMe":{}})", login("invalid type: map, expected a boolean")},
          {"text kind", R"({"username":5,"password":"b","rememberMe":true})",
           login("invalid type: integer `5`, expected a string", "username")},
          {"snake_case is another key", R"({"username":"a","password":"b","remember_me":true})",
           login("command login missing required key rememberMe")},
          {"arguments not an object", R"(["a","b",true])", login("command login missing required key username", "username")},
      },
      /*with_user=*/false);
  // An optional boolean takes an absent key or null as empty, and refuses wrong kinds exactly as a
  // required one does.
  run("list_leave_types", {
                              {"absent", "", R"({"ok":null})"},
                              {"null", R"("includeInactive":null)", R"({"ok":null})"},
                              {"false", R"("includeInactive":false)", R"({"ok":false})"},
                              {"integer", R"("includeInactive":1)",
                               refused("includeInactive", "list_leave_types",
                                       "invalid type: integer `1`, expected a boolean")},
                          });
}

// Any float is refused as i64, even 2.0, and 1e2 reads as the float 100.0. Integers above i64 but
// within u64 get "invalid value". Anything past u64 becomes a float, so 18446744073709551616 is
// shown as 18446744073709552000.0.
TEST_F(DecodingTest, SixtyFourBitIntegersAndOptionalTexts) {
  auto page = [](const std::string& error) { return refused("page", "list_positions", error); };
  run("list_positions",
      {
          {"absent", "", R"({"ok":{"search":null,"page":null,"pageSize":null}})"},
          {"empty text is present", R"("search":"","page":null)", R"({"ok":{"search":"","page":null,"pageSize":null}})"},
          {"negatives", R"("page":-9223372036854775808,"pageSize":0)",
           R"({"ok":{"search":null,"page":-9223372036854775808,"pageSize":0}})"},
          {"float with .0", R"("page":2.0)", page("invalid type: floating point `2.0`, expected i64")},
          {"exponent is a float", R"("page":1e2)", page("invalid type: floating point `100.0`, expected i64")},
          {"fraction", R"("page":2024.5)", page("invalid type: floating point `2024.5`, expected i64")},
          {"small fraction", R"("page":0.0001)", page("invalid type: floating point `0.0001`, expected i64")},
          {"above i64", R"("page":9223372036854775808)",
           page("invalid value: integer `9223372036854775808`, expected i64")},
          {"largest integer", R"("page":18446744073709551615)",
           page("invalid value: integer `18446744073709551615`, expected i64")},
          {"beyond u64 is a float", R"("page":18446744073709551616)",
           page("invalid type: floating point `18446744073709552000.0`, expected i64")},
          {"string", R"("page":"2")", page(R"(invalid type: string "2", expected i64)")},
          {"boolean", R"("page":true)", page("invalid type: boolean `true`, expected i64")},
          {"optional text kind", R"("search":7)",
           refused("search", "list_positions", "invalid type: integer `7`, expected a string")},
          {"first failing in order", R"("pageSize":"x","search":7)",
           refused("search", "list_positions", "invalid type: integer `7`, expected a string")},
      });
  run("get_employee_leave_balances",
      {
          {"required integer missing", R"("employeeId":"e")",
           refused("periodYear", "get_employee_leave_balances",
                   "command get_employee_leave_balances missing required key periodYear")},
          {"required integer null", R"("employeeId":"e","periodYear":null)",
           refused("periodYear", "get_employee_leave_balances", "invalid type: null, expected i64")},
          {"accepted", R"("employeeId":"e","periodYear":2025)", R"({"ok":2025})"},
      });
}

// i32 keeps its exact bounds: -2147483648 and 2147483647 pass, and one past either end gets
// "invalid value".
TEST_F(DecodingTest, ThirtyTwoBitIntegersAndBorrowedTexts) {
  auto monthly = [](const std::string& key, const std::string& error) {
    return refused(key, "get_employee_monthly_attendance", error);
  };
  run("get_employee_monthly_attendance",
      {
          {"accepted", R"("employeeId":"e1","year":2025,"month":3)",
           R"({"ok":{"employee_id":"e1","year":2025,"month":3}})"},
          {"float month", R"("employeeId":"e1","year":2025,"month":3.0)",
           monthly("month", "invalid type: floating point `3.0`, expected i32")},
          {"above i32", R"("employeeId":"e1","year":4294967296,"month":3)",
           monthly("year", "invalid value: integer `4294967296`, expected i32")},
          {"below i32", R"("employeeId":"e1","year":-2147483649,"month":3)",
           monthly("year", "invalid value: integer `-2147483649`, expected i32")},
          {"i32 bounds", R"("employeeId":"e1","year":-2147483648,"month":2147483647)",
           R"({"ok":{"employee_id":"e1","year":-2147483648,"month":2147483647}})"},
          {"borrowed text", R"("employeeId":7,"year":2025,"month":3)",
           monthly("employeeId", "invalid type: integer `7`, expected a borrowed string")},
      });
}

// Records take object form, where unknown keys are ignored, or array form, where position matters.
// Wrong-kind errors are reported in byte order of the key: "description" sorts before "title" and
// wins, and "departmentId" sorts before "title" and wins too. A wrong kind also beats a missing
// field.
TEST_F(DecodingTest, RecordsInObjectAndArrayForm) {
  auto input = [](const std::string& error) { return refused("input", "create_position", error); };
  run("create_position",
      {
          {"object", R"("input":{"title":"Dev","departmentId":null,"Extra":1})",
           R"({"ok":{"title":"Dev","description":null,"departmentId":null}})"},
          {"array", R"("input":["Dev",null,"d1"])", R"({"ok":{"title":"Dev","description":null,"departmentId":"d1"}})"},
          {"missing key", "", input("command create_position missing required key input")},
          {"null record", R"("input":null)", input("invalid type: null, expected struct CreatePositionInput")},
          {"string record", R"("input":"Dev")",
           input(R"(invalid type: string "Dev", expected struct CreatePositionInput)")},
          {"number record", R"("input":1.5)", input("invalid type: floating point `1.5`, expected struct CreatePositionInput")},
          {"empty object", R"("input":{})", input("missing field `title`")},
          {"keys are case-sensitive", R"("input":{"Title":"Dev"})", input("missing field `title`")},
          {"wrong kind beats missing field", R"("input":{"description":2})",
           input("invalid type: integer `2`, expected a string")},
          {"smaller key reported first", R"("input":{"title":1,"description":2})",
           input("invalid type: integer `2`, expected a string")},
          {"byte order, not field order", R"("input":{"title":1,"departmentId":true})",
           input("invalid type: boolean `true`, expected a string")},
          {"required field null", R"("input":{"title":null})", input("invalid type: null, expected a string")},
          {"short array", R"("input":["Dev"])",
           input("invalid length 1, expected struct CreatePositionInput with 3 elements")},
          {"empty array", R"("input":[])",
           input("invalid length 0, expected struct CreatePositionInput with 3 elements")},
          {"long array", R"("input":["Dev",null,null,"x"])",
           input("invalid length 4, expected fewer elements in array")},
          {"element kind before length", R"("input":[1])", input("invalid type: integer `1`, expected a string")},
      });
}

// Errors from nested records, lists, numbers and unsigned fields all surface under the outer
// "request" key.
TEST_F(DecodingTest, NestedRecordsListsNumbersAndUnsignedFields) {
  auto request = [](const std::string& error) { return refused("request", "preview_report", error); };
  // A fully valid request body. "page" is left out to show that an absent optional comes back as
  // null.
  const std::string good =
      R"("code":"r1","filters":{"year":2025},"amount":2,"descending":false,"columns":["a"],"entity":"departments","limit":7)";
  run("preview_report",
      {
          {"accepted", R"("request":{)" + good + "}",
           R"({"ok":{"code":"r1","year":2025,"page":null,"amount":2.0,"columns":["a"],"entity":"departments","limit":7}})"},
          {"nested record kind", R"("request":{"code":"r","filters":"x"})",
           request(R"(invalid type: string "x", expected struct Filters)")},
          {"nested field", R"("request":{"code":"r","filters":{"year":2.5}})",
           request("invalid type: floating point `2.5`, expected i32")},
          {"number kind", R"("request":{"amount":"1"})", request(R"(invalid type: string "1", expected f64)")},
          {"list kind", R"("request":{"columns":"a"})", request(R"(invalid type: string "a", expected a sequence)")},
          {"list element", R"("request":{"columns":["a",1]})", request("invalid type: integer `1`, expected a string")},
          {"unsigned field", R"("request":{"limit":-1})", request("invalid value: integer `-1`, expected u32")},
          {"enumeration field", R"("request":{"entity":"Departments"})",
           request("unknown variant `Departments`, expected `employees` or `departments`")},
          {"missing in declaration order", R"("request":{"code":"r","descending":true})",
           request("missing field `filters`")},
      });
  // record_list accepts each row in object or array form. A row missing a field reports that
  // field, under the list's key.
  run("import_biometric_events",
      {
          {"list", R"("rows":[{"employeeId":"e","timestamp":"t"},["e","t"]])", R"({"ok":2})"},
          {"not a list", R"("rows":{"employeeId":"e"})",
           refused("rows", "import_biometric_events", "invalid type: map, expected a sequence")},
          {"bad row", R"("rows":[{"employeeId":"e"}])",
           refused("rows", "import_biometric_events", "missing field `timestamp`")},
      });
}

// The enumeration accepts a lowercase variant string or a single-key map with a null value. Case
// differences, unknown keys, maps with zero or two keys, and non-null map values are each refused
// with their own message.
TEST_F(DecodingTest, EnumerationVariants) {
  auto entity = [](const std::string& error) { return refused("entity", "select_import_file", error); };
  run("select_import_file",
      {
          {"string", R"("entity":"employees")", R"({"ok":"employees"})"},
          {"single-key map", R"("entity":{"departments":null})", R"({"ok":"departments"})"},
          {"capital letter", R"("entity":"Employees")",
           entity("unknown variant `Employees`, expected `employees` or `departments`")},
          {"unknown map key", R"("entity":{"teams":null})",
           entity("unknown variant `teams`, expected `employees` or `departments`")},
          {"empty map", R"("entity":{})", entity("invalid value: map, expected map with a single key")},
          {"two keys", R"("entity":{"employees":null,"departments":null})",
           entity("invalid value: map, expected map with a single key")},
          {"map value not null", R"("entity":{"employees":1})", entity("invalid type: integer `1`, expected unit")},
          {"null", R"("entity":null)", entity("invalid type: null, expected string or map")},
          {"number", R"("entity":1)", entity("invalid type: integer `1`, expected string or map")},
          {"sequence", R"("entity":["employees"])", entity("invalid type: sequence, expected string or map")},
          {"missing", "", entity("command select_import_file missing required key entity")},
      });
}

// Calls decode_record_argument directly, outside the command table. A null argument pointer stands
// for a raw byte body, and each case must be refused with its exact message.
TEST(DecodeRecordArgumentTest, PayloadFormsOutsideTheGates) {
  struct Case {
    const char* name;
    std::optional<std::string> args;  // empty: a raw byte body
    std::string key;
    std::string expected;
  };
  const Case cases[] = {
      {"raw bytes", std::nullopt, "input",
       "invalid args `input` for command `create_position`: command create_position expected a value for key input "
       "but the IPC call used a bytes payload"},
      {"array payload", R"([{"title":"x"}])", "input",
       "invalid args `input` for command `create_position`: command create_position missing required key input"},
      {"empty key", R"({"":{"title":"x"}})", "",
       "invalid args `` for command `create_position`: command create_position has an argument with no name with a "
       "non-optional value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays empty for the raw bytes case, which then passes a null pointer in the ArgumentSource
    // below.
    std::optional<invoke::ArgsJson> args;
    if (c.args) args = invoke::ArgsJson::parse(*c.args);
    auto decoded = invoke::decode_record_argument<CreatePositionInput>(
        invoke::ArgumentSource{"create_position", args ? &*args : nullptr}, c.key);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.expected);
  }
}

// Floats print in their shortest round-trip form but always keep a decimal point. 1e21 is written
// out in full, and 5e-7 is written as 0.0000005 rather than with an exponent; this is the form
// used in the float refusals above.
TEST(FloatFormatTest, ShortestFormWithDecimalPoint) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {{2.0, "2.0"},        {2024.5, "2024.5"}, {0.1, "0.1"},   {-0.0, "-0.0"},
                        {1e21, "1000000000000000000000.0"}, {5e-7, "0.0000005"}, {-3.25, "-3.25"}};
  for (const auto& c : cases) EXPECT_EQ(invoke::format_float(c.value), c.expected);
}

}  // namespace
}  // namespace tavrel
