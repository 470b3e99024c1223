#pragma once

// The process-wide database state, the maintenance state and the per-command connection.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/result.hpp"
#include "database/sqlite.hpp"
#include "platform/instance_lock.hpp"

namespace tavrel::database {

// The one text every maintenance refusal carries.
inline constexpr const char* kBackupBusy = "BACKUP_BUSY";

class MaintenanceState;

// Ends one counted operation when destroyed. Not copyable.
class OperationGuard {
 public:
  OperationGuard() = default;
  explicit OperationGuard(std::shared_ptr<MaintenanceState> state) : state_(std::move(state)) {}
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;
  OperationGuard(OperationGuard&&) noexcept = default;
  OperationGuard& operator=(OperationGuard&& other) noexcept;
  ~OperationGuard();

 private:
  std::shared_ptr<MaintenanceState> state_;
};

// Ends a maintenance period (backup or restore) when destroyed. Not copyable.
class MaintenanceGuard {
 public:
  MaintenanceGuard() = default;
  explicit MaintenanceGuard(std::shared_ptr<MaintenanceState> state) : state_(std::move(state)) {}
  MaintenanceGuard(const MaintenanceGuard&) = delete;
  MaintenanceGuard& operator=(const MaintenanceGuard&) = delete;
  MaintenanceGuard(MaintenanceGuard&&) noexcept = default;
  MaintenanceGuard& operator=(MaintenanceGuard&& other) noexcept;
  ~MaintenanceGuard();

 private:
  std::shared_ptr<MaintenanceState> state_;
};

// Keeps ordinary work and maintenance apart: a count of running operations and two flags
// behind one lock. A holder that ends abnormally inside the lock breaks it for good.
class MaintenanceState : public std::enable_shared_from_this<MaintenanceState> {
 public:
  static std::shared_ptr<MaintenanceState> create();

  Result<OperationGuard> begin_operation();
  Result<MaintenanceGuard> begin_maintenance();
  void mark_restart_pending();
  bool is_restart_pending();

  // For tests and diagnostics.
  std::uint64_t active_operations();
  bool maintenance_active();
  // Marks the lock broken, as when a holder ended abnormally inside it.
  void mark_broken();

 private:
  friend class OperationGuard;
  friend class MaintenanceGuard;
  MaintenanceState() = default;
  void end_operation();
  void end_maintenance();

  std::mutex mutex_;
  std::uint64_t active_operations_ = 0;
  bool maintenance_active_ = false;
  bool restart_pending_ = false;
  bool broken_ = false;
};

// The process-wide database state. Copied freely; copies share the maintenance state and the lock.
struct Database {
  std::filesystem::path db_path;
  std::filesystem::path data_dir;
  std::shared_ptr<MaintenanceState> maintenance;
  std::shared_ptr<platform::InstanceLock> instance_lock;
};

// A command's own connection. Destroying it closes the connection first, then ends its counted operation.
struct DbConnection {
  Connection connection;
  OperationGuard guard;

  DbConnection(Connection c, OperationGuard g) : connection(std::move(c)), guard(std::move(g)) {}
  DbConnection(DbConnection&&) noexcept = default;
  DbConnection& operator=(DbConnection&&) = delete;
  ~DbConnection() { connection.close(); }

  Connection* operator->() { return &connection; }
  Connection& operator*() { return connection; }
};

inline constexpr const char* kUnableToAccessLocalData = "Unable to access local data.";
inline constexpr const char* kUnableToPrepareLocalData = "Unable to prepare local data.";

// Opens a counted command connection. Errors: "BACKUP_BUSY", "Unable to access local data.",
// "Unable to prepare local data.".
Result<DbConnection> connect(const Database& database);

// Completes or rolls back a restore that an earlier run left unfinished (the backup subsystem's
// start-up recovery); succeeds at once when there is none. An empty one is not called.
using RestoreRecovery = std::function<Status(const std::filesystem::path& data_dir)>;

// Prepares the data directory and the database before the first command: creates the directory,
// takes the instance lock, settles an interrupted restore through `recover_restore` (after the lock
// is taken, before the database file is first opened), migrates, purges stale sessions.
// `data_dir` is the already-resolved data directory.
Result<Database> open_database(const std::filesystem::path& data_dir, const RestoreRecovery& recover_restore);

}  // namespace tavrel::database
