#include "database/database.hpp"

#include <cerrno>
#include <utility>

#include "core/os_error.hpp"
#include "database/migrations.hpp"
#include "platform/paths.hpp"
#include "platform/private_files.hpp"

namespace tavrel::database {

namespace {

// SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX (0x8046).
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);
constexpr int kBusyTimeoutMs = 5000;
constexpr const char* kConnectionPragmas = "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;";
constexpr const char* kPurgeStaleSessions =
    "DELETE FROM sessions WHERE persistent=0 OR (expires_at IS NOT NULL AND datetime(expires_at)<=datetime('now'))";
constexpr const char* kDatabaseFileName = "tavrel-orvanta.db";
constexpr const char* kInstanceLockName = "instance.lock";

bool has_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

// Opens a connection with the flags, extended result codes and busy timeout every connection uses.
Connection open_configured(const std::string& path) {
  Connection connection = Connection::open(path, kOpenFlags);
  sqlite3_busy_timeout(connection.handle(), kBusyTimeoutMs);
  return connection;
}

}  // namespace

// ---- Guards ----

OperationGuard& OperationGuard::operator=(OperationGuard&& other) noexcept {
  if (this != &other) {
    if (state_) state_->end_operation();
    state_ = std::move(other.state_);
  }
  return *this;
}

OperationGuard::~OperationGuard() {
  if (state_) state_->end_operation();
}

MaintenanceGuard& MaintenanceGuard::operator=(MaintenanceGuard&& other) noexcept {
  if (this != &other) {
    if (state_) state_->end_maintenance();
    state_ = std::move(other.state_);
  }
  return *this;
}

MaintenanceGuard::~MaintenanceGuard() {
  if (state_) state_->end_maintenance();
}

// ---- MaintenanceState ----

std::shared_ptr<MaintenanceState> MaintenanceState::create() {
  return std::shared_ptr<MaintenanceState>(new MaintenanceState());
}

Result<OperationGuard> MaintenanceState::begin_operation() {
  std::shared_ptr<MaintenanceState> self = shared_from_this();
  {
    std::lock_guard lock(mutex_);
    if (broken_ || maintenance_active_ || restart_pending_) return fail(std::string(kBackupBusy));
    ++active_operations_;
  }
  return OperationGuard(std::move(self));
}

void MaintenanceState::end_operation() {
  std::lock_guard lock(mutex_);
  if (broken_) return;
  --active_operations_;
}

Result<MaintenanceGuard> MaintenanceState::begin_maintenance() {
  std::shared_ptr<MaintenanceState> self = shared_from_this();
  {
    std::lock_guard lock(mutex_);
    if (broken_ || maintenance_active_ || restart_pending_ || active_operations_ != 0) {
      return fail(std::string(kBackupBusy));
    }
    maintenance_active_ = true;
  }
  return MaintenanceGuard(std::move(self));
}

void MaintenanceState::end_maintenance() {
  std::lock_guard lock(mutex_);
  if (broken_) return;
  maintenance_active_ = false;
}

void MaintenanceState::mark_restart_pending() {
  std::lock_guard lock(mutex_);
  if (broken_) return;
  restart_pending_ = true;
}

bool MaintenanceState::is_restart_pending() {
  std::lock_guard lock(mutex_);
  return broken_ || restart_pending_;
}

std::uint64_t MaintenanceState::active_operations() {
  std::lock_guard lock(mutex_);
  return active_operations_;
}

bool MaintenanceState::maintenance_active() {
  std::lock_guard lock(mutex_);
  return maintenance_active_;
}

void MaintenanceState::mark_broken() {
  std::lock_guard lock(mutex_);
  broken_ = true;
}

// ---- Connections ----

Result<DbConnection> connect(const Database& database) {
  if (!database.maintenance) return fail(std::string(kUnableToAccessLocalData));

  // Declared first so that it ends last: the connection is closed before the count drops.
  Result<OperationGuard> guard = database.maintenance->begin_operation();
  if (!guard) return fail(guard.error());

  const std::string& path = database.db_path.native();
  if (path.empty() || has_nul(database.db_path)) return fail(std::string(kUnableToAccessLocalData));

  Connection connection;
  try {
    connection = open_configured(path);
  } catch (const SqliteError&) {
    return fail(std::string(kUnableToAccessLocalData));
  }

  try {
    connection.exec(kConnectionPragmas);
  } catch (const SqliteError&) {
    connection.close();
    return fail(std::string(kUnableToPrepareLocalData));
  }

  return DbConnection(std::move(connection), std::move(guard).value());
}

// ---- Opening ----

Result<Database> open_database(const std::filesystem::path& requested_dir, const RestoreRecovery& recover_restore) {
  if (requested_dir.empty() || has_nul(requested_dir)) return fail(os_error_text(EINVAL));

  // An absolute path: a relative one would follow the working directory, and no path of ours may
  // ever read as a "file:" URI name.
  auto absolute_dir = platform::absolute_path(requested_dir);
  if (!absolute_dir) return fail(std::move(absolute_dir).error());
  const std::filesystem::path data_dir = std::move(absolute_dir).value();

  // The data directory is private to its user (parents it has to make as well; existing ones are
  // left as they are).
  if (auto created = platform::create_private_folder(data_dir); !created) return fail(created.error());

  // The single-instance lock: taken before anything else in the directory is read or changed.
  // The file is never truncated, read or written; close-on-exec frees it for a restarted image.
  auto instance_lock = platform::acquire_instance_lock(data_dir / kInstanceLockName);
  if (!instance_lock) return fail(std::move(instance_lock).error());

  if (recover_restore) {
    if (Status recovered = recover_restore(data_dir); !recovered) return fail(recovered.error());
  }

  // Everything in the directory is private to its user, whatever the umask it was made under: the
  // whole tree is walked once (again after a restore), later starts check its top level.
  if (auto tightened = platform::keep_private_tree(data_dir); !tightened) return fail(tightened.error());

  const std::filesystem::path db_path = data_dir / kDatabaseFileName;
  // Made here when missing, so that the engine never creates it under the umask; its "-wal" and
  // "-shm" take the database file's mode.
  if (auto created = platform::create_private_file(db_path); !created) return fail(created.error());
  // A start on a read-only database leaves its "-shm" and an empty "-wal" with that mode, which
  // keep every later start from opening the database once the mode is restored. While the lock is
  // held here no connection is open: a "-shm" that cannot be opened for writing goes (it holds no
  // data), and so does such a "-wal" when it is empty; one holding data is named instead.
  for (const auto& [suffix, content] : {std::pair{"-shm", platform::LeftContent::Nothing},
                                        std::pair{"-wal", platform::LeftContent::Data}}) {
    if (auto removed = platform::remove_if_not_writable(db_path.native() + suffix, content); !removed) {
      return fail(removed.error());
    }
  }
  try {
    Connection connection = open_configured(db_path.native());
    connection.exec(kConnectionPragmas);
    if (MigrationStatus migrated = run_migrations(connection, kAllMigrations); !migrated) {
      return fail(migrated.error().message);
    }
    connection.exec(kPurgeStaleSessions);
    connection.close();
  } catch (const SqliteError& failure) {
    return fail(std::string(failure.what()));
  }

  return Database{db_path, data_dir, MaintenanceState::create(), std::move(instance_lock).value()};
}

}  // namespace tavrel::database
