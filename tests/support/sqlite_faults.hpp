#pragma once

// Faults below the database engine, for tests only (never armed by the application).
//
// Crash points: a shim over the default SQLite file system counts every write, sync and
// truncation of every database file (the main file, the write-ahead log, journals) and can kill
// the process (SIGKILL) just before the N-th, as a crash would stop it there. Once installed it is
// the default, so every connection opened afterwards goes through it.
//
// Failing reads and writes: while a ScopedDiskFaults lives, the same shim is the file system of every
// connection opened, and a chosen read of a database file fails with SQLITE_IOERR_READ, as a disk
// answering EIO would, or every write fails with SQLITE_FULL, as a full disk would.
//
// Failing statements: while a ScopedFailFunction lives, every new connection has the SQL function
// test_fail(code), which fails its statement with that result code as a full disk (13), an I/O
// error (10) or exhausted memory (7) would; a trigger calling it makes a chosen write fail.
//
// Statements of every connection: while a ScopedConnectionSql lives, every new connection runs the
// given statements as it opens (a TEMP view named like a table hides that table from the
// connection's statements, so that a read of it can be made to fail).

#include <cstdint>
#include <functional>
#include <string>

namespace tavrel::test_support {

void install_sqlite_crash_points();
// Counts the file operations from this call; the `operation`-th (1-based) kills the process before
// it runs. 0 only counts.
void arm_sqlite_crash_at(std::uint64_t operation);
// The operations counted since the last arming.
std::uint64_t sqlite_file_operations();

class ScopedDiskFaults {
 public:
  ScopedDiskFaults();
  ScopedDiskFaults(const ScopedDiskFaults&) = delete;
  ScopedDiskFaults& operator=(const ScopedDiskFaults&) = delete;
  // Gives the default file system back; connections still open keep the shim (disarmed).
  ~ScopedDiskFaults();

  // Counts the reads of database files from this call; the `read`-th (1-based) fails, once. 0 only
  // counts.
  void fail_read_at(std::uint64_t read);
  // The reads counted since the last fail_read_at.
  std::uint64_t reads() const;
  // Whether the armed read has come and failed.
  bool read_failed() const;
  // While on, every write of a database file fails with SQLITE_FULL.
  void fail_writes(bool on);
};

// A sweep over the reads of one call, one point at a time: `attempt(k)` runs the call with its k-th
// read failing (ScopedDiskFaults::fail_read_at) and checks what it answered and stored; it returns
// whether that read came. The points are k = 1, 1 + stride, 1 + 2 * stride ... up to the first
// one the call no longer reaches; the slow tier (TAVREL_SLOW_TESTS=1) tries every read. Returns the
// number of points whose read failed.
std::uint64_t sweep_failing_reads(std::uint64_t stride, const std::function<bool(std::uint64_t)>& attempt);

class ScopedFailFunction {
 public:
  ScopedFailFunction();
  ScopedFailFunction(const ScopedFailFunction&) = delete;
  ScopedFailFunction& operator=(const ScopedFailFunction&) = delete;
  ~ScopedFailFunction();
};

class ScopedConnectionSql {
 public:
  explicit ScopedConnectionSql(std::string sql);
  ScopedConnectionSql(const ScopedConnectionSql&) = delete;
  ScopedConnectionSql& operator=(const ScopedConnectionSql&) = delete;
  ~ScopedConnectionSql();
};

}  // namespace tavrel::test_support
