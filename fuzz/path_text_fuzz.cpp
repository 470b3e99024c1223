// Fuzz target: arbitrary bytes as an identifier that becomes a file name, as a picked path, and as
// a picture's content. Checked on every input:
//  - an identifier accepted by sanitize_file_reference is one plain name of 1 to 128 bytes without
//    "/", "\", ":" or NUL, not ending in "." or a blank, whose stem is no device name;
//  - the file name and extension read from a path never span a separator, and the picked-file
//    check refuses or accepts exactly as the extension rule says (the path lies in a folder that
//    does not exist, so an allowed extension always ends in "Fichier indisponible.");
//  - the base64 text of the data URLs decodes back to the input.

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/unicode_text.hpp"
#include "files/image_data_url.hpp"
#include "platform/path_text.hpp"
#include "files/upload.hpp"

namespace {

using namespace tavrel::files;
using namespace tavrel::platform;

constexpr std::size_t kMaxReferenceBytes = 128;
constexpr std::string_view kMissingFolder = "/nonexistent-tavrel-fuzz-folder/";
constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
constexpr std::array<std::string_view, 6> kDocumentExtensions = {"pdf", "png", "jpg", "jpeg", "doc", "docx"};
constexpr std::array<std::string_view, 3> kImageExtensions = {"png", "jpg", "jpeg"};

void check(bool condition) {
  if (!condition) std::abort();
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

void check_reference(std::string_view bytes) {
  if (!sanitize_file_reference(bytes).ok()) return;
  check(!bytes.empty() && bytes.size() <= kMaxReferenceBytes);
  check(bytes.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos);
  check(bytes.back() != '.' && bytes.back() != ' ');
  check(bytes != "." && bytes != "..");
  const std::string stem = ascii_upper(bytes.substr(0, bytes.find('.')));
  for (const std::string_view device : kDeviceNames) check(stem != device);
  // One plain name: reading it as a path gives the whole value back as the name.
  const auto split = split_file_name(bytes);
  check(split && split->parent.empty() && split->name == bytes);
}

template <std::size_t N>
bool listed(const std::string& extension, const std::array<std::string_view, N>& list) {
  for (const std::string_view candidate : list) {
    if (extension == candidate) return true;
  }
  return false;
}

void check_picked_path(std::string_view bytes) {
  const std::string path = std::string(kMissingFolder) + std::string(bytes);
  std::optional<std::string> extension;
  if (const auto split = split_file_name(path)) {
    check(!split->name.empty() && split->name != "..");
    check(split->name.find('/') == std::string::npos);
    check(path.find(split->name) != std::string::npos);
    if (auto raw = file_extension(split->name)) {
      // The extension is the end of the name and never holds a separator or a full stop.
      check(raw->find_first_of("/.") == std::string::npos);
      check(split->name.size() > raw->size() &&
            split->name.compare(split->name.size() - raw->size(), raw->size(), *raw) == 0);
      const std::string lower = ascii_lower(*raw);
      check(lower.size() == raw->size() && equals_ignoring_ascii_case(lower, *raw));
      if (tavrel::core::is_valid_utf8(*raw)) extension = lower;
    }
  }
  const struct {
    UploadKind kind;
    bool allowed;
  } kinds[] = {{UploadKind::Documents, extension && listed(*extension, kDocumentExtensions)},
               {UploadKind::Images, extension && listed(*extension, kImageExtensions)}};
  for (const auto& entry : kinds) {
    const auto answer = validate_source_file(path, entry.kind);
    check(!answer.ok());
    check(answer.error() == (entry.allowed ? kFileUnavailable : kFormatNotAllowed));
  }
}

void check_base64(std::string_view bytes) {
  const std::string encoded = base64_encode(bytes);
  check(encoded.size() == (bytes.size() + 2) / 3 * 4);
  std::string decoded(bytes.size() + 3, '\0');
  std::size_t length = 0;
  check(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), encoded.data(),
                          encoded.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0);
  decoded.resize(length);
  check(decoded == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (sodium_init() < 0) std::abort();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_reference(bytes);
  check_picked_path(bytes);
  check_base64(bytes);
  return 0;
}
