#include "services/catalogue_support.hpp"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/random.hpp"

namespace tavrel::services {

namespace {

bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

[[noreturn]] void wrong_type(int column) {
  throw db::SqliteError(SQLITE_MISMATCH, "unexpected storage class in column " + std::to_string(column));
}

}  // namespace

std::string trim_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    if (!is_white_space(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(bytes, begin, previous, c);
    if (!is_white_space(c)) break;
    end = previous;
  }
  return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

void insert_catalogue_audit(db::Connection& connection, std::string_view user_id, std::string_view action,
                            std::string_view entity, std::string_view entity_id, std::string_view metadata) {
  auto statement = connection.prepare(
      "INSERT INTO audit_logs(id, user_id, action, entity, entity_id, metadata) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  statement.bind_all(platform::new_uuid_v4(), user_id, action, entity, entity_id, metadata).run();
}

std::string read_text(const db::Statement& statement, int column) {
  if (sqlite3_column_type(statement.handle(), column) != SQLITE_TEXT) wrong_type(column);
  return statement.get_text(column);
}

std::optional<std::string> read_optional_text(const db::Statement& statement, int column) {
  const int type = sqlite3_column_type(statement.handle(), column);
  if (type == SQLITE_NULL) return std::nullopt;
  if (type != SQLITE_TEXT) wrong_type(column);
  return statement.get_text(column);
}

std::int64_t read_integer(const db::Statement& statement, int column) {
  if (sqlite3_column_type(statement.handle(), column) != SQLITE_INTEGER) wrong_type(column);
  return statement.get_int64(column);
}

}  // namespace tavrel::services
