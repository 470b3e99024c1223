// Outside bytes as "manifest.json": read strictly; a manifest that reads writes back to a text that
// reads to the same manifest.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backup/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto manifest = tavrel::backup::read_manifest(text);
  if (!manifest.ok()) return 0;
  auto written = tavrel::backup::write_manifest(*manifest);
  if (!written.ok()) __builtin_trap();  // every text read is valid UTF-8, so it writes back
  auto again = tavrel::backup::read_manifest(*written);
  if (!again.ok()) __builtin_trap();
  auto rewritten = tavrel::backup::write_manifest(*again);
  if (!rewritten.ok() || *rewritten != *written) __builtin_trap();
  return 0;
}
