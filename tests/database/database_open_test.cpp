/*
 * Tests opening a data directory with open_database and taking connections from it with connect.
 * Opening creates the directory, an empty instance lock file that stays locked while any copy of
 * the Database lives, and the SQLite database file. The helpers list directory entries and read
 * file text, so a test can show that a refused or failed open left the directory unchanged.
 * lock_is_free probes the lock through a separate file description. Each live connection counts as
 * one operation on the maintenance state, so the connect tests check that the count rises and
 * falls with connections and that refusals and failures leave it where it was.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "database/database.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"
#include "backup/restore_recovery.hpp"

namespace tavrel::database {
namespace {

using test_support::column_texts;
using test_support::FreshDatabase;
using test_support::open_database_or_throw;
using test_support::scalar_int;
using test_support::TempDir;

// Collects only the bare names of direct children, without recursing, into a set so that two
// listings compare equal regardless of iteration order.
std::set<std::string> entries(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// True when another open file description can take the lock now (and releases it again).
bool lock_is_free(const std::filesystem::path& lock_path) {
  // The file is opened without O_CREAT, so a missing lock file reports the lock as not free rather
  // than creating one.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // LOCK_NB makes flock fail at once instead of blocking when another description holds the lock;
  // closing the descriptor on the next line drops any lock taken here.
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

TEST(OpenDatabaseTest, FirstStartCreatesTheDirectoryLockAndDatabase) {
  TempDir root;
  // Two missing levels show that opening creates every parent directory.
  const auto data_dir = root / "nested" / "data";
  Database database = open_database_or_throw(data_dir);

  EXPECT_EQ(database.data_dir, data_dir);
  EXPECT_EQ(database.db_path, data_dir / "tavrel-orvanta.db");
  ASSERT_TRUE(database.maintenance);
  EXPECT_EQ(database.maintenance->active_operations(), 0u);
  EXPECT_FALSE(database.maintenance->maintenance_active());
  EXPECT_FALSE(database.maintenance->is_restart_pending());

  const auto names = entries(data_dir);
  EXPECT_TRUE(names.count("instance.lock"));
  EXPECT_TRUE(names.count("tavrel-orvanta.db"));
  // A zero size shows the lock is taken on the file itself and nothing is written into it.
  EXPECT_EQ(std::filesystem::file_size(data_dir / "instance.lock"), 0u);
  EXPECT_FALSE(lock_is_free(data_dir / "instance.lock"));
  // The descriptor carries FD_CLOEXEC, so a program started through exec does not inherit the lock
  // descriptor.
  EXPECT_NE(::fcntl(database.instance_lock->fd(), F_GETFD) & FD_CLOEXEC, 0);

  // Copies share the lock: it is released only when the last copy goes.
  Database copy = database;
  // Assigning an empty Database drops only this copy's share; the lock stays held because copy
  // still refers to it.
  database = Database{};
  EXPECT_FALSE(lock_is_free(data_dir / "instance.lock"));
  copy = Database{};
  EXPECT_TRUE(lock_is_free(data_dir / "instance.lock"));
}

TEST(OpenDatabaseTest, SecondInstanceFailsOnTheLockAndChangesNothing) {
  TempDir root;
  const auto data_dir = root / "data";
  std::filesystem::create_directories(data_dir);
  { std::ofstream(data_dir / "instance.lock") << "left by an earlier run"; }

  // A lock file left by an earlier run is reused as it is: opening neither truncates nor rewrites
  // it.
  Database first = open_database_or_throw(data_dir);
  EXPECT_EQ(file_text(data_dir / "instance.lock"), "left by an earlier run");
  const auto before = entries(data_dir);

  Result<Database> second = open_database(data_dir, backup::recover_interrupted_restore);
  ASSERT_FALSE(second);
  // EWOULDBLOCK is what a non-blocking flock reports when the lock is held, and its system message
  // is passed through unchanged as the error.
  EXPECT_EQ(second.error(), std::error_code(EWOULDBLOCK, std::system_category()).message());
  // The refused open adds and removes no directory entries, so it stops before touching the
  // database file.
  EXPECT_EQ(entries(data_dir), before);
  EXPECT_EQ(file_text(data_dir / "instance.lock"), "left by an earlier run");

  // The first instance keeps working; once it is gone the directory opens again.
  {
    Result<DbConnection> connection = connect(first);
    ASSERT_TRUE(connection) << connection.error();
    // 22 is the number of migration files whose digests are listed in the migration checksum test.
    EXPECT_EQ(scalar_int(connection->connection, "SELECT count(*) FROM schema_migrations"), 22);
  }
  // Releasing the only remaining Database frees the lock, so the next open of the same directory
  // succeeds.
  first = Database{};
  EXPECT_TRUE(open_database(data_dir, backup::recover_interrupted_restore));
}

TEST(OpenDatabaseTest, StartUpFailuresReportTheirStepAndReleaseTheLock) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> prepare;
    std::string expected_error;  // empty: any text
    // Whether the failing step comes after the database file is created: the two journal cases
    // fail before it exists, the other two after.
    bool database_file_created;
  };
  const Case cases[] = {
      {"interrupted restore journal",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directories(dir);
         // An empty JSON object as a leftover restore journal; recovery refuses it and keeps the
         // data.
         std::ofstream(dir / "restore-operation.json") << "{}";
       },
       "Recovery requires support; original data retained", false},
      {"journal that is a dangling link",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directories(dir);
         // The journal path is a symlink to a target that does not exist.
         std::filesystem::create_symlink(dir / "missing", dir / "restore-operation.json");
       },
       "Backup storage is unavailable", false},
      {"database file that is not a database",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directories(dir);
         // 4096 bytes of 'x' lack the SQLite header, so SQLite rejects the file with its own
         // message.
         std::ofstream(dir / "tavrel-orvanta.db") << std::string(4096, 'x');
       },
       "file is not a database", true},
      {"database path that is a directory",
       [](const std::filesystem::path& dir) { std::filesystem::create_directories(dir / "tavrel-orvanta.db"); },
       "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const auto data_dir = root / "data";
    c.prepare(data_dir);
    Result<Database> opened = open_database(data_dir, backup::recover_interrupted_restore);
    ASSERT_FALSE(opened);
    if (!c.expected_error.empty()) {
      EXPECT_EQ(opened.error(), c.expected_error);
    }
    EXPECT_FALSE(opened.error().empty());
    // This also shows the lock file exists after each failure, since lock_is_free reports false
    // for a missing file, and that the failed open released its lock.
    EXPECT_TRUE(lock_is_free(data_dir / "instance.lock"));
    // exists is true for a directory as well, which is why the directory case expects true.
    EXPECT_EQ(std::filesystem::exists(data_dir / "tavrel-orvanta.db"), c.database_file_created);
  }
}

TEST(OpenDatabaseTest, DataDirectoryThatCannotBeCreatedFailsWithTheSystemError) {
  TempDir root;
  std::ofstream(root / "file") << "x";
  // root/"file" is a regular file, so creating a directory beneath it fails with ENOTDIR, reported
  // as that system message.
  Result<Database> opened = open_database(root / "file" / "data", backup::recover_interrupted_restore);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), std::error_code(ENOTDIR, std::system_category()).message());
}

TEST(OpenDatabaseTest, RestartKeepsOnlyRememberedSessionsThatHaveNotExpired) {
  struct Session {
    const char* id;
    int persistent;
    const char* expires_at;  // SQL expression
    // Only rows with persistent 1 and an expiry that is NULL or later than now survive; an expiry
    // equal to now is dropped, in both the space-separated and the T…Z text forms.
    bool survives;
  };
  const Session sessions[] = {
      {"not-remembered", 0, "NULL", false},
      {"not-remembered-future", 0, "datetime('now', '+1 day')", false},
      {"remembered-past", 1, "datetime('now', '-1 minute')", false},
      {"remembered-past-iso", 1, "strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-1 hour')", false},
      {"remembered-now", 1, "datetime('now')", false},
      {"remembered-future", 1, "datetime('now', '+30 days')", true},
      {"remembered-future-iso", 1, "strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '+1 hour')", true},
      {"remembered-without-expiry", 1, "NULL", true},
  };
  TempDir root;
  const auto data_dir = root / "data";
  std::vector<std::string> survivors;
  {
    // Opened in an inner scope so the connection and the lock are gone before the directory is
    // opened again below.
    Database database = open_database_or_throw(data_dir);
    Result<DbConnection> connection = connect(database);
    ASSERT_TRUE(connection);
    Connection& db = connection->connection;
    // The sessions rows need an existing user, because user_id is checked as a foreign key.
    db.exec("INSERT INTO users(id, full_name, username, password_hash) VALUES ('u1','U','u1','x')");
    for (const Session& s : sessions) {
      // expires_at is spliced in unquoted, so NULL and the datetime and strftime calls are
      // evaluated by SQLite when the row is inserted.
      db.exec(std::string("INSERT INTO sessions(id, user_id, token_hash, persistent, expires_at) VALUES ('") + s.id +
              "', 'u1', 'hash-" + s.id + "', " + std::to_string(s.persistent) + ", " + s.expires_at + ")");
      if (s.survives) survivors.emplace_back(s.id);
    }
    EXPECT_EQ(scalar_int(db, "SELECT count(*) FROM sessions"), static_cast<std::int64_t>(std::size(sessions)));
  }
  // The query below returns ids in ORDER BY id order, so the expected list is sorted the same way.
  std::sort(survivors.begin(), survivors.end());

  Database reopened = open_database_or_throw(data_dir);
  Result<DbConnection> connection = connect(reopened);
  ASSERT_TRUE(connection);
  EXPECT_EQ(column_texts(connection->connection, "SELECT id FROM sessions ORDER BY id"), survivors);
}

// ---- connect ----

TEST(ConnectTest, CountsOneOperationWhileTheConnectionLives) {
  FreshDatabase fresh;
  auto& state = *fresh.database.maintenance;
  {
    DbConnection first = fresh.connect();
    EXPECT_EQ(state.active_operations(), 1u);
    DbConnection second = fresh.connect();
    EXPECT_EQ(state.active_operations(), 2u);
    // With two connections open, maintenance is refused, because operations and maintenance
    // exclude each other.
    EXPECT_EQ(state.begin_maintenance().error(), "BACKUP_BUSY");

    // Every command connection has the pragmas and the busy timeout.
    EXPECT_EQ(scalar_int(*first, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(column_texts(*first, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(scalar_int(*first, "PRAGMA busy_timeout"), 5000);
    // The user 'nobody' does not exist, so the enforced foreign key rejects the row with a
    // SqliteError.
    EXPECT_THROW(first->exec("INSERT INTO sessions(id, user_id, token_hash) VALUES ('s', 'nobody', 'h')"),
                 SqliteError);
  }
  EXPECT_EQ(state.active_operations(), 0u);
  // The returned guard is a temporary that ends maintenance again at the end of the statement.
  EXPECT_TRUE(state.begin_maintenance());
}

TEST(ConnectTest, RefusalsAndFailuresLeaveTheCountUnchanged) {
  struct Case {
    const char* name;
    std::function<void(FreshDatabase&, Database&)> prepare;
    std::string expected;
  };
  const Case cases[] = {
      {"during a backup", [](FreshDatabase&, Database&) {}, "BACKUP_BUSY"},
      {"database path is a directory",
       [](FreshDatabase& fresh, Database& database) {
         database.db_path = fresh.root / "folder";
         std::filesystem::create_directories(database.db_path);
       },
       "Unable to access local data."},
      {"database file is not a database",
       [](FreshDatabase& fresh, Database& database) {
         database.db_path = fresh.root / "garbage.db";
         std::ofstream(database.db_path) << std::string(4096, 'x');
       },
       "Unable to prepare local data."},
      {"path with a NUL byte",
       [](FreshDatabase& fresh, Database& database) {
         // The embedded NUL cannot be passed through a C string path, so opening cannot reach the
         // intended file.
         database.db_path = (fresh.root / "a").native() + std::string(1, '\0') + "b";
       },
       "Unable to access local data."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDatabase fresh;
    // A copy whose db_path each case redirects without changing fresh.database.
    Database database = fresh.database;
    c.prepare(fresh, database);
    std::optional<DbConnection> held;
    // Empty unless the busy case fills it; it then keeps maintenance active until the end of this
    // loop pass.
    MaintenanceGuard maintenance;
    if (c.expected != "BACKUP_BUSY") {
      // A held connection makes the starting count nonzero, so a failed connect that wrongly ended
      // or leaked an operation would change it.
      held.emplace(fresh.connect());  // another command is running meanwhile
    } else {
      Result<MaintenanceGuard> begun = database.maintenance->begin_maintenance();
      ASSERT_TRUE(begun);
      maintenance = std::move(begun).value();
    }
    const std::uint64_t before = database.maintenance->active_operations();
    Result<DbConnection> connection = connect(database);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error(), c.expected);
    EXPECT_EQ(database.maintenance->active_operations(), before);
  }
}

TEST(ConnectTest, RefusedDuringMaintenanceWithoutTouchingTheFile) {
  TempDir root;
  // Built directly with db_path, data_dir, a fresh maintenance state and no instance lock, so
  // nothing on disk is prepared.
  Database database{root / "absent.db", root.path(), MaintenanceState::create(), nullptr};
  Result<MaintenanceGuard> maintenance = database.maintenance->begin_maintenance();
  ASSERT_TRUE(maintenance);
  EXPECT_EQ(connect(database).error(), "BACKUP_BUSY");
  // The refusal happens before SQLite is reached; SQLite would have created the missing file.
  EXPECT_FALSE(std::filesystem::exists(database.db_path));
  // Assigning a failure destroys the held guard, which ends maintenance.
  maintenance = fail(std::string("ended"));
  Result<DbConnection> connection = connect(database);
  ASSERT_TRUE(connection) << connection.error();
  // Now that the connection succeeded, the database file exists, created by the successful
  // connect.
  EXPECT_TRUE(std::filesystem::exists(database.db_path));
}

}  // namespace
}  // namespace tavrel::database
