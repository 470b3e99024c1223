// Outside bytes as a backup archive file chosen for a restore: written into a fresh data directory's
// neighbourhood and checked by verify_backup_archive. Whatever the bytes, the run leaves no staging
// folder behind and a staged result holds its database.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "backup/archive_format.hpp"
#include "backup/archive_verification.hpp"
#include "backup/staging.hpp"

namespace {

// Inputs above this are not archives worth reading here.
constexpr std::size_t kMaxInputBytes = 1 << 20;

struct Workspace {
  std::filesystem::path root;
  std::filesystem::path data_dir;
  std::filesystem::path archive;
  Workspace() {
    char pattern[] = "/tmp/backup-archive-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) __builtin_trap();
    root = pattern;
    data_dir = root / "data";
    archive = root / "chosen.tavrel-backup";
    std::filesystem::create_directories(data_dir);
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

bool staging_is_empty(const std::filesystem::path& data_dir) {
  const auto staging = data_dir / tavrel::backup::kStagingFolderName;
  std::error_code error;
  return !std::filesystem::exists(staging, error) || std::filesystem::is_empty(staging, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return -1;
  static const Workspace workspace;
  {
    std::ofstream out(workspace.archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  {
    auto staged = tavrel::backup::verify_backup_archive(workspace.data_dir, workspace.archive);
    if (staged.ok() &&
        !std::filesystem::exists(staged->staging.path() / std::string(tavrel::backup::kDatabaseMember))) {
      __builtin_trap();
    }
    if (!staged.ok() && !staging_is_empty(workspace.data_dir)) __builtin_trap();
  }
  if (!staging_is_empty(workspace.data_dir)) __builtin_trap();
  return 0;
}
