#include "employees/managed_folders.hpp"

#include <filesystem>
#include <system_error>

#include "platform/private_files.hpp"

namespace tavrel::employees {

bool make_managed_folder(const std::string& folder) {
  if (!platform::create_private_folder(folder)) return false;
  // What stands at the name, a link not followed: the creation takes any existing entry for done.
  std::error_code error;
  const auto status = std::filesystem::symlink_status(folder, error);
  return !error && std::filesystem::is_directory(status);
}

}  // namespace tavrel::employees
