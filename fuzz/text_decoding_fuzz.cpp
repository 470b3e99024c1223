// Fuzz target: arbitrary bytes through the decoders of the clock-export text reader (UTF-8 with
// replacement, UTF-16 in both byte orders). Checked on every input: the output is valid UTF-8, a
// valid UTF-8 input comes back unchanged, and a UTF-16 output never holds more characters than
// the input has 16-bit units (plus one for an odd final byte).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/unicode_text.hpp"
#include "files/native_files.hpp"
#include "platform/path_text.hpp"

namespace {

std::size_t count_characters(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrel::files;
  using namespace tavrel::platform;
  using tavrel::core::is_valid_utf8;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string utf8 = decode_utf8_lossy(bytes);
  if (!is_valid_utf8(utf8)) std::abort();
  if (is_valid_utf8(bytes) && utf8 != bytes) std::abort();

  for (const bool little_endian : {true, false}) {
    const std::string utf16 = decode_utf16_lossy(bytes, little_endian);
    if (!is_valid_utf8(utf16)) std::abort();
    if (count_characters(utf16) > size / 2 + size % 2) std::abort();
  }
  return 0;
}
