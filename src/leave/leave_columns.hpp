#pragma once

// Strict column reads of the leave tables: a value of another storage class throws db::SqliteError
// like a failed statement, so a row that cannot be read is left out (and a sum that left the 64-bit
// range, which SQLite turns into a real number, is never taken for an integer).

#include <cstdint>

#include "attendance/column_reads.hpp"
#include "database/sqlite.hpp"

namespace tavrel::leave::columns {

std::int64_t read_int64(const db::Statement& row, int column);

// A flag column: true only for the integer 1; another storage class is unreadable.
bool read_flag(const db::Statement& row, int column);

// A leave type's flag column, kept as a 32-bit integer: a value beyond that range is unreadable too.
bool read_type_flag(const db::Statement& row, int column);

using attendance::read_optional_text;
using attendance::read_text;

}  // namespace tavrel::leave::columns
