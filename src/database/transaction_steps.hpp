#pragma once

#include <optional>
#include <string_view>

#include "database/sqlite.hpp"

namespace tavrel::services {

// Opens `transaction` on the connection with the given opening statement; false when the
// engine refuses. The transaction rolls back when it goes out of scope uncommitted.
inline bool begin_transaction(std::optional<db::Transaction>& transaction, db::Connection& connection,
                              std::string_view begin) {
  try {
    transaction.emplace(connection, begin);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Commits; false when COMMIT fails (the transaction is then rolled back on destruction).
inline bool commit_transaction(std::optional<db::Transaction>& transaction) {
  try {
    transaction->commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tavrel::services
