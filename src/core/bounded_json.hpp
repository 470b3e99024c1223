#pragma once

// The one way a JSON text from outside the process (a request line, a page's message, a call's
// arguments) becomes a value. The nesting of arrays and objects is measured on the text itself,
// before any value is built, so a text nested deeper than its reader allows is refused without
// ever being held: a deep value is copied, compared, destroyed and written recursively, and a few
// hundred thousand levels exhaust the stack. A number beyond the range of a double is refused too
// (it would be kept as an infinity that no JSON text can carry).

#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tavrel {

// True when no array or object of `text` lies deeper than `max_depth` levels: a scalar is at
// depth 0, `[]` at 1, `{"a":[]}` at 2. Brackets inside strings do not count. Stops at the first
// level past the limit; never builds anything.
bool nesting_within(std::string_view text, std::size_t max_depth);

// Parses `text` as one JSON value of type J (tavrel::Json or commands::ArgsJson), or nothing when
// it is not JSON (syntax, UTF-8), nests deeper than `max_depth` or holds a number out of range.
// `observe`, when given, sees every parse event as a parser callback does and answers for it.
template <typename J>
std::optional<J> parse_bounded(std::string_view text, std::size_t max_depth,
                               const typename J::parser_callback_t& observe = nullptr) {
  if (!nesting_within(text, max_depth)) return std::nullopt;
  bool out_of_range = false;
  const typename J::parser_callback_t check = [&](int depth, typename J::parse_event_t event, J& parsed) {
    if (event == J::parse_event_t::value && parsed.is_number_float() &&
        !std::isfinite(parsed.template get<double>())) {
      out_of_range = true;
    }
    return observe ? observe(depth, event, parsed) : true;
  };
  J parsed = J::parse(text.begin(), text.end(), check, /*allow_exceptions=*/false);
  if (out_of_range || parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace tavrel
