#pragma once

// A one-pass JSON writer: records go straight to text, with no value built in between. The text is
// byte for byte what nlohmann's dump() writes for the same value (compact form, UTF-8 kept as it
// is, the same escapes and number forms); a text that is not valid UTF-8 throws JsonWriteError
// with the message dump() gives for it.
//
//   core::JsonWriter out;
//   out.begin_array();
//   out.begin_object().key("id").string(id).key("isActive").boolean(active).end_object();
//   out.end_array();
//   return core::WrittenJson{out.take()};

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace tavrel::core {

// A text that dump() refuses (not UTF-8): what() is dump()'s own message. The invoke layer answers
// it as it answers a result that dump() refuses: with that message as a JSON string.
class JsonWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command's result already written as JSON text: the invoke layer hands it on as it is.
struct WrittenJson {
  std::string text;
};

class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // The key of the next member of the open object.
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  // The text, or null.
  JsonWriter& optional_string(const std::optional<std::string>& text);
  JsonWriter& integer(std::int64_t value);
  JsonWriter& unsigned_integer(std::uint64_t value);
  // The shortest form that reads back as the same double ("2.0", "0.1", "1e+21"); null when not finite.
  JsonWriter& number(double value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // A value already written as JSON text, inserted as it is.
  JsonWriter& raw(std::string_view json_text);
  // A value built the usual way, written as dump() writes it.
  JsonWriter& value(const Json& json);

  // Reserves room for the text to come.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  const std::string& text() const { return out_; }
  // The text written so far; the writer starts over empty.
  std::string take();

 private:
  void before_value();

  std::string out_;
  bool need_comma_ = false;
};

// Appends `text` as a JSON string (quotes included), escaped as dump() escapes it.
void append_json_string(std::string& out, std::string_view text);

}  // namespace tavrel::core
