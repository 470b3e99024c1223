#include "backup/restore_recovery.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace tavrel::backup {

namespace {
constexpr const char* kStorage = "STORAGE";
}  // namespace

Status recover_interrupted_restore(const std::filesystem::path& data_dir) {
  const std::filesystem::path journal = data_dir / kRestoreJournalName;
  const std::string& native = journal.native();
  if (native.find('\0') != std::string::npos) return fail(std::string(kStorage));

  struct stat info {};
  if (::lstat(native.c_str(), &info) != 0) {
    // Only "no such file" means there is no journal; any other error stops the start-up.
    if (errno == ENOENT) return {};
    return fail(std::string(kStorage));
  }
  // A journal is present. Replaying or rolling back a restore is the restore code's work; until it
  // is in place, refuse to open a dataset that may be half replaced.
  return fail(std::string(kStorage));
}

}  // namespace tavrel::backup
