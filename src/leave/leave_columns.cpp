/*
 * Strict readers for the leave tables. read_type_flag adds a 32-bit range check on top of the
 * integer read, so a stored 4294967297 throws rather than reading as false.
 */
#include "leave/leave_columns.hpp"

#include <limits>
#include <string>

namespace tavrel::leave::columns {

std::int64_t read_int64(const db::Statement& row, int column) {
  if (sqlite3_column_type(row.handle(), column) != SQLITE_INTEGER) {
    throw db::SqliteError(SQLITE_MISMATCH, "unreadable leave column " + std::to_string(column));
  }
  return row.get_int64(column);
}

// Any integer other than 1, including 0 and 2, reads as false.
bool read_flag(const db::Statement& row, int column) { return read_int64(row, column) == 1; }

bool read_type_flag(const db::Statement& row, int column) {
  const std::int64_t value = read_int64(row, column);
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    throw db::SqliteError(SQLITE_MISMATCH, "leave type flag out of range in column " + std::to_string(column));
  }
  return value == 1;
}

}  // namespace tavrel::leave::columns
