/*
 * Wraps the engine's connection and prepared statements in move-only owners. A Connection keeps a
 * list of idle prepared statements keyed by their SQL text. prepare either takes a statement out
 * of that list or compiles a new one, and a Statement's release resets it and hands it back
 * through give_back. Failures are thrown through throw_failure or throw_error, and the connection
 * records the first failure that is not a row's own. That lets a bulk write under a Transaction
 * see it even when a callee swallowed the exception.
 */
#include "database/sqlite.hpp"

#include "core/unicode_text.hpp"

namespace tavrel::database {

namespace {

// With a connection, the message and extended code come from its last error. Without one, only the
// result code is known, and the engine's generic text for it is used.
[[noreturn]] void throw_error(sqlite3* db, int rc) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  throw SqliteError(code, message != nullptr ? message : "database error");
}

}  // namespace

bool is_row_error(int code) {
  // Extended codes keep the primary code in the low byte, so masking turns any constraint variant
  // into SQLITE_CONSTRAINT.
  switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
      return true;
    default:
      return false;
  }
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), owner_(other.owner_), cached_(other.cached_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The current statement is released first, so it goes back to its cache or is finalized rather
    // than leaked.
    release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    owner_ = other.owner_;
    cached_ = other.cached_;
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() noexcept {
  if (stmt_ == nullptr) return;
  // A cached statement goes back only while its connection is still open. After close the cache is
  // gone, so the statement is finalized instead.
  if (cached_ && owner_ != nullptr && owner_->db_ != nullptr) {
    // Reset and unbound before caching, so the next prepare of the same SQL starts from the first
    // row with no leftover values.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    owner_->give_back(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
}

void Statement::check(int rc) const {
  if (rc == SQLITE_OK) return;
  // Through the owner, the failure is also noted on the connection; throw_failure never returns.
  // The direct throw serves only a statement without an owner.
  if (owner_ != nullptr) owner_->throw_failure(rc);
  throw_error(sqlite3_db_handle(stmt_), rc);
}

Statement& Statement::bind(int index, std::nullptr_t) {
  check(sqlite3_bind_null(stmt_, index));
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind_blob(int index, const void* data, std::size_t size) {
  check(sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT));
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  // Any other code is an error, and check throws for every code except SQLITE_OK.
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  check(rc);
  return false;
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::get_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::get_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::get_text(int column) const { return std::string(get_text_view(column)); }

std::string_view Statement::get_text_view(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  // A NULL column gives an empty view, not a throw.
  if (text == nullptr) return {};
  const std::string_view view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
  if (!core::is_valid_utf8(view)) throw SqliteError(SQLITE_MISMATCH, "text column is not UTF-8");
  return view;
}

std::optional<std::string> Statement::get_optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_text(column);
}

std::optional<std::int64_t> Statement::get_optional_int64(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_int64(column);
}

std::optional<double> Statement::get_optional_double(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_double(column);
}

std::string Statement::get_blob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr) return {};
  return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name != nullptr ? name : "";
}

// ---- Connection ----

Connection Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  // The engine can hand back a handle even when opening fails. The message is copied before the
  // handle is closed, because the message lives in that handle.
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close_v2(db);
    throw SqliteError(code, message);
  }
  // Extended result codes are switched on, so SqliteError and database_failure carry the specific
  // kind of failure, not just its primary class.
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      cache_(std::move(other.cache_)),
      database_failure_(std::exchange(other.database_failure_, 0)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // Closing first finalizes this connection's cached statements before the other's handle and
    // cache move in.
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    database_failure_ = std::exchange(other.database_failure_, 0);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
  // Only idle statements sit in the cache. A Statement still in use finalizes itself later,
  // because its release sees db_ null; sqlite3_close_v2 defers the real close until then.
  for (auto& entry : cache_) sqlite3_finalize(entry.stmt);
  cache_.clear();
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void Connection::exec(std::string_view sql) {
  const std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string what = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    const int code = sqlite3_extended_errcode(db_);
    // Only the first non-row failure since the last Transaction began is kept; later failures
    // never overwrite it.
    if (database_failure_ == 0 && !is_row_error(code)) database_failure_ = code;
    throw SqliteError(code, what);
  }
}

Statement Connection::prepare(std::string_view sql) {
  // A linear search by exact SQL text. A hit is taken out of the list, so one engine statement is
  // never held by two Statements. A second prepare of the same text while the first is still out
  // compiles a fresh statement.
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->sql == sql) {
      sqlite3_stmt* stmt = it->stmt;
      cache_.erase(it);
      return Statement(stmt, this, true);
    }
  }
  sqlite3_stmt* stmt = nullptr;
  // SQLITE_PREPARE_PERSISTENT tells the engine the statement will be kept and reused.
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                    nullptr);
  if (rc != SQLITE_OK) throw_failure(rc);
  return Statement(stmt, this, true);
}

Statement Connection::prepare_uncached(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Prepared without the persistence hint and marked uncached, so release finalizes it instead of
  // caching it.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) throw_failure(rc);
  return Statement(stmt, this, false);
}

void Connection::throw_failure(int rc) {
  const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : rc;
  if (database_failure_ == 0 && !is_row_error(code)) database_failure_ = code;
  throw_error(db_, rc);
}

void Connection::give_back(sqlite3_stmt* stmt) noexcept {
  // The cache key is read back from the statement's own SQL text, so it matches the text prepare
  // later compares against.
  const char* sql = sqlite3_sql(stmt);
  try {
    cache_.push_front(CacheEntry{sql != nullptr ? sql : "", stmt});
  } catch (...) {
    // noexcept: a statement the cache cannot take is finalized instead.
    sqlite3_finalize(stmt);
    return;
  }
  // New entries go in at the front, so the back holds the least recently returned. For example, a
  // 17th idle statement pushes the oldest out and finalizes it.
  while (cache_.size() > kStatementCacheCapacity) {
    sqlite3_finalize(cache_.back().stmt);
    cache_.pop_back();
  }
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// Autocommit off means a transaction is open. If the engine rolls a transaction back by itself,
// this turns false.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::string Connection::error_message() const { return db_ != nullptr ? sqlite3_errmsg(db_) : ""; }

// ---- Transaction ----

Transaction::Transaction(Connection& connection, std::string_view begin) : connection_(connection) {
  connection_.exec(begin);
  // Cleared only after BEGIN succeeds, so database_failure reports failures inside this
  // transaction alone. A failed BEGIN throws first, leaving open_ false and the old value in
  // place.
  connection_.database_failure_ = 0;
  open_ = true;
}

Transaction::~Transaction() { rollback(); }

void Transaction::commit() {
  connection_.exec("COMMIT");
  // If COMMIT throws, open_ stays true and the destructor rolls back.
  open_ = false;
}

void Transaction::rollback() noexcept {
  if (!open_) return;
  // Cleared before the attempt, so a ROLLBACK that throws is not tried again.
  open_ = false;
  try {
    connection_.exec("ROLLBACK");
  } catch (...) {
    // noexcept (it runs from the destructor): a failed ROLLBACK leaves the engine to end the transaction.
  }
}

}  // namespace tavrel::database
