// Arbitrary bytes as a request line of the headless driver, read as the driver reads it (the
// bounded parse, then the id of a line that does not read). Whenever the line reads as a JSON
// object with "args", the text handed to the command must be that member exactly — it must read
// back to the same value the line's own reading kept. A refused line's id must be what the line's
// object holds when it has one, and must be writable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/request_line.hpp"
#include "core/bounded_json.hpp"
#include "core/json.hpp"
#include "core/json_member_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto line = tavrel::app::read_request_line(text);
  (void)line.id.dump(-1, ' ', false, tavrel::Json::error_handler_t::strict);
  if (!line.object) return 0;
  const auto& object = *line.object;
  if (line.id != (object.contains("id") ? object.at("id") : tavrel::Json(nullptr))) std::abort();
  const auto args = tavrel::core::member_text(text, "args");
  if (args.has_value() != object.contains("args")) std::abort();
  if (!args) return 0;
  const auto reread = tavrel::parse_bounded<tavrel::Json>(*args, tavrel::app::kMaxRequestLineDepth);
  if (!reread || *reread != object.at("args")) std::abort();
  return 0;
}
