#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace tavrel::platform {

// A file descriptor closed on destruction.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Opens the application's private configuration folder without following a link, creating it
// (0700, with its missing parents) when it is missing. The folder must be a directory owned by
// the current user; any group or other access is taken away. Fails with an errno value.
Result<UniqueFd, int> open_private_folder(const std::filesystem::path& folder);

}  // namespace tavrel::platform
