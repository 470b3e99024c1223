#pragma once

// Strict column reads of the decision, entitlement and absence queries: a value of another storage
// class throws db::SqliteError like a failed statement, so a row that cannot be read is left out
// (and a sum that left the 64-bit range, which SQLite turns into a real number, is never taken for
// an integer).

#include <cstdint>
#include <optional>
#include <string>

#include "database/sqlite.hpp"

namespace tavrel::leave::columns {

std::int64_t read_int64(const db::Statement& row, int column);
std::string read_text(const db::Statement& row, int column);
std::optional<std::string> read_optional_text(const db::Statement& row, int column);
// True only for the integer 1; another storage class is unreadable.
bool read_flag(const db::Statement& row, int column);

}  // namespace tavrel::leave::columns
