/*
 * Reads a column only after checking its SQLite storage class, so a mismatched value throws
 * db::SqliteError instead of being converted; the optional and flag readers are built on the text
 * and integer readers.
 */
#include "leave/decision_columns.hpp"

namespace tavrel::leave::columns {

namespace {

// The message carries the zero-based column index, and the error code is always SQLITE_MISMATCH.
[[noreturn]] void unreadable(int column) {
  throw db::SqliteError(SQLITE_MISMATCH, "unreadable leave column " + std::to_string(column));
}

}  // namespace

std::int64_t read_int64(const db::Statement& row, int column) {
  if (sqlite3_column_type(row.handle(), column) != SQLITE_INTEGER) unreadable(column);
  return row.get_int64(column);
}

std::string read_text(const db::Statement& row, int column) {
  if (sqlite3_column_type(row.handle(), column) != SQLITE_TEXT) unreadable(column);
  return row.get_text(column);
}

std::optional<std::string> read_optional_text(const db::Statement& row, int column) {
  // NULL is tested first, so only a non-null value of another storage class throws.
  if (row.is_null(column)) return std::nullopt;
  return read_text(row, column);
}

bool read_flag(const db::Statement& row, int column) { return read_int64(row, column) == 1; }

}  // namespace tavrel::leave::columns
