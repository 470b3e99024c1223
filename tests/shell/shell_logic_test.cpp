/*
 * These tests check the shell's pure logic: decoding page messages into command calls, languages
 * and dialogs, encoding answers into the envelope, and routing and refusing plugin commands by
 * name and by page origin. They also cover parsing file-dialog options, the answers those dialogs
 * give, save-path completion and case-blind filter patterns. Further tests map page requests onto
 * bundled assets and content types, and check the built window configuration and its content
 * security policy. AutomationSeam runs against a temporary directory. A forked child checks that
 * restart re-executes the program with its own arguments.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "shell/automation_seam.hpp"
#include "shell/gtk_event_loop.hpp"
#include "shell/gtk_shell_services.hpp"
#include "shell/bridge.hpp"
#include "shell/dialog_options.hpp"
#include "shell/frontend_assets.hpp"
#include "shell/shell_config.hpp"

namespace tavrel::shell {
namespace {

namespace fs = std::filesystem;
using Kind = invoke::FileDialogRequest::Kind;

TEST(BridgeTest, DecodesJsonAndRawMessages) {
  struct Case {
    const char* name;
    std::string message;
    std::optional<std::string> command;  // empty: refused
    invoke::InvokeBody::Kind kind;
    std::string data;
  };
  // The "args" member must itself be a JSON text, and it is passed on byte for byte, so its key
  // order b,a survives. "raw" is base64 that decodes to the body bytes. Exactly one of the two
  // must be present. Even six nested arrays in a member the bridge does not use are enough to
  // refuse the message.
  const Case cases[] = {
      {"JSON arguments kept as sent", R"({"cmd":"get_app_info","args":"{\"b\":1,\"a\":2}"})", "get_app_info",
       invoke::InvokeBody::Kind::Json, R"({"b":1,"a":2})"},
      {"raw bytes", R"({"cmd":"restart_after_restore","raw":"AAH/"})", "restart_after_restore",
       invoke::InvokeBody::Kind::Raw, std::string("\x00\x01\xff", 3)},
      {"empty raw body", R"({"cmd":"x","raw":""})", "x", invoke::InvokeBody::Kind::Raw, ""},
      {"not JSON", "get_app_info", std::nullopt, {}, ""},
      {"not an object", R"(["get_app_info"])", std::nullopt, {}, ""},
      {"name missing", R"({"args":"{}"})", std::nullopt, {}, ""},
      {"name not a text", R"({"cmd":1,"args":"{}"})", std::nullopt, {}, ""},
      {"arguments not a text", R"({"cmd":"x","args":{}})", std::nullopt, {}, ""},
      {"both bodies", R"({"cmd":"x","args":"{}","raw":""})", std::nullopt, {}, ""},
      {"no body", R"({"cmd":"x"})", std::nullopt, {}, ""},
      {"bad base64", R"({"cmd":"x","raw":"!!"})", std::nullopt, {}, ""},
      {"nested too deep", R"({"cmd":"x","args":"{}","z":[[[[[[]]]]]]})", std::nullopt, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = decode_bridge_message(c.message);
    if (!c.command) {
      ASSERT_FALSE(call.ok());
      // Every refusal, whatever its cause, carries the same kInvalidBridgeMessage error.
      EXPECT_EQ(call.error(), kInvalidBridgeMessage);
      continue;
    }
    ASSERT_TRUE(call.ok()) << call.error();
    EXPECT_EQ(call->name, *c.command);
    EXPECT_EQ(call->body.kind, c.kind);
    EXPECT_EQ(call->body.data, c.data);
  }
}

// Only the exact lowercase texts "fr" and "ar" map to a locale. There is no case folding, no
// trimming, no acceptance of a full locale and no unquoting, and "en" gives nothing.
TEST(BridgeTest, ThePagesLanguageBecomesTheEnginesMoroccanLocale) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"fr", "fr-MA"},       {"ar", "ar-MA"},    {"en", std::nullopt},  {"", std::nullopt},
      {"AR", std::nullopt},  {"ar-MA", std::nullopt}, {"\"ar\"", std::nullopt}, {"fr\n", std::nullopt},
  };
  for (const auto& [text, language] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decode_page_language(text), language);
  }
}

TEST(BridgeTest, PageMessagesNestedDeepAreRefusedWithoutBeingBuilt) {
  // The nesting is 120,000 levels deep. The message must be refused whether the deep member comes
  // before or after the members the decoder needs.
  const std::string deep = std::string(120'000, '[') + std::string(120'000, ']');
  EXPECT_FALSE(decode_bridge_message(R"({"z":)" + deep + R"(,"cmd":"x","args":"{}"})").ok());
  EXPECT_FALSE(decode_bridge_message(R"({"cmd":"x","args":"{}","z":)" + deep + "}").ok());

  struct Case {
    const char* name;
    std::string message;
    std::optional<std::string> kind;  // empty: refused
    std::string text;
  };
  // A page dialog needs a text "kind" and a text "message", and the message keeps its accented
  // characters unchanged.
  const Case cases[] = {
      {"alert", R"({"kind":"alert","message":"Enregistré"})", "alert", "Enregistré"},
      {"confirm", R"({"kind":"confirm","message":"Supprimer ?"})", "confirm", "Supprimer ?"},
      {"deep member first", R"({"x":)" + deep + R"(,"kind":"alert","message":"m"})", std::nullopt, ""},
      {"deep member last", R"({"kind":"alert","message":"m","x":)" + deep + "}", std::nullopt, ""},
      {"message not a text", R"({"kind":"alert","message":["m"]})", std::nullopt, ""},
      {"kind missing", R"({"message":"m"})", std::nullopt, ""},
      {"not JSON", "alert", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dialog = decode_page_dialog(c.message);
    ASSERT_EQ(dialog.has_value(), c.kind.has_value());
    if (!dialog) continue;
    EXPECT_EQ(dialog->kind, *c.kind);
    EXPECT_EQ(dialog->message, c.text);
  }
}

TEST(BridgeTest, EnvelopeCarriesValuesAndErrorsUnchanged) {
  struct Case {
    const char* name;
    invoke::InvokeAnswer answer;
    std::string expected;
  };
  // Keys are inserted out of alphabetical order to show that the envelope keeps insertion order
  // instead of sorting.
  Json ordered = Json::object();
  ordered["name"] = "Tavrel Orvanta";
  ordered["version"] = "1.0.0";
  ordered["a"] = nullptr;
  // The third field of an answer is text already written by the command layer, and it is inserted
  // verbatim, so 2.0 is not reformatted. Invalid UTF-8 in a value becomes the Unicode replacement
  // character instead of raising an exception.
  const Case cases[] = {
      {"object keeps its key order", {true, ordered}, R"({"ok":true,"value":{"name":"Tavrel Orvanta","version":"1.0.0","a":null}})"},
      {"null result", {true, nullptr}, R"({"ok":true,"value":null})"},
      {"result written by the command layer goes as it is", {true, nullptr, R"({"b":[1,2.0],"a":"é"})"},
       R"({"ok":true,"value":{"b":[1,2.0],"a":"é"}})"},
      {"text error", {false, "Session expirée."}, R"({"ok":false,"error":"Session expirée."})"},
      {"code error", {false, Json{{"code", "FORBIDDEN"}}}, R"({"ok":false,"error":{"code":"FORBIDDEN"}})"},
      {"invalid UTF-8 replaced, never thrown", {true, std::string("a\xff")}, "{\"ok\":true,\"value\":\"a\xEF\xBF\xBD\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode_envelope(c.answer), c.expected);
  }
}

TEST(BridgeTest, RoutesShellPluginsAndRefusesTheRest) {
  struct Case {
    std::string name;
    Route route;
    std::string refusal;
  };
  // The "plugin:" prefix is case-sensitive, which sends "Plugin:..." to the core commands. Only
  // dialog open and save are served. A refusal turns "plugin:X|Y" into "X.Y not allowed", and a
  // name without "|" is quoted whole.
  const Case cases[] = {
      {"plugin:dialog|open", Route::DialogOpen, ""},
      {"plugin:dialog|save", Route::DialogSave, ""},
      {"plugin:dialog|message", Route::RefusedPlugin, "dialog.message not allowed"},
      {"plugin:window|set_title", Route::RefusedPlugin, "window.set_title not allowed"},
      {"plugin:opener|open_url", Route::RefusedPlugin, "opener.open_url not allowed"},
      {"plugin:shell", Route::RefusedPlugin, "plugin:shell not allowed"},
      {"plugin:Dialog|open", Route::RefusedPlugin, "Dialog.open not allowed"},
      {"get_app_info", Route::Core, ""},
      {"Plugin:dialog|open", Route::Core, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(route_for(c.name), c.route);
    if (c.route == Route::RefusedPlugin) {
      EXPECT_EQ(plugin_refusal(c.name), c.refusal);
    }
  }
}

TEST(BridgeTest, OnlyTheApplicationsOriginMayCall) {
  const std::pair<const char*, bool> cases[] = {
      {"tavrel://localhost/", true},
      {"tavrel://localhost/employees?x=1", true},
      {"tavrel://localhost", false},
      {"tavrel://localhost.evil/", false},
      {"tavrel://localhost@evil/", false},
      {"tavrel://localhost:8080/", false},
      {"tavrel://other/", false},
      {"https://localhost/", false},
      {"file:///tmp/a.html", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
  };
  for (const auto& [uri, expected] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(is_app_origin(uri), expected);
  }
}

TEST(DialogOptionsTest, ParsesTheFrontEndsOptions) {
  // Extensions keep the case they were sent in; case-blind matching comes later from
  // extension_pattern.
  auto open = parse_dialog_arguments(
      R"({"options":{"multiple":false,"directory":false,"filters":[{"name":"Images","extensions":["jpg","PNG"]}]}})",
      Kind::Open);
  ASSERT_TRUE(open.ok()) << open.error();
  EXPECT_EQ(open->kind, Kind::Open);
  EXPECT_FALSE(open->multiple);
  ASSERT_EQ(open->filters.size(), 1u);
  EXPECT_EQ(open->filters[0].name, "Images");
  EXPECT_EQ(open->filters[0].extensions, (std::vector<std::string>{"jpg", "PNG"}));

  auto save = parse_dialog_arguments(R"({"options":{"defaultPath":"rapport.csv","multiple":true}})", Kind::Save);
  ASSERT_TRUE(save.ok()) << save.error();
  EXPECT_EQ(save->default_path, "rapport.csv");
  // A save dialog never selects several files, even when the page asks for "multiple".
  EXPECT_FALSE(save->multiple);

  // Missing, null and empty options are all accepted and leave the defaults.
  for (const char* empty : {"{}", R"({"options":null})", R"({"options":{}})"}) {
    SCOPED_TRACE(empty);
    EXPECT_TRUE(parse_dialog_arguments(empty, Kind::Open).ok());
  }
}

TEST(DialogOptionsTest, RefusesWrongTypes) {
  const std::string deep = std::string(120'000, '[') + std::string(120'000, ']');
  const std::string deep_first = R"({"x":)" + deep + R"(,"options":{}})";
  const std::string deep_last = R"({"options":{"filters":)" + deep + "}}";
  // Each malformed case, including a 120,000-level member placed first or nested inside filters
  // and a defaultPath holding a NUL character, must fail with the same message prefix.
  const char* cases[] = {
      deep_first.c_str(),
      deep_last.c_str(),
      "[]",
      "not json",
      R"({"options":"x"})",
      R"({"options":{"multiple":"yes"}})",
      R"({"options":{"defaultPath":3}})",
      R"({"options":{"filters":{}}})",
      R"({"options":{"filters":[{"extensions":["csv"]}]}})",
      R"({"options":{"filters":[{"name":"CSV","extensions":"csv"}]}})",
      R"({"options":{"filters":[{"name":"CSV","extensions":[1]}]}})",
      R"({"options":{"defaultPath":"a\u0000b"}})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto parsed = parse_dialog_arguments(text, Kind::Open);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().rfind("invalid args `options` for command `dialog`: ", 0), 0u) << parsed.error();
  }
}

TEST(DialogOptionsTest, AnswersAsThePageExpects) {
  invoke::FileDialogRequest open;
  invoke::FileDialogRequest many;
  many.multiple = true;
  invoke::FileDialogRequest save;
  save.kind = Kind::Save;
  const std::vector<std::string> two{"/a", "/b"};
  // Cancelling and an empty selection both answer null. A single-file open answers only the first
  // path as a text, a multiple open answers the whole array, and a save answers its one path as a
  // text.
  EXPECT_EQ(dialog_answer(open, std::nullopt), Json(nullptr));
  EXPECT_EQ(dialog_answer(open, std::vector<std::string>{}), Json(nullptr));
  EXPECT_EQ(dialog_answer(open, two), Json("/a"));
  EXPECT_EQ(dialog_answer(many, two), Json(two));
  EXPECT_EQ(dialog_answer(save, std::vector<std::string>{"/x.csv"}), Json("/x.csv"));
}

TEST(DialogOptionsTest, SaveAddsTheFilterExtensionOnlyToANameWithout) {
  // When no filter is chosen, the first filter is used. Only that filter's first extension is ever
  // added, so Excel adds "xlsx".
  const std::vector<invoke::FileFilter> filters{{"CSV", {"csv"}}, {"Excel", {"xlsx", "xls"}}, {"Tout", {"*"}}};
  struct Case {
    const char* path;
    std::optional<std::size_t> filter;
    const char* expected;
  };
  // An extension in any letter case counts as present, and so does any last extension such as
  // ".gz". A dot in a directory name does not count, and a name starting with a dot such as
  // ".profile" counts as having none. The "*" filter and an index past the list add nothing.
  const Case cases[] = {
      {"/home/u/rapport", std::nullopt, "/home/u/rapport.csv"},
      {"/home/u/rapport", 1, "/home/u/rapport.xlsx"},
      {"/home/u/rapport.CSV", 1, "/home/u/rapport.CSV"},
      {"/home/u/rapport.txt", 0, "/home/u/rapport.txt"},
      {"/home/u/archive.tar.gz", 0, "/home/u/archive.tar.gz"},
      {"/home/u.d/rapport", 0, "/home/u.d/rapport.csv"},
      {"/home/u/.profile", 0, "/home/u/.profile.csv"},
      {"/home/u/rapport", 2, "/home/u/rapport"},
      {"/home/u/rapport", 7, "/home/u/rapport"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(complete_save_path(c.path, filters, c.filter), c.expected);
  }
  // With no filters at all, the path is returned unchanged.
  EXPECT_EQ(complete_save_path("/home/u/rapport", {}, std::nullopt), "/home/u/rapport");
}

TEST(DialogOptionsTest, FilterPatternsMatchAnyLetterCase) {
  // Each letter becomes a bracket holding both of its cases, and a digit stays as it is. The
  // single "*" is kept as the match-all pattern. A literal "[" becomes "[[]" so the glob does not
  // read it as the start of a class.
  const std::pair<const char*, const char*> cases[] = {
      {"csv", "*.[cC][sS][vV]"},
      {"XLSX", "*.[xX][lL][sS][xX]"},
      {"mp4", "*.[mM][pP]4"},
      {"*", "*"},
      {"a[b", "*.[aA][[][bB]"},
  };
  for (const auto& [extension, pattern] : cases) {
    SCOPED_TRACE(extension);
    EXPECT_EQ(extension_pattern(extension), pattern);
  }
}

TEST(FrontendAssetsTest, UnknownAndUnsafePathsAnswerTheStartPage) {
  // Dot segments, doubled or back slashes, percent escapes, a trailing slash and a relative path
  // all fall back to /index.html. Only a plain absolute path is kept for lookup.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/employees", "/employees"},  // looked up, then the start page when absent
      {"/employees/", "/index.html"},
      {"/../etc/passwd", "/index.html"},
      {"/assets/../index.html", "/index.html"},
      {"/./index.html", "/index.html"},
      {"//index.html", "/index.html"},
      {"/a\\b", "/index.html"},
      {"/%2e%2e/x", "/index.html"},
      {"relative", "/index.html"},
  };
  for (const auto& [request, asset] : cases) {
    SCOPED_TRACE(request);
    EXPECT_EQ(asset_path_for_request(request), asset);
  }
}

TEST(FrontendAssetsTest, ContentTypeByExtension) {
  // The extension is matched without regard to case. A dot in a directory name is not an
  // extension, and an unknown type falls back to application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},       {"/assets/a.js", "text/javascript"}, {"/assets/a.CSS", "text/css"},
      {"/assets/logo.svg", "image/svg+xml"}, {"/assets/x.woff2", "font/woff2"},  {"/assets.d/noext", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(content_type_for(path), type);
  }
}

TEST(ShellConfigTest, PolicyAddsTheLockDownDirectives) {
  auto config = build_shell_config();
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->product_name, "Tavrel Orvanta");
  ASSERT_FALSE(config->windows.empty());
  const WindowConfig& main = config->windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Tavrel Orvanta");
  EXPECT_EQ(std::make_pair(main.width, main.height), std::make_pair(1366, 768));
  EXPECT_EQ(std::make_pair(main.min_width, main.min_height), std::make_pair(1100, 650));
  // The served policy is compared in full, so any change to its order or spacing must be reflected
  // here.
  EXPECT_EQ(served_content_security_policy(*config),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: data:; connect-src 'self' ipc:; "
            "frame-src 'none'; object-src 'none'; base-uri 'none'");
}

class AutomationSeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, which is why the pattern's own buffer is passed and
    // then kept as the directory.
    std::string pattern = (fs::temp_directory_path() / "tavrel-seam-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // The directory is removed with everything the seam wrote into it.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(AutomationSeamTest, AnswersInOrderThenCancels) {
  const fs::path queue = dir_ / "dialogs";
  // The queue holds one JSON value per line. A text gives one path, null is a cancel, a blank line
  // is skipped, an array gives several paths, and any other value such as 42 is taken as a cancel.
  std::ofstream(queue) << "\"/tmp/a.csv\"\nnull\n\n[\"/x\",\"/y\"]\n42\n";
  AutomationSeam seam(queue, std::nullopt);
  using Paths = std::optional<std::vector<std::string>>;
  // The fifth answer comes from an exhausted queue and also cancels.
  const Paths expected[] = {
      std::vector<std::string>{"/tmp/a.csv"}, std::nullopt, std::vector<std::string>{"/x", "/y"}, std::nullopt,
      std::nullopt,  // queue empty
  };
  for (const Paths& want : expected) {
    auto answer = seam.next_dialog_answer();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, want);
  }
  std::ifstream in(queue);
  // Answers are removed from the file as they are consumed, so the queue is left empty.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
}

TEST_F(AutomationSeamTest, RecordsOpenedFilesAndRefusalsApartAndIgnoresMissingFiles) {
  // A missing queue file is not an error; it simply cancels every dialog.
  AutomationSeam seam(dir_ / "missing", dir_ / "opened", dir_ / "refused");
  auto answer = seam.next_dialog_answer();
  ASSERT_TRUE(answer.ok());
  EXPECT_FALSE(answer->has_value());
  ASSERT_TRUE(seam.record_opened("/tmp/r.pdf").ok());
  ASSERT_TRUE(seam.record_refused("about:blank").ok());
  ASSERT_TRUE(seam.record_opened("https://example.org/").ok());
  const auto text_of = [](const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Records are appended one per line, opened and refused into separate files, in the order they
  // were made.
  EXPECT_EQ(text_of(dir_ / "opened"), "/tmp/r.pdf\nhttps://example.org/\n");
  EXPECT_EQ(text_of(dir_ / "refused"), "about:blank\n");
  // Without a file named, nothing is noted and nothing fails.
  AutomationSeam quiet(std::nullopt, std::nullopt);
  EXPECT_TRUE(quiet.record_refused("about:blank").ok());
}

}  // namespace
}  // namespace tavrel::shell

namespace tavrel::shell {
namespace {

// Restart re-executes the running program in place with its command line: here the test binary
// itself, asked only to list one of its tests.
TEST(RestartTest, ReExecutesTheProgramWithItsArguments) {
  // The child writes its standard output into this pipe so the parent can see what the re-executed
  // program printed.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    // In the child, restart returns only if re-execution failed; on success the child becomes the
    // test binary listing its tests.
    GtkEventLoop loop;
    GtkShellServices services(loop, {"tavrel_shell_tests", "--gtest_list_tests", "--gtest_filter=RestartTest.*"}, nullptr);
    (void)services.restart();
    std::_Exit(99);  // only reached when the re-execution failed
  }
  ::close(out[1]);
  std::string output;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit status 0 rather than 99 shows that the child was replaced by the listing run.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(output.find("RestartTest."), std::string::npos) << output;
  EXPECT_NE(output.find("ReExecutesTheProgramWithItsArguments"), std::string::npos) << output;
}

}  // namespace
}  // namespace tavrel::shell
