#pragma once

// The one way a JSON text from outside the process (a request line, a page's message, a call's
// arguments) becomes a value. The nesting of arrays and objects is measured on the text itself,
// before any value is built, so a text nested deeper than its reader allows is refused without
// ever being held: a deep value is copied, compared, destroyed and written recursively, and a few
// hundred thousand levels exhaust the stack. A number beyond the range of a double is refused too
// (it would be kept as an infinity that no JSON text can carry).
//
// The value is built in one pass by an event reader (nlohmann's SAX interface): each value goes
// straight into its place and nothing is revisited, so the time stays linear in the text whatever
// the shape (nlohmann's callback parser scans the whole enclosing array after each object).

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrel::core {

// True when no array or object of `text` lies deeper than `max_depth` levels: a scalar is at
// depth 0, `[]` at 1, `{"a":[]}` at 2. Brackets inside strings do not count. Stops at the first
// level past the limit; never builds anything.
bool nesting_within(std::string_view text, std::size_t max_depth);

// One step from a value to one of its members: the key in an object, the index in an array.
struct JsonPathStep {
  bool is_index = false;
  std::size_t index = 0;
  std::string_view key;
};

// Told of a key written again in one object: the steps from the whole value down to that object
// (empty for the whole value) and the key. Called at every further copy of the key.
using RepeatedKeyObserver = std::function<void(const std::vector<JsonPathStep>& object_path, const std::string& key)>;

namespace bounded_json_detail {

// Builds the value from the reader's events: every scalar goes into its place as it is read.
// Refuses a number out of range and any syntax fault; a key written twice keeps its first place
// and its last value, as nlohmann's own parse does.
template <typename J>
class ValueBuilder {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  ValueBuilder(J& root, const RepeatedKeyObserver& on_repeated) : root_(root), on_repeated_(on_repeated) {}

  bool null() { return place(nullptr) != nullptr; }
  bool boolean(bool value) { return place(value) != nullptr; }
  bool number_integer(number_integer_t value) { return place(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) { return place(value) != nullptr; }
  bool number_float(number_float_t value, const string_t& /*text*/) {
    return std::isfinite(value) && place(value) != nullptr;
  }
  bool string(string_t& value) { return place(std::move(value)) != nullptr; }
  bool binary(binary_t& value) { return place(J::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t /*elements*/) { return open(J::object()); }
  bool key(string_t& name) {
    J& object = *open_.back();
    if (on_repeated_ && object.contains(name)) report_repeated(name);
    if (on_repeated_) keys_.back() = name;
    slot_ = &object[name];
    return true;
  }
  bool end_object() { return close(); }

  bool start_array(std::size_t /*elements*/) { return open(J::array()); }
  bool end_array() { return close(); }

  template <typename Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& /*error*/) {
    return false;
  }

 private:
  template <typename V>
  J* place(V&& value) {
    if (open_.empty()) {
      root_ = J(std::forward<V>(value));
      return &root_;
    }
    J& parent = *open_.back();
    if (parent.is_array()) {
      parent.emplace_back(std::forward<V>(value));
      return &parent.back();
    }
    *slot_ = J(std::forward<V>(value));
    return slot_;
  }

  bool open(J&& empty) {
    J* container = place(std::move(empty));
    open_.push_back(container);
    if (on_repeated_) keys_.emplace_back();
    return true;
  }

  bool close() {
    open_.pop_back();
    if (on_repeated_) keys_.pop_back();
    return true;
  }

  // The path is spelled out only here: repeated keys are rare.
  void report_repeated(const std::string& name) {
    std::vector<JsonPathStep> path;
    for (std::size_t level = 0; level + 1 < open_.size(); ++level) {
      const J& container = *open_[level];
      if (container.is_array()) {
        path.push_back(JsonPathStep{true, container.size() - 1, {}});
      } else {
        path.push_back(JsonPathStep{false, 0, keys_[level]});
      }
    }
    on_repeated_(path, name);
  }

  J& root_;
  const RepeatedKeyObserver& on_repeated_;
  std::vector<J*> open_;           // the arrays and objects being read, outermost first
  std::vector<std::string> keys_;  // beside each open object: the key of the member being read
  J* slot_ = nullptr;              // the member of the innermost object that the next value fills
};

}  // namespace bounded_json_detail

// Parses `text` as one JSON value of type J (tavrel::Json or invoke::ArgsJson), or nothing when
// it is not JSON (syntax, UTF-8), nests deeper than `max_depth` or holds a number out of range.
// `on_repeated`, when given, is told of every key written more than once in one object.
template <typename J>
std::optional<J> parse_bounded(std::string_view text, std::size_t max_depth,
                               const RepeatedKeyObserver& on_repeated = nullptr) {
  if (!nesting_within(text, max_depth)) return std::nullopt;
  J parsed;
  bounded_json_detail::ValueBuilder<J> builder(parsed, on_repeated);
  if (!J::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
  return parsed;
}

}  // namespace tavrel::core

// Named without a qualifier in every subsystem.
namespace tavrel {
using core::JsonPathStep;
using core::nesting_within;
using core::parse_bounded;
using core::RepeatedKeyObserver;
}  // namespace tavrel
