#pragma once

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace tavrel::platform {

// The application identifier: the name of the application's folders.
inline constexpr const char* kApplicationIdentifier = "com.tavrel.orvanta";

// $XDG_DATA_HOME/<id> (default ~/.local/share/<id>): the data directory (roaming data).
Result<std::filesystem::path> data_directory();
// $XDG_STATE_HOME/<id> (default ~/.local/state/<id>): local application data (web-view profile).
Result<std::filesystem::path> local_data_directory();
// $XDG_CONFIG_HOME/<id> (default ~/.config/<id>): the protection key and the installation identifier.
Result<std::filesystem::path> config_directory();
// $XDG_CACHE_HOME/<id> (default ~/.cache/<id>).
Result<std::filesystem::path> cache_directory();

// The path made absolute against the working directory; the system's message when that directory
// cannot be read.
Result<std::filesystem::path> absolute_path(const std::filesystem::path& path);

}  // namespace tavrel::platform
