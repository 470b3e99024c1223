/*
 * Carries out replace_file_atomically as a fixed sequence of file-layer calls: create a temporary
 * beside the target, write and sync it, close it, rename it onto the target, then sync the folder.
 * Each failure before the rename succeeds removes the temporary.
 */
#include "platform/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_system.hpp"
#include "platform/path_text.hpp"
#include "platform/random.hpp"

namespace tavrel::platform {

Result<void, int> replace_file_atomically(std::string_view target, std::string_view bytes,
                                          const AtomicWriteOptions& options) {
  if (has_nul_byte(target)) return fail(EINVAL);
  const auto split = split_file_name(target);
  if (!split) return fail(EINVAL);
  const std::string folder = split->parent.empty() ? std::string(".") : split->parent;
  // The temporary is a hidden name in the target's own folder, so the rename stays within one file
  // system, and the UUID keeps concurrent writers apart.
  const std::string temporary = join_path(folder, "." + split->name + ".tmp-" + platform::new_uuid_v4());

  // O_EXCL fails instead of reusing an existing file of that name, and O_NOFOLLOW refuses a
  // symlink planted there.
  auto file = open_file(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, options.mode);
  if (!file) return fail(file.error());
  // Closes the descriptor before unlinking, then fails with the step's errno; an error while
  // removing is ignored.
  const auto discard = [&](int error) -> Result<void, int> {
    file->reset();
    (void)remove_file(temporary);
    return fail(error);
  };
  // The mode asked for, whatever the umask.
  if (::fchmod(file->get(), options.mode) != 0) return discard(errno);
  if (auto written = write_all(file->get(), bytes); !written) return discard(written.error());
  if (auto synced = sync_file(file->get()); !synced) return discard(synced.error());
  // release hands the descriptor to close so the owner cannot close it a second time; a failing
  // close still fails the write.
  if (::close(file->release()) != 0) {
    const int error = errno;
    (void)remove_file(temporary);
    return fail(error);
  }
  if (auto moved = rename_file(temporary, target, options.replace == ReplaceMode::NoReplace); !moved) {
    (void)remove_file(temporary);
    return fail(moved.error());
  }
  // By now the rename has happened, so this failure removes nothing.
  if (auto synced = sync_directory(folder); !synced) return fail(synced.error());
  return {};
}

}  // namespace tavrel::platform
