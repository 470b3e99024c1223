/*
 * Builds a backup archive under a partial path and moves it to its target only after reading it
 * back through verify_backup_archive. Members are written in order: the manifest text, the
 * database copied from the snapshot, then each managed file resolved under the data folder, with
 * every byte hashed and compared with its manifest entry. The partial file is synced and closed
 * before verification reopens it by path. On any failure the partial file is removed and the
 * original error is returned.
 */
#include "backup/archive_writer.hpp"


#include <vector>

#include "backup/archive_format.hpp"
#include "backup/archive_verification.hpp"
#include "backup/file_hashing.hpp"
#include "backup/file_moves.hpp"
#include "backup/managed_files.hpp"
#include "backup/zip_writer.hpp"
#include "files/file_entries.hpp"
#include "platform/file_system.hpp"
#include "platform/sha256.hpp"

namespace tavrel::backup {

namespace {

// Owner read and write only.
constexpr mode_t kArchiveFileMode = 0600;

// Copies the source of one entry into the open member, hashing as it goes.
Result<void, BackupError> copy_entry(StoredZipWriter& writer, const Entry& entry,
                                     const std::filesystem::path& source_path) {
  auto source = files::open_for_reading(source_path.native());
  if (!source) return fail(BackupError::Storage);
  auto info = files::open_file_info(source->get());
  if (!info || info->kind != files::EntryKind::RegularFile) return fail(BackupError::Storage);
  platform::Sha256 hash;
  std::vector<char> block(kBlockBytes);
  std::uint64_t count = 0;
  for (;;) {
    auto got = files::read_block(source->get(), block.data(), block.size());
    if (!got) return fail(BackupError::Storage);
    if (*got == 0) break;
    count += *got;
    // Reading stops as soon as the file grows past the manifest's size: with entry.size 10, a file
    // now 12 bytes long gives LIMIT, while one shrunk to 8 bytes reaches the comparison below and
    // gives INVALID.
    if (count > entry.size) return fail(BackupError::Limit);
    const std::string_view bytes(block.data(), *got);
    hash.update(bytes);
    if (auto written = writer.write(bytes); !written) return written;
  }
  // A file changed after it was hashed.
  if (count != entry.size || hash.finish_hex() != entry.sha256) return fail(BackupError::Invalid);
  return {};
}

Result<void, BackupError> write_members(int fd, const Manifest& manifest, const std::filesystem::path& snapshot_path,
                                        const std::filesystem::path& data_dir) {
  StoredZipWriter writer(fd);
  auto text = write_manifest(manifest);
  if (!text) return fail(text.error());
  // A member the writer refuses is INVALID; an I/O failure while starting it is STORAGE.
  if (auto begun = writer.begin_member(kManifestMember); !begun) return begun;
  if (auto written = writer.write(*text); !written) return written;
  if (auto ended = writer.end_member(); !ended) return ended;

  auto add = [&](const Entry& entry) -> Result<void, BackupError> {
    if (auto begun = writer.begin_member(entry.path); !begun) return begun;
    // The database entry is always taken from the snapshot; every other entry is resolved under
    // data_dir.
    std::filesystem::path source = snapshot_path;
    if (entry.path != kDatabaseMember) {
      auto resolved = resolve_managed_file(data_dir, entry.path);
      if (!resolved) return fail(resolved.error());
      source = std::move(resolved).value();
    }
    if (auto copied = copy_entry(writer, entry, source); !copied) return copied;
    return writer.end_member();
  };
  if (auto added = add(manifest.database); !added) return added;
  for (const Entry& entry : manifest.files) {
    if (auto added = add(entry); !added) return added;
  }
  return writer.finish();
}

Result<void, BackupError> write_verify_move(const Manifest& manifest, const std::filesystem::path& partial_path,
                                            platform::FileDescriptor file, const std::filesystem::path& snapshot_path,
                                            const std::filesystem::path& data_dir,
                                            const std::filesystem::path& target_path) {
  if (auto written = write_members(file.get(), manifest, snapshot_path, data_dir); !written) return written;
  if (!platform::sync_file(file.get())) return fail(BackupError::Storage);
  // Closes the descriptor after the sync, so verification, which reopens the archive by path,
  // reads the finished file.
  file.reset();
  {
    // Text that is not UTF-8 is backed up as it is stored (see ArchiveTexts).
    auto verified = verify_backup_archive(data_dir, partial_path, ArchiveTexts::AsStored);
    if (!verified) return fail(verified.error());
    // Releasing the result removes the verification's staged copy.
  }
  // Only a verified archive is moved to target_path; until then the file exists only under its
  // partial name.
  return move_file_write_through(partial_path, target_path);
}

}  // namespace

std::filesystem::path partial_archive_path(const std::filesystem::path& folder, const std::string& backup_id) {
  // Backup id "X" gives "folder/.tavrel-X.partial"; the leading dot hides it from a plain Unix
  // listing.
  return folder / (".tavrel-" + backup_id + ".partial");
}

Result<Manifest, BackupError> write_backup_archive(const Manifest& manifest,
                                                   const std::filesystem::path& partial_path,
                                                   const std::filesystem::path& snapshot_path,
                                                   const std::filesystem::path& data_dir,
                                                   const std::filesystem::path& target_path) {
  auto file = files::create_new_file(partial_path.native(), kArchiveFileMode);
  if (!file) return fail(BackupError::Storage);
  auto done = write_verify_move(manifest, partial_path, std::move(file).value(), snapshot_path, data_dir,
                                target_path);
  if (!done) {
    (void)platform::remove_file(partial_path.native());
    return fail(done.error());
  }
  // The manifest returned is the one passed in.
  return manifest;
}

}  // namespace tavrel::backup
