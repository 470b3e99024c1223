#pragma once

// Guarded reads of files the user picked and exclusive writes to places the user picked.
// Every failure is exactly one of the codes of file_errors.hpp.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "files/file_errors.hpp"

namespace tavrel::files {

// The clock-export reader's fixed limit: 16 MiB.
inline constexpr std::uint64_t kTextFileLimitBytes = 16ULL * 1024 * 1024;

// Reads a whole file: the path must be absolute, name a file without a colon whose extension is one
// of `allowed_extensions` (ASCII case ignored), and be a regular file (a link, a directory, a FIFO or
// a device at the last component is "INVALID_PATH"); more than `limit` bytes is "FILE_TOO_LARGE".
// Answers the bytes.
Result<std::string> read_checked_file(std::string_view path, const std::vector<std::string>& allowed_extensions,
                                      std::uint64_t limit);

// A clock export ("csv", "txt", "dat", at most 16 MiB) decoded to UTF-8: UTF-16 when it begins with a
// byte-order mark (either order), else UTF-8 with a leading UTF-8 mark dropped; invalid sequences
// become U+FFFD.
Result<std::string> read_text_file_utf16_aware(std::string_view path);

// Checks a destination chosen in a save dialog: absolute, the required extension (ASCII case ignored),
// no colon in the file name, an existing parent that is neither `protected_dir` nor below it (links
// resolved), nothing standing at the destination. Answers canonical parent + file name.
Result<std::string> validate_save_path(std::string_view protected_dir, std::string_view chosen,
                                       std::string_view required_extension);

// Creates the file (never replacing anything), writes every byte and syncs it to disk; removes the
// partial file when writing or syncing fails.
Status write_new_file(std::string_view destination, std::string_view bytes);

// Decoders used by the text reader (exposed for tests).
std::string decode_utf8_lossy(std::string_view bytes);
std::string decode_utf16_lossy(std::string_view bytes, bool little_endian);

}  // namespace tavrel::files
