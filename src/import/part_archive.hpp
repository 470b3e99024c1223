#pragma once

// A ZIP archive read from bytes in memory (libzip): entries by index in central-directory order,
// each read with a cap so that a part that inflates beyond it is told without being read whole.
// The bytes must outlive the archive.

#include <zip.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrel::import {

struct PartEntry {
  std::string name;                  // as stored in the archive
  std::uint64_t declared_size = 0;   // the uncompressed size the directory declares
};

// Where PartArchive::read_into puts an entry's bytes as they inflate: buffer(size) answers room for
// `size` bytes, filled(count) is told how many of them were written there.
class PartSink {
 public:
  virtual ~PartSink() = default;
  virtual char* buffer(std::size_t size) = 0;
  virtual void filled(std::size_t count) = 0;
};

class PartArchive {
 public:
  // "IMPORT_INVALID_FILE" when the bytes are not a ZIP archive libzip can open.
  static Result<PartArchive> open(std::string_view bytes);

  std::size_t entry_count() const { return count_; }

  // Opens entry `index` to prove it can be read (a damaged header, an unsupported compression
  // method or an encrypted entry fail: "IMPORT_INVALID_FILE") and answers its name and size.
  Result<PartEntry> entry(std::size_t index) const;

  // The decompressed bytes of entry `index`: "IMPORT_INVALID_FILE" when it cannot be read
  // (corrupt data, a checksum mismatch) or does not inflate to the size the directory declares,
  // "IMPORT_LIMIT" when it holds more than `cap` bytes. Neither is inflated past the first byte too
  // many, so the declared sizes bound what reading an archive costs.
  Result<std::string> read(std::size_t index, std::size_t cap) const;

  // The same checks as read(), the bytes handed to `sink` as they inflate, a block at a time, so
  // that a part is never held whole. Answers the number of bytes inflated.
  Result<std::uint64_t> read_blocks(std::size_t index, std::size_t cap,
                                    const std::function<void(std::string_view)>& sink) const;

  // The same checks as read(), the bytes inflated straight into the room `sink` gives, a block at a
  // time, so that they are not copied again before their reader sees them.
  Result<std::uint64_t> read_into(std::size_t index, std::size_t cap, PartSink& sink) const;

  // The index of the entry stored under exactly `name`.
  std::optional<std::size_t> find(std::string_view name) const;

 private:
  struct Close {
    void operator()(zip_t* archive) const { zip_discard(archive); }
  };
  PartArchive(std::unique_ptr<zip_t, Close> archive, std::size_t count) : archive_(std::move(archive)), count_(count) {}

  std::unique_ptr<zip_t, Close> archive_;
  std::size_t count_ = 0;
};

}  // namespace tavrel::import
