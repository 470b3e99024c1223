#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/sqlite.hpp"

namespace tavrel::organisation {

inline constexpr const char* kSettingReadFailed = "Unable to read application setting.";

// One key of application_settings: its value, nothing when the key has no row, or
// "Unable to read application setting.". Opens no transaction, so it may run inside the caller's.
Result<std::optional<std::string>> read_application_setting(database::Connection& connection, std::string_view key);

}  // namespace tavrel::organisation
