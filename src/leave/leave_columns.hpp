#pragma once

// Strict column reads of the leave tables beyond the attendance ones: a value of another storage
// class throws db::SqliteError like a failed statement, so the row is left out.

#include <cstdint>

#include "database/sqlite.hpp"

namespace tavrel::leave {

std::int64_t read_int64(const db::Statement& row, int column);

// A flag column: true exactly when it holds the integer 1 (read as a 32-bit integer).
bool read_flag(const db::Statement& row, int column);

}  // namespace tavrel::leave
