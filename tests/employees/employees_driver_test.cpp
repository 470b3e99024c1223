// The employee commands through the headless driver, with rows written by SQL while no driver runs
// (as an import or an older version would leave them).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "core/json.hpp"
#include "database/database.hpp"
#include "support/ipc_driver.hpp"
#include "support/seed.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using test_support::IpcDriver;

// Fixture for the employee commands. Each test gets its own temporary root, so the driver and the
// direct SQL connections share state only through the database files under that root.
class EmployeesDriver : public ::testing::Test {
 protected:
  // Seeds, over a direct connection, a role holding the four listed permission codes, a user with
  // that role, and a session for the user. The driver later runs as that session.
  void SetUp() override {
    auto c = open();
    const std::string role = test_support::seed_role(*c, "RH");
    for (const char* code : {"employees.view", "employees.create", "employees.edit", "salary.view"}) {
      test_support::seed_grant(*c, role, code);
    }
    user_ = test_support::seed_user(*c, role, "rh");
    session_ = test_support::seed_session(*c, user_);
  }

  // The data folder that both `open()` and every driver use, so rows written by SQL here are the
  // rows the driver reads.
  fs::path data_dir() const { return root_ / "data" / "com.tavrel.orvanta"; }

  // Keeps the database and its connection in one value, so the database lives as long as the
  // connection that uses it. `->` and `*` reach the inner `Connection`, so a test can write
  // `c->exec(...)`.
  struct Open {
    database::Database database;
    std::optional<database::DbConnection> connection;
    database::Connection* operator->() { return &connection->connection; }
    database::Connection& operator*() { return connection->connection; }
  };
  // Throws if the database cannot be opened or connected, so a failed setup stops the test at once
  // instead of handing back an `Open` without a connection.
  Open open() const {
    Open opened{test_support::open_database_or_throw(data_dir()), std::nullopt};
    auto connection = database::connect(opened.database);
    if (!connection) throw std::runtime_error(connection.error());
    // The connection is placed only after `connect` succeeds; until then the optional stays empty.
    opened.connection.emplace(std::move(connection).value());
    return opened;
  }
  // Each call makes a new `IpcDriver` over the same root. The seeded session id goes in through
  // `TAVREL_TEST_SESSION_ID`, so the commands act as the seeded user.
  std::unique_ptr<IpcDriver> driver() const {
    return std::make_unique<IpcDriver>(root_.path(),
                                       std::map<std::string, std::string>{{"TAVREL_TEST_SESSION_ID", session_}},
                                       test_support::testing_driver_path());
  }
  // Drops the generated `id` from the answer because it differs from run to run; the tests compare
  // only `ok.matricule`.
  Json create(IpcDriver& d, const std::string& first_name) {
    Json answer = d.call("create_employee", {{"userId", user_}, {"input", {{"firstName", first_name}, {"lastName", "Test"}}}});
    answer.erase("id");
    return answer;
  }

  test_support::TempDir root_;
  std::string user_, session_;
};

// Only the `EMP-` matricule numbers count. The lowercase `emp-00120` is read as 120, so the next
// one is 121. The twenty-digit value, the value at the 64-bit maximum and the `MAT-` prefix do not
// move the sequence past it.
TEST_F(EmployeesDriver, ImportedMatriculesDoNotStopTheSequence) {
  auto d = driver();
  EXPECT_EQ(create(*d, "Premier")["ok"]["matricule"], "EMP-00001");
  // The driver must end before the raw inserts, so the rows appear while no driver runs.
  EXPECT_EQ(d->finish(), 0);
  {
    // Scoped so the connection closes before the next driver starts on the same files.
    auto c = open();
    c->exec(
        "INSERT INTO employees(id, matricule, first_name, last_name) VALUES"
        "('imported-1', 'emp-00120', 'Importé', 'Minuscules'),"
        "('imported-2', 'EMP-99999999999999999999', 'Importé', 'Géant'),"
        "('imported-3', 'EMP-9223372036854775807', 'Importé', 'Maximum'),"
        "('imported-4', 'MAT-00900', 'Importé', 'Autre')");
  }
  d = driver();
  EXPECT_EQ(create(*d, "Suivant")["ok"]["matricule"], "EMP-00121");
  EXPECT_EQ(create(*d, "Encore")["ok"]["matricule"], "EMP-00122");
  EXPECT_EQ(d->finish(), 0);
}

// An archived row still counts. 99999 plus one gives `EMP-100000`, so numbers grow past five
// digits instead of wrapping or stopping.
TEST_F(EmployeesDriver, SixDigitNumbersFollowFiveDigitOnes) {
  {
    auto c = open();
    c->exec("INSERT INTO employees(id, matricule, first_name, last_name, status) "
            "VALUES('imported-1', 'EMP-99999', 'Importé', 'Archivé', 'archived')");
  }
  auto d = driver();
  EXPECT_EQ(create(*d, "Suivant")["ok"]["matricule"], "EMP-100000");
  // Text order: EMP-100000 sorts before EMP-99999.
  Json page = d->call("list_employees", {{"userId", user_}});
  // The listing sorts by matricule text, not by number, so the newer row comes first.
  EXPECT_EQ(page["ok"]["items"][0]["matricule"], "EMP-100000");
  EXPECT_EQ(d->finish(), 0);
}

}  // namespace
}  // namespace tavrel
