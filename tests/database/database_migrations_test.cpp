/*
 * Checks the migration runner and the schema it builds. builtin_migrations supplies named SQL
 * texts. run_migrations applies, in list order, every name that does not sort after a limit, skips
 * versions already in schema_migrations, and runs each pending one in its own transaction after an
 * existence check. sorts_after makes that limit comparison bytewise. The schema tests then run the
 * whole list on an in-memory or fresh data-directory database and compare the catalogue, seed rows
 * and constraints with fixed '|'-joined rows. StatementTrace records the SQL the runner sends, so
 * the tests can count transactions as well as check results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "database/migrations.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::database {
namespace {

using test_support::column_texts;
using test_support::open_memory_database;
using test_support::rows;
using test_support::scalar_int;

// The released list, in the order of application. It only ever grows at the end.
const std::vector<std::string> kReleasedVersions = {
    "001_initial_foundation",      "002_auth_sessions",       "003_employee_management",
    "004_phase3_permissions",      "005_architecture_hardening", "006_attendance_management",
    "007_leave_management",        "008_leave_entitlement_perms", "009_phase5_setup_permissions",
    "012_attendance_record_setup", "014_dashboard",           "015_dashboard_contract_access",
    "016_reporting",               "017_legacy_grant_repair", "019_account_recovery",
    "020_dynamic_rbac",            "021_recovery_completion", "022_protected_sessions",
    "023_vendor_recovery",         "024_bulk_import",         "025_personnel_catalog",
    "026_overtime",
};

// The five role names that insert_builtin_roles adds, in this order.
const std::vector<std::string> kBuiltinRoles = {"Administrator", "RH", "Comptable", "Manager", "Lecture seule"};

// Reads schema_migrations in rowid order, so the result shows the order in which versions were
// recorded, not just which ones were.
std::vector<std::string> recorded_versions(Connection& connection) {
  return column_texts(connection, "SELECT version FROM schema_migrations ORDER BY rowid");
}

// Gives the roles the ids role-1 to role-5; the prefix ++n makes the first id role-1.
void insert_builtin_roles(Connection& connection) {
  int n = 0;
  for (const auto& name : kBuiltinRoles) {
    connection.prepare_uncached("INSERT INTO roles(id, name) VALUES (?1, ?2)")
        .bind_all("role-" + std::to_string(++n), name)
        .run();
  }
}

// Records every statement the engine starts on the connection.
struct StatementTrace {
  // Statement texts in the order the engine started them.
  std::vector<std::string> statements;

  // Installs the statement callback with this object as its context. The engine keeps that
  // address, so the object must stay in place and must be destroyed before the connection; the
  // reference member relies on the connection outliving it.
  explicit StatementTrace(Connection& connection) : connection_(connection) {
    sqlite3_trace_v2(connection.handle(), SQLITE_TRACE_STMT, &StatementTrace::callback, this);
  }
  // A zero mask removes the callback, so the engine never calls into a destroyed object.
  ~StatementTrace() { sqlite3_trace_v2(connection_.handle(), 0, nullptr, nullptr); }

  // Counts statements that start with prefix; for example, count("BEGIN") also counts "BEGIN
  // DEFERRED".
  std::size_t count(std::string_view prefix) const {
    return static_cast<std::size_t>(std::count_if(statements.begin(), statements.end(), [&](const std::string& s) {
      return s.compare(0, prefix.size(), prefix) == 0;
    }));
  }

 private:
  // For SQLITE_TRACE_STMT the fourth argument is the statement's SQL text. The callback returns 0,
  // as the trace interface expects.
  static int callback(unsigned, void* context, void*, void* sql) {
    static_cast<StatementTrace*>(context)->statements.emplace_back(static_cast<const char*>(sql));
    return 0;
  }
  Connection& connection_;
};

// The compiled-in list must equal the released list exactly, each with a non-empty text. Names
// must also sort bytewise in list order, because the limit of run_migrations selects a prefix of
// the list by comparison. The last check looks for a permission id inside the legacy grant repair
// text.
TEST(MigrationListTest, BuiltinListIsTheReleasedListAndEveryEmbeddedFileIsInIt) {
  std::vector<std::string> names;
  for (const Migration& migration : builtin_migrations()) {
    names.emplace_back(migration.name);
    EXPECT_FALSE(migration.sql.empty()) << migration.name;
  }
  EXPECT_EQ(names, kReleasedVersions);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "names must sort bytewise in list order";
  EXPECT_NE(legacy_grant_repair_sql().find("p105-salary-view"), std::string_view::npos);
}

TEST(MigrationRunnerTest, FreshDatabaseRecordsEveryVersionInListOrderWithoutEmptyTransactionsOnRerun) {
  Connection connection = open_memory_database();
  {
    StatementTrace trace(connection);
    ASSERT_TRUE(run_migrations(connection, kAllMigrations));
    // With 22 pending migrations, the first run opens and commits exactly 22 deferred
    // transactions, one each.
    EXPECT_EQ(trace.count("BEGIN DEFERRED"), 22u);
    EXPECT_EQ(trace.count("COMMIT"), 22u);
    // The existence check of each migration runs before its transaction opens.
    const auto first_exists = std::find_if(trace.statements.begin(), trace.statements.end(),
                                           [](const std::string& s) { return s.find("SELECT EXISTS") == 0; });
    // The first existence check must come before the first BEGIN DEFERRED. That way a recorded
    // migration is skipped without opening a transaction.
    const auto first_begin = std::find(trace.statements.begin(), trace.statements.end(), "BEGIN DEFERRED");
    EXPECT_LT(first_exists, first_begin);
  }
  EXPECT_EQ(recorded_versions(connection), kReleasedVersions);
  // The list is the same in rowid order and in version order, so application order matches sorted
  // order.
  EXPECT_EQ(column_texts(connection, "SELECT version FROM schema_migrations ORDER BY version"), kReleasedVersions);

  StatementTrace rerun(connection);
  ASSERT_TRUE(run_migrations(connection, kAllMigrations));
  // On an up-to-date database no transaction is opened at all.
  EXPECT_EQ(rerun.count("BEGIN"), 0u);
  EXPECT_EQ(rerun.count("SELECT EXISTS"), 22u);
  // 23 statements are one for the bookkeeping table plus 22 existence checks; any more would mean
  // extra work on an up-to-date database.
  EXPECT_EQ(rerun.statements.size(), 23u);  // the bookkeeping table statement and one check per migration
  EXPECT_EQ(recorded_versions(connection), kReleasedVersions);
}

// Every listed name that does not sort after the limit is applied. For example, "016" is a proper
// prefix of "016_reporting", so that name sorts after it and only the 12 earlier names run. "017"
// falls between "016_reporting" and "017_legacy_grant_repair", so 13 run. "\xff" is above every
// name, so all 22 run.
TEST(MigrationRunnerTest, LimitSelectsAPrefixOfTheListBytewise) {
  struct Case {
    const char* name;
    std::string limit;
    std::size_t applied;
  };
  const Case cases[] = {
      {"all", "999", 22},
      {"full name admits itself", "016_reporting", 13},
      {"short text admits only names before it", "016", 12},
      {"between two names", "017", 13},
      {"first name", "001_initial_foundation", 1},
      {"last name", "026_overtime", 22},
      {"empty admits none", "", 0},
      {"proper prefix of every name", "0", 0},
      {"high byte compares unsigned", "\xff", 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connection connection = open_memory_database();
    ASSERT_TRUE(run_migrations(connection, c.limit));
    const std::vector<std::string> expected(kReleasedVersions.begin(),
                                            kReleasedVersions.begin() + static_cast<std::ptrdiff_t>(c.applied));
    EXPECT_EQ(recorded_versions(connection), expected);
    // The bookkeeping table is created even when the limit admits no migration.
    EXPECT_EQ(scalar_int(connection, "SELECT count(*) FROM sqlite_master WHERE name='schema_migrations'"), 1);
  }
}

// sorts_after(name, limit) is true when name is greater comparing bytes as unsigned, with the
// longer string winning when one is a prefix of the other. Equal strings are not after each other.
// "\x80" against "a" compares 0x80 with 0x61 and so is after, which a signed char comparison would
// reverse.
TEST(MigrationRunnerTest, SortsAfterComparesBytesThenLength) {
  struct Case {
    std::string name;
    std::string limit;
    bool after;
  };
  const Case cases[] = {
      {"016_reporting", "016", true},         {"015_dashboard_contract_access", "016", false},
      {"016_reporting", "016_reporting", false}, {"001_initial_foundation", "", true},
      {"", "", false},                        {"999", "999", false},
      {"a", "\x80", false},                   {"\x80", "a", true},
  };
  for (const Case& c : cases) EXPECT_EQ(sorts_after(c.name, c.limit), c.after) << c.name << " vs " << c.limit;
}

TEST(MigrationRunnerTest, FailingStatementLeavesNoTraceAndStopsTheRun) {
  Connection connection = open_memory_database();
  // The second migration fails at its fourth statement, after a comment line and two successful
  // statements, and has a fifth statement that must never run.
  const std::vector<Migration> list = {
      {"001_first", "CREATE TABLE first_table (x INTEGER);"},
      {"002_broken",
       "CREATE TABLE second_table (x INTEGER);\n-- a comment between statements\n"
       "INSERT INTO first_table VALUES (1);\n  INSERT INTO missing_table VALUES (2);\nCREATE TABLE never (x);"},
      {"003_after", "CREATE TABLE third_table (x INTEGER);"},
  };
  // This overload runs the given list instead of the built-in one.
  const MigrationStatus status = run_migrations(connection, kAllMigrations, list);
  ASSERT_FALSE(status);
  // The status carries the engine's message and its primary result code.
  EXPECT_EQ(status.error().message, "no such table: missing_table");
  EXPECT_EQ(status.error().code, SQLITE_ERROR);
  // No transaction is left open and nothing of 002 survives. 001 stays recorded, second_table is
  // absent, the insert into first_table is undone, and 003 never ran.
  EXPECT_FALSE(connection.in_transaction());
  EXPECT_EQ(recorded_versions(connection), std::vector<std::string>{"001_first"});
  EXPECT_EQ(column_texts(connection, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            (std::vector<std::string>{"first_table", "schema_migrations"}));
  EXPECT_EQ(scalar_int(connection, "SELECT count(*) FROM first_table"), 0);

  // The next run tries the failed migration again from its first statement.
  connection.exec("CREATE TABLE missing_table (x INTEGER);");
  // The re-run succeeds only if 002 starts again from its CREATE TABLE second_table on a database
  // without that table. first_table then holds the one row from that re-run.
  ASSERT_TRUE(run_migrations(connection, kAllMigrations, list));
  EXPECT_EQ(recorded_versions(connection), (std::vector<std::string>{"001_first", "002_broken", "003_after"}));
  EXPECT_EQ(scalar_int(connection, "SELECT count(*) FROM first_table"), 1);
}

// The runner trusts schema_migrations: a recorded version is skipped without any check of what it
// created.
TEST(MigrationRunnerTest, RecordedVersionIsNotAppliedAgainEvenWhenItsObjectsAreMissing) {
  Connection connection = open_memory_database();
  connection.exec(kCreateSchemaMigrations);
  connection.exec("INSERT INTO schema_migrations(version) VALUES ('003_employee_management')");
  // The limit admits 001 to 003. 001 and 002 are applied, 003 is skipped as recorded, and the
  // employees table it would create stays absent.
  ASSERT_TRUE(run_migrations(connection, "003_employee_management"));
  EXPECT_EQ(column_texts(connection, "SELECT version FROM schema_migrations ORDER BY version"),
            (std::vector<std::string>{"001_initial_foundation", "002_auth_sessions", "003_employee_management"}));
  EXPECT_EQ(scalar_int(connection, "SELECT count(*) FROM sqlite_master WHERE name='employees'"), 0);
}

// After a full run, each migration's text is executed again inside a savepoint. Exactly the nine
// one-shot ones must raise SqliteError. Every other one must succeed and leave the schema and the
// seeded tables identical to the snapshot.
TEST(MigrationRunnerTest, OnlyTheNineOneShotMigrationsFailWhenTheirTextRunsAgain) {
  const std::set<std::string> one_shot = {"005_architecture_hardening", "014_dashboard", "016_reporting",
                                          "019_account_recovery",       "020_dynamic_rbac", "021_recovery_completion",
                                          "022_protected_sessions",     "023_vendor_recovery", "026_overtime"};
  Connection connection = open_memory_database();
  connection.exec(kCreateSchemaMigrations);
  // A roles table with the five built-in rows exists before the first migration runs, so each
  // re-run below meets those roles as well as the tables the migrations create.
  connection.exec("CREATE TABLE IF NOT EXISTS roles (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
                  "description TEXT, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                  "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)");
  insert_builtin_roles(connection);
  ASSERT_TRUE(run_migrations(connection, kAllMigrations));

  // The schema text of every object plus the full contents of the seeded tables, sorted so the
  // comparison does not depend on row order.
  const auto snapshot = [&] {
    std::vector<std::string> all = rows(connection, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
    for (const char* table : {"permissions", "role_permissions", "roles", "application_settings", "work_schedules",
                              "leave_types"}) {
      const auto content = rows(connection, std::string("SELECT * FROM ") + table + " ORDER BY 1, 2");
      all.insert(all.end(), content.begin(), content.end());
    }
    return all;
  };
  const auto before = snapshot();
  for (const Migration& migration : builtin_migrations()) {
    SCOPED_TRACE(std::string(migration.name));
    // Each re-run, whether it fails or succeeds, is undone before the next one. Otherwise a
    // succeeding re-run could change what the following one sees.
    connection.exec("SAVEPOINT rerun");
    bool succeeded = true;
    try {
      connection.exec(migration.sql);
    } catch (const SqliteError&) {
      succeeded = false;
    }
    EXPECT_EQ(succeeded, one_shot.count(std::string(migration.name)) == 0);
    if (succeeded) {
      EXPECT_EQ(snapshot(), before);
    }
    // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE then removes it.
    connection.exec("ROLLBACK TO rerun; RELEASE rerun;");
  }
}

// ---- The schema the migrations build ----

TEST(MigratedSchemaTest, FreshDataDirectoryIsInWalModeWithTheCatalogueAndNoRolesOrGrants) {
  // A fresh data directory ends in WAL mode with all 22 versions recorded and the 44-entry
  // permission catalogue. It has no roles and so no grants, no views or triggers, no foreign key
  // violations and a passing integrity check.
  test_support::FreshDatabase fresh;
  DbConnection connection = fresh.connect();
  EXPECT_EQ(column_texts(*connection, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(recorded_versions(*connection), kReleasedVersions);
  EXPECT_EQ(scalar_int(*connection, "SELECT count(*) FROM permissions"), 44);
  EXPECT_EQ(scalar_int(*connection, "SELECT count(*) FROM roles"), 0);
  EXPECT_EQ(scalar_int(*connection, "SELECT count(*) FROM role_permissions"), 0);
  EXPECT_EQ(scalar_int(*connection, "SELECT count(*) FROM sqlite_master WHERE type IN ('view','trigger')"), 0);
  EXPECT_EQ(column_texts(*connection, "PRAGMA foreign_key_check"), std::vector<std::string>{});
  EXPECT_EQ(column_texts(*connection, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

// Rows read as code|id|description; some descriptions are NULL. The ids are fixed texts, not
// generated ones, so this list pins each of them.
TEST(MigratedSchemaTest, PermissionCatalogueHasItsFixedIdsAndDescriptions) {
  const std::vector<std::string> expected = {
      "absence.create|p5-absence-create|Create absences",
      "absence.justify|p5-absence-justify|Justify absences",
      "absence.read|p5-absence-read|View absences",
      "attendance.import|p4-att-import|Import biometric clock machine logs",
      "attendance.manage|p4-att-manage|Manage work schedules and manual adjustments",
      "attendance.record|p4-att-record|Record check-in and check-out events",
      "attendance.view|p4-att-view|View attendance dashboard and timesheets",
      "contracts.archive|p3-ctr-archive|Archive contracts",
      "contracts.create|p3-ctr-create|Create contracts",
      "contracts.edit|p3-ctr-edit|Edit contracts",
      "contracts.manage|p105-contract-manage|Manage contracts",
      "contracts.view|p3-ctr-view|View contracts",
      "departments.archive|p3-dept-archive|Archive departments",
      "departments.create|p3-dept-create|Create departments",
      "departments.edit|p3-dept-edit|Edit departments",
      "departments.import|bulk-departments-import|Import department records atomically",
      "departments.view|p3-dept-view|View departments",
      "documents.manage|p3-doc-manage|Manage documents",
      "documents.view|p3-doc-view|View documents",
      "employees.archive|p3-emp-archive|Archive employees",
      "employees.create|p3-emp-create|Create employees",
      "employees.edit|p3-emp-edit|Edit employees",
      "employees.import|bulk-employees-import|Import employee records atomically",
      "employees.manage|p105-employee-manage|Manage employee records",
      "employees.view|p3-emp-view|View employees",
      "leave.approve|p5-leave-approve|Approve or reject leaves",
      "leave.create|p5-leave-create|Create leave requests",
      "leave.manage_entitlements|p5-leave-entitlements|Manage employee leave entitlements",
      "leave.manage_types|p5-leave-types|Manage leave types",
      "leave.read|p5-leave-read|View leave data",
      "overtime.approve|overtime-approve|NULL",
      "overtime.manage|overtime-manage|NULL",
      "overtime.view|overtime-view|NULL",
      "positions.archive|p3-pos-archive|Archive positions",
      "positions.create|p3-pos-create|Create positions",
      "positions.edit|p3-pos-edit|Edit positions",
      "positions.view|p3-pos-view|View positions",
      "reports.export|reports-export|NULL",
      "reports.view|reports-view|NULL",
      "roles.manage|rbac-roles-manage|Manage security roles",
      "roles.view|rbac-roles-view|View roles and permissions",
      "salary.view|p105-salary-view|View employee financial details",
      "users.password_reset|rbac-password-reset|Reset user passwords",
      "users.view|rbac-users-view|View users",
  };
  Connection connection = open_memory_database();
  ASSERT_TRUE(run_migrations(connection, kAllMigrations));
  EXPECT_EQ(rows(connection, "SELECT code, id, description FROM permissions ORDER BY code"), expected);
}

// Roles are inserted after 003 and before the remaining migrations. The grants that those
// migrations then give must end at exactly these sets.
TEST(MigratedSchemaTest, BuiltinRolesPresentBeforeTheGrantsEndWithTheFinalGrants) {
  const std::vector<std::string> rh = {
      "absence.create",      "absence.justify",    "absence.read",      "attendance.import",
      "attendance.manage",   "attendance.record",  "attendance.view",   "contracts.archive",
      "contracts.create",    "contracts.edit",     "contracts.manage",  "contracts.view",
      "departments.archive", "departments.create", "departments.edit",  "departments.view",
      "documents.manage",    "documents.view",     "employees.archive", "employees.create",
      "employees.edit",      "employees.manage",   "employees.view",    "leave.approve",
      "leave.create",        "leave.manage_entitlements", "leave.manage_types", "leave.read",
      "overtime.approve",    "overtime.manage",    "overtime.view",     "positions.archive",
      "positions.create",    "positions.edit",     "positions.view",    "reports.export",
      "reports.view",        "salary.view"};
  const std::map<std::string, std::vector<std::string>> expected = {
      {"RH", rh},
      {"Comptable",
       {"contracts.view", "departments.view", "documents.view", "employees.view", "positions.view", "reports.export",
        "reports.view", "salary.view"}},
      {"Manager",
       {"attendance.record", "attendance.view", "contracts.view", "departments.view", "documents.view",
        "employees.view", "positions.view", "reports.view"}},
      {"Lecture seule", {"contracts.view", "departments.view", "employees.view", "positions.view", "reports.view"}},
  };
  // Guards the rh table itself against an edit that drops or repeats a code.
  ASSERT_EQ(rh.size(), 38u);

  Connection connection = open_memory_database();
  ASSERT_TRUE(run_migrations(connection, "003_employee_management"));
  insert_builtin_roles(connection);
  ASSERT_TRUE(run_migrations(connection, kAllMigrations));

  // The permission codes granted to the named role, found through role_permissions and sorted.
  const auto codes_of = [&](const std::string& role) {
    auto statement = connection.prepare_uncached(
        "SELECT p.code FROM role_permissions rp JOIN roles r ON r.id = rp.role_id "
        "JOIN permissions p ON p.id = rp.permission_id WHERE r.name = ?1 ORDER BY p.code");
    statement.bind(1, role);
    std::vector<std::string> codes;
    while (statement.step()) codes.push_back(statement.get_text(0));
    return codes;
  };
  for (const auto& [role, codes] : expected) EXPECT_EQ(codes_of(role), codes) << role;
  // Administrator must hold every permission in the catalogue.
  EXPECT_EQ(codes_of("Administrator"), column_texts(connection, "SELECT code FROM permissions ORDER BY code"));
  // The roles were inserted with only an id and a name, yet all five end up marked system and
  // active. The later migrations set both flags.
  EXPECT_EQ(scalar_int(connection, "SELECT count(*) FROM roles WHERE is_system = 1 AND is_active = 1"), 5);
}

TEST(MigratedSchemaTest, ApplicationSettingsHoldExactlyTheFourSeededRows) {
  Connection connection = open_memory_database();
  ASSERT_TRUE(run_migrations(connection, kAllMigrations));
  // Exactly four rows; any added or changed setting breaks the comparison.
  EXPECT_EQ(rows(connection,
                 "SELECT key, value, value_type, category, is_system FROM application_settings ORDER BY key"),
            (std::vector<std::string>{
                "dashboard_deadline_days|30|integer|dashboard|0",
                "database_schema_version|005|string|system|1",
                "default_currency|MAD|string|company|1",
                "timezone|Africa/Casablanca|string|localization|1",
            }));
}

TEST(MigratedSchemaTest, DefaultScheduleAndLeaveTypesAreSeeded) {
  Connection connection = open_memory_database();
  ASSERT_TRUE(run_migrations(connection, kAllMigrations));
  // weekly_hours is in minutes. Monday to Friday, 08:30 to 17:30 less a 60-minute break, gives 480
  // minutes a day and 2400 for the five days. Saturday adds 240 minutes from 08:30 to 12:30 with
  // no break, for a total of 2640, which is 44 hours.
  EXPECT_EQ(
      rows(connection,
           "SELECT id, name, description, schedule_type, weekly_hours, grace_period_late_minutes, "
           "grace_period_early_leave_minutes, monday_start, monday_end, monday_break_minutes, monday_is_workday, "
           "friday_start, friday_end, friday_break_minutes, friday_is_workday, saturday_start, saturday_end, "
           "saturday_break_minutes, saturday_is_workday, sunday_start, sunday_end, sunday_break_minutes, "
           "sunday_is_workday, is_active, is_default FROM work_schedules"),
      std::vector<std::string>{
          "sched_morocco_std_44h|Horaire Standard Marocain (44h)|Horaire légal standard marocain : Lundi au "
          "Vendredi (8h30 - 17h30, pause 1h) + Samedi matin (8h30 - 12h30)|standard|2640|15|5|08:30|17:30|60|1|"
          "08:30|17:30|60|1|08:30|12:30|0|1|NULL|NULL|0|0|1|1"});
  // Checks the Tuesday to Thursday columns left out of the row above.
  EXPECT_EQ(scalar_int(connection, "SELECT count(*) FROM work_schedules WHERE tuesday_start='08:30' AND "
                                   "tuesday_end='17:30' AND wednesday_break_minutes=60 AND thursday_is_workday=1"),
            1);
  // Leave types in display order, with each flag shown as 0 or 1.
  EXPECT_EQ(rows(connection,
                 "SELECT id, code, name_fr, name_ar, description, color, active, requires_approval, "
                 "requires_document, deducts_balance, impacts_attendance, allows_half_day, allows_hourly, "
                 "display_order FROM leave_types ORDER BY display_order"),
            (std::vector<std::string>{
                "lt-annual|ANNUAL|Congé annuel|العطلة السنوية|Congé annuel configurable|#11786f|1|1|0|1|1|1|0|1",
                "lt-sick|SICK|Congé maladie|إجازة مرضية|Justificatif médical selon politique interne|#dc2626|1|1|1|0|"
                "1|1|0|2",
                "lt-unpaid|UNPAID|Congé sans solde|إجازة بدون أجر|Congé non déductible du solde|#64748b|1|1|0|0|1|1|0|3",
            }));

  // A schedule inserted with only a name takes the seed's defaults, but no Sunday times and not default.
  connection.exec("INSERT INTO work_schedules(id, name) VALUES ('s2', 'Bare')");
  // The last column is 1 when created_at has the shape YYYY-MM-DDT...Z.
  EXPECT_EQ(rows(connection,
                 "SELECT schedule_type, weekly_hours, monday_start, saturday_end, sunday_start, sunday_is_workday, "
                 "is_default, created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T*Z' "
                 "FROM work_schedules WHERE id='s2'"),
            std::vector<std::string>{"standard|2640|08:30|12:30|NULL|0|0|1"});
}

// Each case runs on one fresh database inside its own savepoint, on top of the base user u1 and
// employee e1.
TEST(MigratedSchemaTest, ConstraintsAcceptAndRefuseRows) {
  struct Case {
    const char* name;
    std::vector<std::string> statements;  // all but the last must succeed
    bool last_succeeds;
  };
  const std::string employee = "INSERT INTO employees(id, matricule, first_name, last_name, cin) VALUES ";
  const std::string overtime =
      "INSERT INTO overtime_records(id, employee_id, date_key, duration_minutes, reason, created_by, status) VALUES ";
  const std::string vendor = "INSERT INTO vendor_recovery_requests(id, user_id, request_json";
  const std::string report =
      "INSERT INTO report_exports(id, actor_id, report_code, filename, format, checksum, row_count, byte_count) "
      "VALUES ";
  // cin must be unique only when non-empty: two empty texts and two NULLs are both accepted.
  // Overtime minutes must lie from 1 to 1440, so 0 and 1441 are refused. Status and state must
  // come from a fixed set, and actors and users must exist.
  const Case cases[] = {
      {"duplicate non-empty cin", {employee + "('e2','EMP-00002','A','B','AB123')"}, false},
      {"two empty cin", {employee + "('e2','EMP-00002','A','B','')", employee + "('e3','EMP-00003','A','B','')"},
       true},
      {"two null cin", {employee + "('e2','EMP-00002','A','B',NULL)", employee + "('e3','EMP-00003','A','B',NULL)"},
       true},
      {"duplicate matricule", {employee + "('e2','EMP-00001','A','B','ZZ1')"}, false},
      {"overtime 0 minutes", {overtime + "('o1','e1','2025-01-06',0,'r','u1','PENDING')"}, false},
      {"overtime 1441 minutes", {overtime + "('o1','e1','2025-01-06',1441,'r','u1','PENDING')"}, false},
      {"overtime 1 minute", {overtime + "('o1','e1','2025-01-06',1,'r','u1','PENDING')"}, true},
      {"overtime 1440 minutes", {overtime + "('o1','e1','2025-01-06',1440,'r','u1','APPROVED')"}, true},
      {"overtime unknown status", {overtime + "('o1','e1','2025-01-06',60,'r','u1','DONE')"}, false},
      {"overtime unknown user", {overtime + "('o1','e1','2025-01-06',60,'r','nobody','PENDING')"}, false},
      {"vendor request without state", {vendor + ") VALUES ('v1','u1','{}')"}, false},
      {"vendor request unknown state", {vendor + ", state) VALUES ('v1','u1','{}','OPEN')"}, false},
      {"vendor request pending", {vendor + ", state) VALUES ('v1','u1','{}','PENDING')"}, true},
      {"report format xlsx", {report + "('r1','u1','employees','a.xlsx','xlsx','c',1,1)"}, false},
      {"report format pdf", {report + "('r1','u1','employees','a.pdf','pdf','c',1,1)"}, true},
      {"report duplicate filename",
       {report + "('r1','u1','employees','a.csv','csv','c',1,1)", report + "('r2','u1','employees','a.csv','csv','c',1,1)"},
       false},
      {"report unknown actor", {report + "('r1','nobody','employees','a.csv','csv','c',1,1)"}, false},
      {"leave request of 0 minutes",
       {"INSERT INTO leave_requests(id, employee_id, leave_type_id, start_date, end_date, requested_minutes) "
        "VALUES ('l1','e1','lt-annual','2025-01-06','2025-01-06',0)"},
       false},
      {"absence of 0 minutes",
       {"INSERT INTO absence_records(id, employee_id, absence_date, duration_minutes, absence_type) "
        "VALUES ('a1','e1','2025-01-06',0,'X')"},
       false},
      {"recovery owner singleton 2",
       {"INSERT INTO recovery_owner(singleton, user_id, verifier) VALUES (2,'u1','v')"}, false},
      {"second summary of a day",
       {"INSERT INTO attendance_daily_summaries(id, employee_id, date_key) VALUES ('d1','e1','2025-01-06')",
        "INSERT INTO attendance_daily_summaries(id, employee_id, date_key) VALUES ('d2','e1','2025-01-06')"},
       false},
  };

  test_support::FreshDatabase fresh;
  DbConnection connection = fresh.connect();
  connection->exec(
      "INSERT INTO users(id, full_name, username, password_hash) VALUES ('u1','U','u1','x');"
      "INSERT INTO employees(id, matricule, first_name, last_name, cin) VALUES ('e1','EMP-00001','A','B','AB123');");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connection->exec("SAVEPOINT probe");
    // Setup statements must succeed, so only the last statement decides the case.
    for (std::size_t i = 0; i + 1 < c.statements.size(); ++i) EXPECT_NO_THROW(connection->exec(c.statements[i]));
    bool succeeded = true;
    try {
      connection->exec(c.statements.back());
    } catch (const SqliteError&) {
      succeeded = false;
    }
    EXPECT_EQ(succeeded, c.last_succeeds);
    // Undoes the case so the next one starts from the same base rows.
    connection->exec("ROLLBACK TO probe; RELEASE probe;");
  }

  // Column defaults of an employee: given columns stay as given, missing ones take the default.
  connection->exec(
      "INSERT INTO employees(id, matricule, first_name, last_name) VALUES ('e4','EMP-00004','A','B');"
      "INSERT INTO employees(id, matricule, first_name, last_name, nationality, currency) "
      "VALUES ('e5','EMP-00005','A','B',NULL,NULL);");
  // Omitted columns take their defaults, but an explicit NULL stays NULL; the defaults do not
  // replace nulls.
  EXPECT_EQ(rows(*connection, "SELECT nationality, currency, status FROM employees WHERE id IN ('e4','e5') ORDER BY id"),
            (std::vector<std::string>{"Marocaine|MAD|active", "NULL|NULL|active"}));
}

}  // namespace
}  // namespace tavrel::database
