// Arbitrary bytes as a request line of the headless driver: whenever the line reads as a JSON
// object with "args", the text handed to the command must be that member exactly — it must read
// back to the same value the line's own reading kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.hpp"
#include "core/json_member_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto line = tavrel::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (line.is_discarded() || !line.is_object()) return 0;
  const auto args = tavrel::app::member_text(text, "args");
  if (args.has_value() != line.contains("args")) std::abort();
  if (!args) return 0;
  const auto reread = tavrel::Json::parse(*args, nullptr, /*allow_exceptions=*/false);
  if (reread.is_discarded() || reread != line.at("args")) std::abort();
  return 0;
}
