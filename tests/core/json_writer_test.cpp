// The one-pass JSON writer against nlohmann's dump(): the same bytes for every kind of value and
// text, and the same refusal (message included) for a text that is not UTF-8.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/json_writer.hpp"

namespace tavrel {
namespace {

// Every control character, DEL and the first C1 control.
std::string control_characters() {
  // U+0080 is added as its two-byte UTF-8 form, so the text stays valid and dump() accepts it.
  std::string text;
  for (int c = 0; c < 0x20; ++c) text.push_back(static_cast<char>(c));
  text += "\x7f\xc2\x80";
  return text;
}

const std::vector<std::string>& texts() {
  // Built once and shared by the escaping test and the list-of-records case. The entry with an
  // inner NUL uses the pointer-and-length constructor, since a plain literal would end at the NUL.
  static const std::vector<std::string> list = {
      "",
      "Amina Berrada",
      "محمد بن علي العلوي",
      "Zoé « Ça va » – 𝄞 €",
      R"(a "quoted" name with \ and / inside)",
      "\b\f\n\r\t",
      control_characters(),
      std::string("nul\0inside", 10),
      "ends in a multi-byte letter é",
  };
  return list;
}

TEST(JsonWriterTest, TextsAreEscapedAsDumpEscapesThem) {
  for (const auto& text : texts()) {
    // The third dump argument turns on ensure_ascii, so a failing text appears in the trace as
    // printable escapes.
    SCOPED_TRACE(Json(text).dump(-1, ' ', true));
    std::string written;
    core::append_json_string(written, text);
    // Compact dump() is the reference. append_json_string and a key or value written through
    // JsonWriter must all match it, so keys are escaped exactly like values.
    EXPECT_EQ(written, Json(text).dump());
    core::JsonWriter keyed;
    keyed.begin_object().key(text).string(text).end_object();
    EXPECT_EQ(keyed.take(), Json({{text, text}}).dump());
  }
}

TEST(JsonWriterTest, TextsThatAreNotUtf8AreRefusedWithDumpsMessage) {
  const std::vector<std::string> broken = {
      "\xff",                  // never a UTF-8 byte
      "\x80 alone",            // continuation without a lead
      "trailing \xc3",         // cut short at the end
      "cut \xe2\x82 short",    // cut short in the middle
      "\xc0\x80",              // overlong NUL
      "\xed\xa0\x80",          // surrogate
      "\xf4\x90\x80\x80",      // past U+10FFFF
      "ok é then \xf5\x80",  // a valid letter before the fault
  };
  for (const auto& text : broken) {
    // The replace error handler lets the trace print a text that dump() would otherwise refuse.
    SCOPED_TRACE(Json(text).dump(-1, ' ', true, Json::error_handler_t::replace));
    std::string expected;
    // The expected message is whatever dump() throws, so the writer must reproduce its wording,
    // not merely refuse.
    try {
      (void)Json(text).dump();
      FAIL() << "dump() accepted the text";
    } catch (const Json::exception& error) {
      expected = error.what();
    }
    core::JsonWriter out;
    // Output has already been written when the bad text arrives, so the refusal must still come as
    // a JsonWriteError mid-array.
    out.begin_array().string("before");
    try {
      out.string(text);
      FAIL() << "the writer accepted the text";
    } catch (const core::JsonWriteError& error) {
      EXPECT_EQ(std::string(error.what()), expected);
    }
  }
}

TEST(JsonWriterTest, RecordsAndListsAreWrittenAsDumpWritesThem) {
  struct Case {
    const char* name;
    std::function<void(core::JsonWriter&)> write;
    Json expected;
  };
  // nlohmann's dump() writes NaN and the infinities as null, so the writer is held to the same
  // output.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"empty list", [](core::JsonWriter& w) { w.begin_array().end_array(); }, Json::array()},
      {"empty record", [](core::JsonWriter& w) { w.begin_object().end_object(); }, Json::object()},
      {"record of every kind",
       [](core::JsonWriter& w) {
         w.begin_object()
             .key("id").string("u-1")
             .key("fullName").string("ليلى \"L\" Benali\n")
             .key("photo").optional_string(std::nullopt)
             .key("email").optional_string(std::string("l@atlas.test"))
             .key("isActive").boolean(true)
             .key("archived").boolean(false)
             .key("count").integer(-42)
             .key("big").unsigned_integer(std::numeric_limits<std::uint64_t>::max())
             .key("items").begin_array().end_array()
             .key("nested").begin_object().key("none").null().end_object()
             .end_object();
       },
       Json{{"id", "u-1"},
            {"fullName", "ليلى \"L\" Benali\n"},
            {"photo", nullptr},
            {"email", "l@atlas.test"},
            {"isActive", true},
            {"archived", false},
            {"count", -42},
            {"big", std::numeric_limits<std::uint64_t>::max()},
            {"items", Json::array()},
            {"nested", {{"none", nullptr}}}}},
      {"numbers",
       [nan, inf](core::JsonWriter& w) {
         w.begin_array()
             .number(5000.0).number(0.1).number(-0.0).number(1e21).number(1.5e-7).number(123456789.125)
             .number(1.7976931348623157e308).number(nan).number(-inf)
             .integer(std::numeric_limits<std::int64_t>::min()).integer(std::numeric_limits<std::int64_t>::max())
             .integer(0)
             .end_array();
       },
       Json{5000.0, 0.1, -0.0, 1e21, 1.5e-7, 123456789.125, 1.7976931348623157e308, nan, -inf,
            std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 0}},
      {"list of records with nulls and empty lists",
       [](core::JsonWriter& w) {
         w.begin_object().key("items").begin_array();
         for (const auto& text : texts()) {
           w.begin_object().key("name").string(text).key("tags").begin_array().end_array();
           w.key("note").null().end_object();
         }
         w.end_array().key("total").integer(static_cast<std::int64_t>(texts().size())).end_object();
       },
       [] {
         Json items = Json::array();
         for (const auto& text : texts()) items.push_back(Json{{"name", text}, {"tags", Json::array()}, {"note", nullptr}});
         return Json{{"items", items}, {"total", texts().size()}};
       }()},
      {"raw and built values inserted",
       [](core::JsonWriter& w) {
         // raw copies its text as is, while value serialises a Json. Because the expected side is
         // parsed and then dumped, the raw text must already be compact, in exactly the form
         // dump() writes.
         w.begin_array().raw(R"({"a":[1,2]})").value(Json{{"b", "ب"}}).raw("null").end_array();
       },
       Json::parse(R"([{"a":[1,2]},{"b":"ب"},null])")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::JsonWriter writer;
    c.write(writer);
    EXPECT_EQ(writer.take(), c.expected.dump());
  }
}

}  // namespace
}  // namespace tavrel
