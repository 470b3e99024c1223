/*
 * Runs ad hoc SQL text and turns the results into strings or integers for assertions. Every helper
 * prepares its statement uncached, because each test passes different SQL. The shared cell helper
 * renders an SQL NULL as the word "NULL".
 */
#include "support/sql.hpp"

#include <stdexcept>

namespace tavrel::test_support {

namespace {
std::string cell(const database::Statement& statement, int column) {
  return statement.is_null(column) ? std::string("NULL") : statement.get_text(column);
}
}  // namespace

// Only column 0 is read; any other columns are ignored.
std::vector<std::string> column_texts(database::Connection& connection, std::string_view sql) {
  database::Statement statement = connection.prepare_uncached(sql);
  std::vector<std::string> out;
  while (statement.step()) out.push_back(cell(statement, 0));
  return out;
}

std::vector<std::string> rows(database::Connection& connection, std::string_view sql) {
  database::Statement statement = connection.prepare_uncached(sql);
  std::vector<std::string> out;
  // Example: a row (2, NULL, 'a') becomes "2|NULL|a". A row with a single column has no separator.
  while (statement.step()) {
    std::string row;
    for (int column = 0; column < statement.column_count(); ++column) {
      if (column > 0) row += '|';
      row += cell(statement, column);
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::int64_t scalar_int(database::Connection& connection, std::string_view sql) {
  database::Statement statement = connection.prepare_uncached(sql);
  // The SQL goes into the error message so a failing test shows which query returned nothing. Only
  // the first row is read.
  if (!statement.step()) throw std::runtime_error("no row: " + std::string(sql));
  return statement.get_int64(0);
}

std::string first_text(database::Connection& connection, std::string_view sql) {
  database::Statement statement = connection.prepare_uncached(sql);
  return statement.step() ? cell(statement, 0) : std::string("<no row>");
}

std::int64_t first_number(database::Connection& connection, std::string_view sql) {
  database::Statement statement = connection.prepare_uncached(sql);
  // -1 stands for "no row".
  return statement.step() ? statement.get_int64(0) : -1;
}

database::Connection open_memory_database() {
  // ":memory:" gives a database that belongs to this one connection and disappears with it.
  // Foreign keys are switched on per connection because SQLite leaves them off by default.
  database::Connection connection = database::Connection::open(
      ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  connection.exec("PRAGMA foreign_keys = ON;");
  return connection;
}

}  // namespace tavrel::test_support
