/*
 * Injects faults under SQLite through a VFS that wraps the previous default VFS and registers
 * itself as the new default. Each file it opens is a ShimFile header followed by the real file's
 * state. The io methods forward to the real file, counting writes, truncations and syncs toward a
 * SIGKILL crash point and reads toward a one-time read error. The counters are process-wide
 * atomics shared by every connection, and each arming function resets its own pair.
 * ScopedFailFunction registers an auto-extension that adds test_fail to each connection opened
 * while it lives.
 */
#include "support/sqlite_faults.hpp"

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace tavrel::test_support {

namespace {

constexpr const char* kShimName = "tavrel-crash-points";
// io version 3 includes the shared-memory and fetch members, all filled in shim_methods. VFS
// version 2 includes xCurrentTimeInt64, which is why the real VFS must be at least version 2.
constexpr int kShimIoVersion = 3;
constexpr int kShimVfsVersion = 2;

// This is set once in install_sqlite_crash_points, and every forwarding call goes through it.
sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs shim_vfs{};
// A crash_at or failing_read value of 0 means not armed; the matching counter keeps counting
// either way.
std::atomic<std::uint64_t> operations{0};
std::atomic<std::uint64_t> crash_at{0};
std::atomic<std::uint64_t> reads{0};
std::atomic<std::uint64_t> failing_read{0};

// One file of the shim: the real file's state follows this header in the same allocation.
struct ShimFile {
  // base must be the first member so that the sqlite3_file pointer SQLite hands over is also the
  // ShimFile pointer, which is what real_of's cast relies on.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }

void count_operation() {
  // Example: with crash_at 3, the first two counted operations go through and the third kills the
  // process before it is forwarded. The count is taken from the atomic increment, so each
  // operation sees its own number.
  const std::uint64_t count = ++operations;
  // SIGKILL cannot be caught, so no destructor, flush or SQLite cleanup runs after it. The files
  // stay exactly as the earlier operations left them.
  if (crash_at.load() != 0 && count == crash_at.load()) ::kill(::getpid(), SIGKILL);
}

// Closing is not counted, and neither are size, lock, control or shared-memory calls; only writes,
// truncations and syncs move the crash counter.
int shim_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int shim_read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  // Example: with failing_read 2, read 1 goes through, read 2 returns SQLITE_IOERR_READ without
  // touching the real file, and read 3 goes through. Only the read whose number equals the target
  // fails.
  const std::uint64_t count = ++reads;
  if (failing_read.load() != 0 && count == failing_read.load()) return SQLITE_IOERR_READ;
  return real_of(f)->pMethods->xRead(real_of(f), buffer, amount, offset);
}
int shim_write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  count_operation();
  return real_of(f)->pMethods->xWrite(real_of(f), buffer, amount, offset);
}
int shim_truncate(sqlite3_file* f, sqlite3_int64 size) {
  count_operation();
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int shim_sync(sqlite3_file* f, int flags) {
  count_operation();
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int shim_file_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int shim_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int shim_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int shim_check_reserved(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int shim_file_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int shim_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int shim_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int shim_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out);
}
int shim_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void shim_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int shim_shm_unmap(sqlite3_file* f, int remove) { return real_of(f)->pMethods->xShmUnmap(real_of(f), remove); }
int shim_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return real_of(f)->pMethods->xFetch(real_of(f), offset, amount, out);
}
int shim_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return real_of(f)->pMethods->xUnfetch(real_of(f), offset, page);
}

// Positional initialisation, so the order must follow the members of sqlite3_io_methods.
const sqlite3_io_methods shim_methods = {
    kShimIoVersion, shim_close,     shim_read,        shim_write,        shim_truncate,      shim_sync,
    shim_file_size, shim_lock,      shim_unlock,      shim_check_reserved, shim_file_control, shim_sector_size,
    shim_device,    shim_shm_map,   shim_shm_lock,    shim_shm_barrier,  shim_shm_unmap,     shim_fetch,
    shim_unfetch};

int shim_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  // SQLite allocates szOsFile bytes per file, which is the header plus the real VFS's size. shim +
  // 1 therefore points at the space reserved for the real file.
  auto* shim = reinterpret_cast<ShimFile*>(file);
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  // Clearing pMethods before the open lets the check below tell whether the real open got far
  // enough to set its methods.
  shim->real->pMethods = nullptr;
  const int rc = real_vfs->xOpen(real_vfs, name, shim->real, flags, out_flags);
  // SQLite closes a file whose methods are set, even after a failed open.
  shim->base.pMethods = shim->real->pMethods != nullptr ? &shim_methods : nullptr;
  return rc;
}

// The other calls go to the real file system with its own state.
int shim_delete(sqlite3_vfs*, const char* name, int sync) { return real_vfs->xDelete(real_vfs, name, sync); }
int shim_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return real_vfs->xAccess(real_vfs, name, flags, out);
}
int shim_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return real_vfs->xFullPathname(real_vfs, name, size, out);
}
void* shim_dl_open(sqlite3_vfs*, const char* name) { return real_vfs->xDlOpen(real_vfs, name); }
void shim_dl_error(sqlite3_vfs*, int size, char* out) { real_vfs->xDlError(real_vfs, size, out); }
void (*shim_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return real_vfs->xDlSym(real_vfs, handle, symbol);
}
void shim_dl_close(sqlite3_vfs*, void* handle) { real_vfs->xDlClose(real_vfs, handle); }
int shim_randomness(sqlite3_vfs*, int size, char* out) { return real_vfs->xRandomness(real_vfs, size, out); }
int shim_sleep(sqlite3_vfs*, int microseconds) { return real_vfs->xSleep(real_vfs, microseconds); }
int shim_current_time(sqlite3_vfs*, double* out) { return real_vfs->xCurrentTime(real_vfs, out); }
int shim_last_error(sqlite3_vfs*, int size, char* out) { return real_vfs->xGetLastError(real_vfs, size, out); }
int shim_current_time64(sqlite3_vfs*, sqlite3_int64* out) { return real_vfs->xCurrentTimeInt64(real_vfs, out); }

// The first argument becomes the statement's result code. Example: test_fail(13) makes the
// statement fail with SQLITE_FULL.
void fail_statement(sqlite3_context* context, int, sqlite3_value** arguments) {
  sqlite3_result_error_code(context, sqlite3_value_int(arguments[0]));
}

// This has the entry-point signature that SQLite calls for each new connection, and it returns
// create_function's result code as the extension's status.
int add_fail_function(sqlite3* db, char**, const sqlite3_api_routines*) {
  return sqlite3_create_function(db, "test_fail", 1, SQLITE_UTF8, nullptr, fail_statement, nullptr, nullptr);
}

using AutoExtension = void (*)();
// The cast lives in one place so that registering and cancelling pass the same pointer;
// sqlite3_cancel_auto_extension matches by pointer.
AutoExtension fail_function_entry() { return reinterpret_cast<AutoExtension>(&add_fail_function); }

}  // namespace

void install_sqlite_crash_points() {
  static std::once_flag installed;
  // call_once installs the shim a single time per process, even when several tests or threads call
  // this. If the lambda throws, the flag stays unset and a later call tries again.
  std::call_once(installed, [] {
    // The current default must be looked up before the shim is registered as default. Otherwise
    // real_vfs would be the shim itself, and every call would forward to itself.
    real_vfs = sqlite3_vfs_find(nullptr);
    if (real_vfs == nullptr || real_vfs->iVersion < kShimVfsVersion) throw std::runtime_error("no default VFS");
    shim_vfs.iVersion = kShimVfsVersion;
    shim_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + real_vfs->szOsFile;
    shim_vfs.mxPathname = real_vfs->mxPathname;
    shim_vfs.zName = kShimName;
    shim_vfs.xOpen = shim_open;
    shim_vfs.xDelete = shim_delete;
    shim_vfs.xAccess = shim_access;
    shim_vfs.xFullPathname = shim_full_pathname;
    shim_vfs.xDlOpen = shim_dl_open;
    shim_vfs.xDlError = shim_dl_error;
    shim_vfs.xDlSym = shim_dl_sym;
    shim_vfs.xDlClose = shim_dl_close;
    shim_vfs.xRandomness = shim_randomness;
    shim_vfs.xSleep = shim_sleep;
    shim_vfs.xCurrentTime = shim_current_time;
    shim_vfs.xGetLastError = shim_last_error;
    shim_vfs.xCurrentTimeInt64 = shim_current_time64;
    // The 1 makes the shim the default VFS. Only connections opened afterwards without naming a
    // VFS go through it; connections already open keep their VFS.
    if (sqlite3_vfs_register(&shim_vfs, 1) != SQLITE_OK) throw std::runtime_error("VFS not registered");
  });
}

void arm_sqlite_crash_at(std::uint64_t operation) {
  // The target is cleared before the counter is reset. That way an operation running in between
  // cannot match the new target against the old count.
  crash_at = 0;
  operations = 0;
  crash_at = operation;
}

std::uint64_t sqlite_file_operations() { return operations.load(); }

void arm_sqlite_read_failure_at(std::uint64_t read) {
  // Read arming installs the shim itself, whereas crash arming relies on the caller having called
  // install_sqlite_crash_points.
  install_sqlite_crash_points();
  failing_read = 0;
  reads = 0;
  failing_read = read;
}

std::uint64_t sqlite_file_reads() { return reads.load(); }

ScopedFailFunction::ScopedFailFunction() {
  // Auto-extensions only reach connections opened after registration, so a connection opened
  // earlier has no test_fail.
  if (sqlite3_auto_extension(fail_function_entry()) != SQLITE_OK) throw std::runtime_error("no auto extension");
}

// Cancelling stops future connections from getting test_fail; connections opened while this object
// lived keep the function.
ScopedFailFunction::~ScopedFailFunction() { sqlite3_cancel_auto_extension(fail_function_entry()); }

}  // namespace tavrel::test_support
