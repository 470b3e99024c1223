#pragma once

// An immediate write transaction for the recovery code: begin and commit report failure instead of
// throwing, and a transaction that was not committed is rolled back (a failing rollback is ignored).

#include "database/sqlite.hpp"

namespace tavrel::access {

class WriteTransaction {
 public:
  explicit WriteTransaction(database::Connection& connection) : connection_(connection) {}
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  ~WriteTransaction() {
    if (!open_) return;
    try {
      connection_.exec("ROLLBACK");
    } catch (const std::exception&) {
      // The engine has already given the transaction up (and a destructor lets nothing out).
    }
  }

  bool begin() {
    try {
      connection_.exec("BEGIN IMMEDIATE");
      open_ = true;
      return true;
    } catch (const database::SqliteError&) {
      return false;
    }
  }
  // False when COMMIT fails; the transaction is then rolled back on destruction.
  bool commit() {
    try {
      connection_.exec("COMMIT");
      open_ = false;
      return true;
    } catch (const database::SqliteError&) {
      return false;
    }
  }

 private:
  database::Connection& connection_;
  bool open_ = false;
};

}  // namespace tavrel::access
