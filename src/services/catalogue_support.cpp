/*
 * Holds helpers shared by the catalogue services: one writes an audit row and the others read
 * columns with strict storage-class checks. All failures arrive as db::SqliteError, so callers
 * handle a wrong column type like a failed statement.
 */
#include "services/catalogue_support.hpp"

#include <sqlite3.h>

#include "platform/random.hpp"

namespace tavrel::services {

namespace {

[[noreturn]] void wrong_type(int column) {
  // SQLITE_MISMATCH is the code given; the message names the column index.
  throw db::SqliteError(SQLITE_MISMATCH, "unexpected storage class in column " + std::to_string(column));
}

}  // namespace

void insert_catalogue_audit(db::Connection& connection, std::string_view user_id, std::string_view action,
                            std::string_view entity, std::string_view entity_id, std::string_view metadata) {
  auto statement = connection.prepare(
      "INSERT INTO audit_logs(id, user_id, action, entity, entity_id, metadata) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  // Each audit row gets a fresh random v4 UUID as its id.
  statement.bind_all(platform::new_uuid_v4(), user_id, action, entity, entity_id, metadata).run();
}

std::string read_text(const db::Statement& statement, int column) {
  // A NULL is refused here as well; only read_optional_text accepts it.
  if (sqlite3_column_type(statement.handle(), column) != SQLITE_TEXT) wrong_type(column);
  return statement.get_text(column);
}

std::optional<std::string> read_optional_text(const db::Statement& statement, int column) {
  const int type = sqlite3_column_type(statement.handle(), column);
  // NULL is checked before the type test, so a NULL column gives nullopt instead of throwing.
  if (type == SQLITE_NULL) return std::nullopt;
  if (type != SQLITE_TEXT) wrong_type(column);
  return statement.get_text(column);
}

std::int64_t read_integer(const db::Statement& statement, int column) {
  if (sqlite3_column_type(statement.handle(), column) != SQLITE_INTEGER) wrong_type(column);
  return statement.get_int64(column);
}

}  // namespace tavrel::services
