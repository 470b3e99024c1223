#include "backup/restore_recovery.hpp"

#include <string>

#include "files/file_system.hpp"

namespace tavrel::backup {

namespace {
constexpr const char* kStorage = "STORAGE";
}  // namespace

Status recover_interrupted_restore(const std::filesystem::path& data_dir) {
  const std::filesystem::path journal = data_dir / kRestoreJournalName;
  // Only "no such file" means there is no journal (a dangling link is one); any other error stops
  // the start-up.
  auto present = native_files::entry_exists(journal.native());
  if (!present) return fail(std::string(kStorage));
  if (!present.value()) return {};
  // A journal is present. Replaying or rolling back a restore is the restore code's work; until it
  // is in place, refuse to open a dataset that may be half replaced.
  return fail(std::string(kStorage));
}

}  // namespace tavrel::backup
