#include "files/image_data_url.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>

#include "platform/file_system.hpp"
#include "platform/path_text.hpp"
#include "files/upload.hpp"

namespace tavrel::files {

void append_base64(std::string& out, std::string_view bytes) {
  const std::size_t capacity = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  const std::size_t start = out.size();
  // Grown once, to its final length: the NUL's byte stays spare for one more character.
  out.reserve(start + capacity);
  out.resize(start + capacity);
  sodium_bin2base64(out.data() + start, capacity, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

Status append_image_data_url(std::string& out, std::string_view data_dir, std::string_view stored_path) {
  const auto unavailable = [] { return Status(fail(std::string(kImageUnavailable))); };
  if (platform::has_nul_byte(stored_path) || platform::has_nul_byte(data_dir)) return unavailable();

  const std::string picture =
      platform::is_absolute_path(stored_path) ? std::string(stored_path) : platform::join_path(data_dir, stored_path);
  auto assets = platform::canonical_path(platform::join_path(data_dir, "assets"));
  if (!assets) return unavailable();
  auto canonical = platform::canonical_path(picture);
  if (!canonical) return unavailable();
  // Climbing out with "..", a sibling folder or a file elsewhere on disk is refused here.
  if (!platform::is_same_or_inside(*canonical, *assets)) return unavailable();

  auto extension = validate_source_file(*canonical, UploadKind::Images);
  if (!extension) return fail(std::move(extension).error());

  // The canonical path holds no link; one swapped in since is not followed, and a FIFO cannot block.
  auto file = platform::open_file(*canonical, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (!file) return unavailable();
  struct stat info {};
  if (::fstat(file->get(), &info) != 0 || !S_ISREG(info.st_mode)) return unavailable();
  auto bytes = platform::read_up_to(file->get(), kMaxUploadBytes + 1);
  if (!bytes || bytes->size() > kMaxUploadBytes) return unavailable();

  // One piece: the prefix, then the base64 text written straight after it.
  const std::size_t start = out.size();
  out.append(*extension == "png" ? "data:image/png;base64," : "data:image/jpeg;base64,");
  try {
    append_base64(out, *bytes);
  } catch (...) {
    out.resize(start);
    throw;
  }
  return {};
}

Result<std::string> image_data_url(std::string_view data_dir, std::string_view stored_path) {
  std::string url;
  if (auto written = append_image_data_url(url, data_dir, stored_path); !written) return fail(std::move(written).error());
  return url;
}

}  // namespace tavrel::files
