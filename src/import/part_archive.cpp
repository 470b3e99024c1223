/*
 * Opens an archive held in memory with libzip and reads its entries by index, refusing encrypted
 * entries and entries whose inflated size differs from the size the directory declares. open
 * builds a read-only archive over the caller's bytes; the buffer source refers to them without
 * copying, so they must outlive the PartArchive. entry, read and read_blocks all reach the archive
 * by index, which find gives for a name. read and read_blocks both run read_into's one streaming
 * loop, either collecting the blocks into a string or handing each to a callback.
 */
#include "import/part_archive.hpp"

#include <algorithm>
#include <limits>

#include "import/import_errors.hpp"

namespace tavrel::import {

namespace {

// Deleter so that every early return closes an opened entry.
struct CloseFile {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, CloseFile>;

// Bytes asked of the decompressor per call (and handed on at once): large enough that a long token
// split across blocks is seldom parsed again from its start.
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

Result<PartArchive> PartArchive::open(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_error_fini(&error);
  if (source == nullptr) return fail(std::string(kImportInvalidFile));
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    // Until zip_open_from_source succeeds the source is still ours to free; afterwards the archive
    // owns it.
    zip_source_free(source);
    return fail(std::string(kImportInvalidFile));
  }
  std::unique_ptr<zip_t, Close> owned(archive);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return fail(std::string(kImportInvalidFile));
  return PartArchive(std::move(owned), static_cast<std::size_t>(count));
}

Result<PartEntry> PartArchive::entry(std::size_t index) const {
  const auto at = static_cast<zip_uint64_t>(index);
  zip_stat_t stat;
  zip_stat_init(&stat);
  // ZIP_FL_ENC_RAW keeps names as stored, with no encoding conversion, so they compare with find's
  // lookups byte for byte.
  if (zip_stat_index(archive_.get(), at, ZIP_FL_ENC_RAW, &stat) != 0) return fail(std::string(kImportInvalidFile));
  if ((stat.valid & ZIP_STAT_NAME) == 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
    return fail(std::string(kImportInvalidFile));
  }
  // An entry is refused as encrypted only when libzip reports its encryption method.
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
    return fail(std::string(kImportInvalidFile));
  }
  // Opened and closed at once only to prove the entry can be read, for example that its
  // compression method is supported.
  EntryFile file(zip_fopen_index(archive_.get(), at, 0));
  if (!file) return fail(std::string(kImportInvalidFile));
  return PartEntry{std::string(stat.name), stat.size};
}

Result<std::string> PartArchive::read(std::size_t index, std::size_t cap) const {
  std::string bytes;
  auto read = read_blocks(index, cap, [&bytes](std::string_view block) { bytes += block; });
  if (!read) return fail(std::move(read).error());
  return bytes;
}

Result<std::uint64_t> PartArchive::read_blocks(std::size_t index, std::size_t cap,
                                               const std::function<void(std::string_view)>& sink) const {
  class BlockSink final : public PartSink {
   public:
    explicit BlockSink(const std::function<void(std::string_view)>& sink) : sink_(sink), block_(new char[kReadChunk]) {}
    // The same block serves every call; the size asked is never above kReadChunk, and each view
    // handed to the sink lasts only until the next read.
    char* buffer(std::size_t) override { return block_.get(); }
    void filled(std::size_t count) override { sink_(std::string_view(block_.get(), count)); }

   private:
    const std::function<void(std::string_view)>& sink_;
    std::unique_ptr<char[]> block_;
  };
  BlockSink blocks(sink);
  return read_into(index, cap, blocks);
}

Result<std::uint64_t> PartArchive::read_into(std::size_t index, std::size_t cap, PartSink& sink) const {
  const auto at = static_cast<zip_uint64_t>(index);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_.get(), at, ZIP_FL_ENC_RAW, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
    return fail(std::string(kImportInvalidFile));
  }
  EntryFile file(zip_fopen_index(archive_.get(), at, 0));
  if (!file) return fail(std::string(kImportInvalidFile));
  // The bytes are counted as they inflate, and reading stops one byte past the smaller of the cap
  // and the size the directory declares: a part that inflates beyond its declared size is told
  // at once, never inflated whole. One that ends short of it is refused as well.
  const std::uint64_t bound = std::min<std::uint64_t>(cap, stat.size);
  // With a cap of 1000 and a declared size of 800, bound is 800 and limit 801, so one extra byte
  // reveals an entry that inflates past its declared size; the max check keeps bound + 1 from
  // wrapping.
  const std::uint64_t limit = bound == std::numeric_limits<std::uint64_t>::max() ? bound : bound + 1;
  std::uint64_t total = 0;
  while (total < limit) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, limit - total));
    const zip_int64_t got = zip_fread(file.get(), sink.buffer(want), want);
    if (got < 0) return fail(std::string(kImportInvalidFile));
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    sink.filled(static_cast<std::size_t>(got));
  }
  // Checked before the size test: with a cap of 1000 and a declared size of 5000, reading stops at
  // 1001 bytes and answers kImportLimit, while an 800-byte declared entry giving 801 answers
  // kImportInvalidFile.
  if (total > cap) return fail(std::string(kImportLimit));
  if (total != stat.size) return fail(std::string(kImportInvalidFile));
  return total;
}

std::optional<std::size_t> PartArchive::find(std::string_view name) const {
  const std::string text(name);
  // Exact raw name match; a negative index means no entry has that name.
  const zip_int64_t index = zip_name_locate(archive_.get(), text.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

}  // namespace tavrel::import
