#pragma once

// Checks and managed copies of the files a user picks to become a document, a photo or the logo.
// Each failure is one fixed French message, passed on unchanged by every caller.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrel::files {

// 20 MiB: a file of exactly this size is accepted, one byte more is refused.
inline constexpr std::uint64_t kMaxUploadBytes = 20ULL * 1024 * 1024;

inline constexpr const char* kInvalidFileReference = "Référence de fichier invalide.";
inline constexpr const char* kFormatNotAllowed = "Format de fichier non autorisé.";
inline constexpr const char* kFileUnavailable = "Fichier indisponible.";
inline constexpr const char* kFileInvalidOrTooLarge = "Fichier invalide ou supérieur à 20 Mo.";
inline constexpr const char* kUnableToSaveFile = "Impossible d\u2019enregistrer le fichier.";

enum class UploadKind { Images, Documents };

// A copied file that is deleted again unless its owner keeps it (after the owner's commit).
// Move-only; exactly one owner.
class CopiedUpload {
 public:
  explicit CopiedUpload(std::string path) : path_(std::move(path)) {}
  CopiedUpload(const CopiedUpload&) = delete;
  CopiedUpload& operator=(const CopiedUpload&) = delete;
  CopiedUpload(CopiedUpload&& other) noexcept : path_(std::move(other.path_)), kept_(other.kept_) { other.kept_ = true; }
  CopiedUpload& operator=(CopiedUpload&& other) noexcept;
  ~CopiedUpload() { discard(); }

  // The destination exactly as the caller gave it.
  const std::string& path() const { return path_; }
  bool kept() const { return kept_; }
  // From now on the file stays.
  void keep() { kept_ = true; }

 private:
  void discard() noexcept;
  std::string path_;
  bool kept_ = false;
};

// An identifier that becomes part of a file or folder name: 1 to 128 bytes of ASCII letters, digits,
// "-", "_" and ".", not ending in "." or a blank, one plain name, not a reserved device name.
Status sanitize_file_reference(std::string_view value);

// Checks a picked file: an allowed extension (answered in lower case), an existing regular file
// (links followed) of at most 20 MiB.
Result<std::string> validate_source_file(std::string_view path, UploadKind kind);

// Copies `source` to the new file `destination`, whose folder must lie inside `root` (links resolved);
// never replaces anything; reads at most 20 MiB + 1 byte and syncs the copy to disk.
Result<CopiedUpload> copy_upload_file(std::string_view root, std::string_view source, std::string_view destination);

}  // namespace tavrel::files
