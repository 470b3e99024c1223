#pragma once

// How the headless driver reads one request line: as a JSON object, through the bounded parse of
// every outside text. A line that does not read as an object is still answered by its "id" when
// that member can be read from the text alone, so that a client with calls in flight can match
// the refusal.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/json.hpp"
#include "invoke/decoding.hpp"

namespace tavrel::app {

// Deepest nesting of a request line: its own object around arguments nested as deep as their
// decoder accepts.
inline constexpr std::size_t kMaxRequestLineDepth = invoke::kMaxArgumentDepth + 1;

struct RequestLine {
  std::optional<Json> object;  // the line, when it reads as one JSON object
  Json id;                     // its "id" member, or null when none can be read
};

// Reads a line: the object and its id; else the id alone, taken from the text's top-level "id"
// member when that member's own text reads as JSON (the line may be broken anywhere else).
RequestLine read_request_line(std::string_view text);

}  // namespace tavrel::app
