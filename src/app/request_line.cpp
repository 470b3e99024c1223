/*
 * Parses a request line with the depth-bounded parser and keeps it only when it is a JSON object;
 * otherwise it salvages just the top-level "id" member's text, so the refusal can carry the
 * caller's id.
 */
#include "app/request_line.hpp"

#include "core/bounded_json.hpp"
#include "core/json_member_text.hpp"

namespace tavrel::app {

RequestLine read_request_line(std::string_view text) {
  RequestLine line;
  line.object = parse_bounded<Json>(text, kMaxRequestLineDepth);
  // A well-formed array, string or number is dropped here and then treated like unparsable text.
  if (line.object && !line.object->is_object()) line.object.reset();
  if (line.object) {
    if (const auto id = line.object->find("id"); id != line.object->end()) line.id = *id;
    return line;
  }
  if (const auto id_text = core::member_text(text, "id")) {
    // One level shallower than the whole line, since the id sits inside the line's object.
    if (auto id = parse_bounded<Json>(*id_text, kMaxRequestLineDepth - 1)) line.id = std::move(*id);
  }
  return line;
}

}  // namespace tavrel::app
