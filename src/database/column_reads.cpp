/*
 * Each strict reader checks the column's SQLite storage class, and for 32-bit values the range,
 * before reading. Any mismatch throws SqliteError with SQLITE_MISMATCH through one helper, so
 * for_each_readable_row skips the row instead of misreading it.
 */
#include "database/column_reads.hpp"

#include <limits>

namespace tavrel::database {

namespace {

[[noreturn]] void unreadable(int column) {
  throw SqliteError(SQLITE_MISMATCH, "unreadable column " + std::to_string(column));
}

}  // namespace

std::int64_t read_int64(const Statement& row, int column) {
  if (sqlite3_column_type(row.handle(), column) != SQLITE_INTEGER) unreadable(column);
  return row.get_int64(column);
}

std::int32_t read_int32(const Statement& row, int column) {
  const std::int64_t value = read_int64(row, column);
  // Example: 3000000000 passes the integer check but exceeds 2147483647, so it throws rather than
  // wrapping to a negative number.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    unreadable(column);
  }
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> read_optional_int32(const Statement& row, int column) {
  // NULL is tested first because the integer storage-class check in read_int64 would reject it.
  if (row.is_null(column)) return std::nullopt;
  return read_int32(row, column);
}

// 0, 2 and -1 all read false; a non-integer value throws.
bool read_flag(const Statement& row, int column) { return read_int64(row, column) == 1; }

std::string read_text(const Statement& row, int column) {
  if (sqlite3_column_type(row.handle(), column) != SQLITE_TEXT) unreadable(column);
  return row.get_text(column);
}

std::optional<std::string> read_optional_text(const Statement& row, int column) {
  if (row.is_null(column)) return std::nullopt;
  return read_text(row, column);
}

}  // namespace tavrel::database
