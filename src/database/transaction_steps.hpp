#pragma once

#include <optional>
#include <string_view>

#include "database/sqlite.hpp"

namespace tavrel::database {

// Opens `transaction` on the connection with the given opening statement; false when the
// engine refuses. The transaction rolls back when it goes out of scope uncommitted.
inline bool begin_transaction(std::optional<Transaction>& transaction, Connection& connection, std::string_view begin) {
  try {
    transaction.emplace(connection, begin);
    return true;
  } catch (const SqliteError&) {
    return false;
  }
}

// Commits; false when COMMIT fails (the transaction is then rolled back on destruction).
inline bool commit_transaction(std::optional<Transaction>& transaction) {
  try {
    transaction->commit();
    return true;
  } catch (const SqliteError&) {
    return false;
  }
}

// Whether a bulk write must stop after a failed step and keep nothing of the call: a failure that is
// not a row's own (database::is_row_error) has been met on the connection since its transaction began, or
// the engine has rolled that transaction back by itself. Writing on would commit the rows that
// follow one by one.
inline bool bulk_write_must_stop(const Connection& connection) {
  return connection.database_failure() != 0 || !connection.in_transaction();
}

}  // namespace tavrel::database
