#pragma once

// Faults below the database engine, for tests only (never armed by the application).
//
// Crash points: a shim over the default SQLite file system counts every write, sync and
// truncation of every database file (the main file, the write-ahead log, journals) and can kill
// the process (SIGKILL) just before the N-th, as a crash would stop it there. Once installed it is
// the default, so every connection opened afterwards goes through it.
//
// Failing reads: the same shim counts every read of a database file as well; once armed, the N-th
// read from the arming fails with SQLITE_IOERR_READ, once, as a disk answering EIO would, and the
// statement that needed the page fails part-way.
//
// Failing statements: while a ScopedFailFunction lives, every new connection has the SQL function
// test_fail(code), which fails its statement with that result code as a full disk (13), an I/O
// error (10) or exhausted memory (7) would; a trigger calling it makes a chosen write fail.

#include <cstdint>

namespace tavrel::test_support {

void install_sqlite_crash_points();
// Counts the file operations from this call; the `operation`-th (1-based) kills the process before
// it runs. 0 only counts.
void arm_sqlite_crash_at(std::uint64_t operation);
// The operations counted since the last arming.
std::uint64_t sqlite_file_operations();

// Installs the shim when needed and counts the reads from this call; the `read`-th (1-based) fails.
// 0 only counts.
void arm_sqlite_read_failure_at(std::uint64_t read);
// The reads counted since the last arming.
std::uint64_t sqlite_file_reads();

class ScopedFailFunction {
 public:
  ScopedFailFunction();
  ScopedFailFunction(const ScopedFailFunction&) = delete;
  ScopedFailFunction& operator=(const ScopedFailFunction&) = delete;
  ~ScopedFailFunction();
};

}  // namespace tavrel::test_support
