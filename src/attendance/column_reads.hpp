#pragma once

// Strict column reads of the attendance tables: a value of another storage class (or out of the
// 32-bit range) throws db::SqliteError like a failed statement.

#include <cstdint>
#include <optional>
#include <string>

#include "database/sqlite.hpp"

namespace tavrel::attendance {

std::int32_t read_int32(const db::Statement& row, int column);
std::optional<std::int32_t> read_optional_int32(const db::Statement& row, int column);
std::string read_text(const db::Statement& row, int column);
std::optional<std::string> read_optional_text(const db::Statement& row, int column);

}  // namespace tavrel::attendance
