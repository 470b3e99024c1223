#include "files/native_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "core/unicode_text.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"

namespace tavrel::files {

namespace {

constexpr UChar32 kReplacement = 0xFFFD;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the process umask

void append_utf8(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, c);
  out.append(buffer, static_cast<std::size_t>(length));
}

// Whether `name` has an extension, valid UTF-8, equal to one of `allowed` ignoring ASCII case.
bool has_allowed_extension(std::string_view name, const std::vector<std::string>& allowed) {
  const auto extension = platform::file_extension(name);
  if (!extension || !core::is_valid_utf8(*extension)) return false;
  for (const std::string& candidate : allowed) {
    if (platform::equals_ignoring_ascii_case(*extension, candidate)) return true;
  }
  return false;
}

std::string read_code(int error) { return map_file_error(error, FileDirection::Read); }
std::string write_code(int error) { return map_file_error(error, FileDirection::Write); }

}  // namespace

Result<std::string> read_checked_file(std::string_view path, const std::vector<std::string>& allowed_extensions,
                                      std::uint64_t limit) {
  // Text checks first: a malformed path never reaches the disk.
  if (platform::has_nul_byte(path) || !platform::is_absolute_path(path)) return fail(std::string(kInvalidPath));
  const auto split = platform::split_file_name(path);
  if (!split || split->name.find(':') != std::string::npos) return fail(std::string(kInvalidPath));
  if (!has_allowed_extension(split->name, allowed_extensions)) return fail(std::string(kInvalidPath));

  const std::string text(path);
  struct stat info {};
  if (::lstat(text.c_str(), &info) != 0) return fail(read_code(errno));
  // Only a regular file is read: a link, a directory, a FIFO or a device is refused.
  if (!S_ISREG(info.st_mode)) return fail(std::string(kInvalidPath));
  if (static_cast<std::uint64_t>(info.st_size) > limit) return fail(std::string(kFileTooLarge));

  // Non-blocking so a FIFO swapped in after the check cannot hang the open; no following a link
  // swapped in either. fstat then decides on what was really opened.
  auto file = platform::open_file(text, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (!file) {
    if (file.error() == ELOOP) return fail(std::string(kInvalidPath));
    return fail(read_code(file.error()));
  }
  struct stat opened {};
  if (::fstat(file->get(), &opened) != 0) return fail(read_code(errno));
  if (!S_ISREG(opened.st_mode)) return fail(std::string(kInvalidPath));

  const std::uint64_t cap = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  auto bytes = platform::read_up_to(file->get(), cap);
  if (!bytes) return fail(read_code(bytes.error()));
  if (bytes->size() > limit) return fail(std::string(kFileTooLarge));
  return std::move(bytes).value();
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // Decoded in slices that fit ICU's 32-bit indexes; a slice boundary never splits a sequence
  // because each slice ends after a whole number of decoded sequences.
  std::size_t start = 0;
  constexpr std::size_t kSlice = 1U << 30;
  while (start < bytes.size()) {
    const std::size_t slice = std::min(bytes.size() - start, kSlice);
    const auto length = static_cast<std::int32_t>(slice);
    std::int32_t i = 0;
    while (i < length) {
      const std::int32_t before = i;
      UChar32 c;
      U8_NEXT(data + start, i, length, c);
      if (c < 0) {
        // A sequence cut by the slice end is decoded again in the next slice.
        if (i == length && start + slice < bytes.size() && length - before < 4) {
          i = before;
          break;
        }
        append_utf8(out, kReplacement);
      } else {
        append_utf8(out, c);
      }
    }
    start += static_cast<std::size_t>(i);
    if (i == 0) break;  // cannot happen: a slice always decodes at least one sequence
  }
  return out;
}

std::string decode_utf16_lossy(std::string_view bytes, bool little_endian) {
  std::vector<char16_t> units;
  units.reserve(bytes.size() / 2 + 1);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t pairs = bytes.size() / 2;
  for (std::size_t k = 0; k < pairs; ++k) {
    const std::uint8_t first = data[2 * k];
    const std::uint8_t second = data[2 * k + 1];
    units.push_back(little_endian ? static_cast<char16_t>(first | (second << 8))
                                  : static_cast<char16_t>((first << 8) | second));
  }
  // An odd final byte is dropped and stands as one replacement unit.
  if (bytes.size() % 2 != 0) units.push_back(static_cast<char16_t>(kReplacement));

  std::string out;
  out.reserve(units.size() * 3);
  std::size_t i = 0;
  while (i < units.size()) {
    UChar32 c = units[i++];
    if (U16_IS_LEAD(c) && i < units.size() && U16_IS_TRAIL(units[i])) {
      c = U16_GET_SUPPLEMENTARY(c, units[i]);
      ++i;
    } else if (U_IS_SURROGATE(c)) {
      c = kReplacement;
    }
    append_utf8(out, c);
  }
  return out;
}

Result<std::string> read_text_file_utf16_aware(std::string_view path) {
  auto bytes = read_checked_file(path, {"csv", "txt", "dat"}, kTextFileLimitBytes);
  if (!bytes) return fail(std::move(bytes).error());
  const std::string& content = bytes.value();
  if (content.size() >= 2) {
    const auto b0 = static_cast<std::uint8_t>(content[0]);
    const auto b1 = static_cast<std::uint8_t>(content[1]);
    if (b0 == 0xFF && b1 == 0xFE) return decode_utf16_lossy(std::string_view(content).substr(2), true);
    if (b0 == 0xFE && b1 == 0xFF) return decode_utf16_lossy(std::string_view(content).substr(2), false);
  }
  std::string text = decode_utf8_lossy(content);
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return text;
}

Result<std::string> validate_save_path(std::string_view protected_dir, std::string_view chosen,
                                       std::string_view required_extension) {
  if (platform::has_nul_byte(chosen) || !platform::is_absolute_path(chosen)) return fail(std::string(kInvalidPath));
  const auto split = platform::split_file_name(chosen);
  if (!split) return fail(std::string(kInvalidPath));
  const auto extension = platform::file_extension(split->name);
  if (!extension || !core::is_valid_utf8(*extension) ||
      !platform::equals_ignoring_ascii_case(*extension, required_extension)) {
    return fail(std::string(kInvalidPath));
  }
  if (split->name.find(':') != std::string::npos) return fail(std::string(kInvalidPath));
  if (split->parent.empty()) return fail(std::string(kInvalidPath));

  auto parent = platform::canonical_path(split->parent);
  if (!parent) return fail(write_code(parent.error()));
  auto guarded = platform::canonical_path(protected_dir);
  if (!guarded) return fail(write_code(guarded.error()));
  if (platform::is_same_or_inside(*parent, *guarded)) return fail(std::string(kInvalidPath));

  std::string destination = platform::join_path(*parent, split->name);
  struct stat info {};
  if (::lstat(destination.c_str(), &info) == 0) return fail(std::string(kFileExists));
  return destination;
}

Status write_new_file(std::string_view destination, std::string_view bytes) {
  auto file = platform::open_file(destination, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kNewFileMode);
  if (!file) return fail(write_code(file.error()));

  auto discard = [&](int error) -> Status {
    file->reset();
    (void)platform::remove_file(destination);
    return fail(write_code(error));
  };
  if (auto written = platform::write_all(file->get(), bytes); !written) return discard(written.error());
  if (auto synced = platform::sync_file(file->get()); !synced) return discard(synced.error());
  if (::close(file->release()) != 0) {
    const int error = errno;
    (void)platform::remove_file(destination);
    return fail(write_code(error));
  }
  // The new name itself is made durable as well; a folder that cannot be synced changes nothing.
  if (const auto split = platform::split_file_name(destination); split && !split->parent.empty()) {
    (void)platform::sync_directory(split->parent);
  }
  return {};
}

}  // namespace tavrel::files
