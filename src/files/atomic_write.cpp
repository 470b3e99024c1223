/*
 * Rejects a target containing a NUL byte or having no file name, then hands the write to the
 * platform's atomic replacement.
 */
#include "files/atomic_write.hpp"

#include "files/file_errors.hpp"
#include "platform/path_text.hpp"

namespace tavrel::files {

Status write_file_atomically(std::string_view target, std::string_view bytes,
                             const platform::AtomicWriteOptions& options) {
  if (platform::has_nul_byte(target) || !platform::split_file_name(target)) return fail(std::string(kInvalidPath));
  if (auto written = platform::replace_file_atomically(target, bytes, options); !written) {
    // Platform failures become file-layer messages for the write direction.
    return fail(map_file_error(written.error(), FileDirection::Write));
  }
  return {};
}

}  // namespace tavrel::files
