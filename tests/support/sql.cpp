#include "support/sql.hpp"

#include <stdexcept>

namespace tavrel::test_support {

namespace {
std::string cell(const db::Statement& statement, int column) {
  return statement.is_null(column) ? std::string("NULL") : statement.get_text(column);
}
}  // namespace

std::vector<std::string> column_texts(db::Connection& connection, std::string_view sql) {
  db::Statement statement = connection.prepare_uncached(sql);
  std::vector<std::string> out;
  while (statement.step()) out.push_back(cell(statement, 0));
  return out;
}

std::vector<std::string> rows(db::Connection& connection, std::string_view sql) {
  db::Statement statement = connection.prepare_uncached(sql);
  std::vector<std::string> out;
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

std::int64_t scalar_int(db::Connection& connection, std::string_view sql) {
  db::Statement statement = connection.prepare_uncached(sql);
  if (!statement.step()) throw std::runtime_error("no row: " + std::string(sql));
  return statement.get_int64(0);
}

std::string first_text(db::Connection& connection, std::string_view sql) {
  db::Statement statement = connection.prepare_uncached(sql);
  return statement.step() ? cell(statement, 0) : std::string("<no row>");
}

std::int64_t first_number(db::Connection& connection, std::string_view sql) {
  db::Statement statement = connection.prepare_uncached(sql);
  return statement.step() ? statement.get_int64(0) : -1;
}

db::Connection open_memory_database() {
  db::Connection connection = db::Connection::open(
      ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  connection.exec("PRAGMA foreign_keys = ON;");
  return connection;
}

}  // namespace tavrel::test_support
