#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tavrel::database {

// A failed call into the database engine. Carries the engine's (extended) result code.
class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class Connection;

// Whether a failed write is the fault of the row being written (its values broke a constraint, or
// are too big or of the wrong type), rather than of the database (the disk or the database is full,
// an I/O error, no memory, a lock, damage ...). After a failure of the second kind the engine may
// have rolled the whole transaction back by itself, so a bulk write cannot skip the row and go on.
bool is_row_error(int code);

// A prepared statement. Binding indexes are 1-based, column indexes 0-based.
// A statement taken from a connection's cache is reset and handed back when it is destroyed.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind_blob(int index, const void* data, std::size_t size);
  template <typename T>
  Statement& bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, nullptr);
    return bind(index, *value);
  }

  // Binds every argument in order, starting at index 1.
  template <typename... Args>
  Statement& bind_all(const Args&... args) {
    int index = 1;
    (bind(index++, args), ...);
    return *this;
  }

  // Advances to the next row; false when the statement is done.
  bool step();
  // Runs the statement to completion, ignoring any rows.
  void run();
  void reset();

  int column_count() const;
  bool is_null(int column) const;
  std::int64_t get_int64(int column) const;
  int get_int(int column) const { return static_cast<int>(get_int64(column)); }
  double get_double(int column) const;
  // The column as text. Text that is not well-formed UTF-8 (only a file changed by hand holds it)
  // throws SqliteError (SQLITE_MISMATCH) as an unreadable column does: the caller answers its own
  // failure, or leaves the row out where a list reads leniently. get_blob gives the bytes as stored.
  std::string get_text(int column) const;
  // The same text without a copy; valid until the statement steps, resets or ends.
  std::string_view get_text_view(int column) const;
  std::optional<std::string> get_optional_text(int column) const;
  std::optional<std::int64_t> get_optional_int64(int column) const;
  std::optional<double> get_optional_double(int column) const;
  std::string get_blob(int column) const;
  std::string column_name(int column) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, Connection* owner, bool cached) : stmt_(stmt), owner_(owner), cached_(cached) {}
  void release() noexcept;
  void check(int rc) const;

  sqlite3_stmt* stmt_ = nullptr;
  Connection* owner_ = nullptr;
  bool cached_ = false;
};

// One open database connection with a small cache of prepared statements.
class Connection {
 public:
  static constexpr std::size_t kStatementCacheCapacity = 16;

  Connection() = default;
  // Opens `path` with the given sqlite3_open_v2 flags. Throws SqliteError.
  static Connection open(const std::string& path, int flags);

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  ~Connection();

  bool is_open() const { return db_ != nullptr; }
  // Empties the statement cache, then closes the engine's connection.
  void close() noexcept;

  // Runs one or more statements without results. Throws SqliteError.
  void exec(std::string_view sql);
  // Prepares a statement through the cache (reset and returned to the cache when destroyed).
  Statement prepare(std::string_view sql);
  // Prepares a statement outside the cache.
  Statement prepare_uncached(std::string_view sql);

  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;
  bool in_transaction() const;
  std::string error_message() const;
  // The first failure met by a call on this connection that was not a row's own (is_row_error),
  // since the connection opened or its last BEGIN through Transaction; 0 when none. A bulk write
  // sees through it a failure that a callee caught and dropped.
  int database_failure() const { return database_failure_; }
  sqlite3* handle() const { return db_; }

 private:
  friend class Statement;
  friend class Transaction;
  explicit Connection(sqlite3* db) : db_(db) {}
  void give_back(sqlite3_stmt* stmt) noexcept;
  // Throws the engine's error for `rc`, noting a failure that is not a row's own first.
  [[noreturn]] void throw_failure(int rc);

  struct CacheEntry {
    std::string sql;
    sqlite3_stmt* stmt;
  };
  sqlite3* db_ = nullptr;
  std::list<CacheEntry> cache_;  // most recently returned first
  int database_failure_ = 0;
};

// Runs a function inside a transaction. "BEGIN" or "BEGIN IMMEDIATE" is the opening statement.
// Commits when the function returns normally; rolls back (ignoring rollback errors) when it throws
// or when it is destroyed uncommitted.
class Transaction {
 public:
  explicit Transaction(Connection& connection, std::string_view begin = "BEGIN");
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();
  void rollback() noexcept;

 private:
  Connection& connection_;
  bool open_ = false;
};

}  // namespace tavrel::database
