/*
 * Reads attendance columns strictly by checking SQLite's storage class before converting. A
 * mismatch, or an integer outside 32 bits, throws db::SqliteError with SQLITE_MISMATCH, so callers
 * that already catch failed statements handle bad data the same way. The optional readers map NULL
 * to nothing and otherwise defer to the strict readers.
 */
#include "attendance/column_reads.hpp"

#include <limits>

namespace tavrel::attendance {

namespace {

[[noreturn]] void unreadable(int column) {
  throw db::SqliteError(SQLITE_MISMATCH, "unreadable attendance column " + std::to_string(column));
}

}  // namespace

std::int32_t read_int32(const db::Statement& row, int column) {
  // A REAL or TEXT value is refused, not converted, so 7.5 or '7' never becomes 7.
  if (sqlite3_column_type(row.handle(), column) != SQLITE_INTEGER) unreadable(column);
  const std::int64_t value = row.get_int64(column);
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    unreadable(column);
  }
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> read_optional_int32(const db::Statement& row, int column) {
  if (row.is_null(column)) return std::nullopt;
  return read_int32(row, column);
}

std::string read_text(const db::Statement& row, int column) {
  if (sqlite3_column_type(row.handle(), column) != SQLITE_TEXT) unreadable(column);
  return row.get_text(column);
}

std::optional<std::string> read_optional_text(const db::Statement& row, int column) {
  if (row.is_null(column)) return std::nullopt;
  return read_text(row, column);
}

}  // namespace tavrel::attendance
