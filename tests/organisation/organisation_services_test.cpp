// The organisation services on a fresh migrated database: departments, positions, the company
// profile and logo, and the display image of the logo.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>

#include "core/json.hpp"
#include "organisation/company_service.hpp"
#include "organisation/department_service.hpp"
#include "organisation/display_image.hpp"
#include "database/paging.hpp"
#include "organisation/position_service.hpp"
#include "support/seed.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel::organisation {
namespace {

namespace fs = std::filesystem;
using test_support::rows;
using test_support::scalar_int;

// Generic text that the services return for unknown ids, for a missing company row and for a
// failed update; tests compare it through text_of.
const std::string kRequestFailed = "Unable to complete the requested operation.";
// Text returned when the caller lacks a permission code; refusing() returns the same text so that
// a failing audit writer looks like a refused action.
const std::string kAccessDenied = "Accès non autorisé.";

// The eight department and position codes; the manager role gets all of them, so manager_ can
// view, create, edit and archive both kinds of record.
const std::vector<std::string> kCatalogueCodes = {"departments.view",   "departments.create", "departments.edit",
                                                  "departments.archive", "positions.view",    "positions.create",
                                                  "positions.edit",     "positions.archive"};

// A role holding exactly these codes; its id.
std::string role_with(database::Connection& c, const std::string& name, const std::vector<std::string>& codes) {
  // Seeds the role first and then one grant per code, so the role holds exactly the listed codes
  // and nothing else.
  const std::string role = test_support::seed_role(c, name);
  for (const std::string& code : codes) test_support::seed_grant(c, role, code);
  return role;
}

// Inserts the single company row with a name and a city; test 459 shows that a row whose city is
// NULL is not readable through get_company.
void seed_company(database::Connection& c) {
  c.exec("INSERT INTO companies(id, name, city) VALUES('company-1', 'Atlas Conseil', 'Rabat')");
}

// Each test gets its own migrated database and two users: manager_ holds every catalogue code, and
// reader_ holds only the two view codes, which lets permission failures be checked against real
// grants.
class OrganisationServicesTest : public ::testing::Test {
 protected:
  // Both roles and users are seeded over one connection before any service call, and the returned
  // user ids are kept for the service calls that follow.
  void SetUp() override {
    auto c = fresh_.connect();
    manager_ = test_support::seed_user(*c, role_with(*c, "RH", kCatalogueCodes), "rh");
    reader_ = test_support::seed_user(*c, role_with(*c, "Lecture seule", {"departments.view", "positions.view"}),
                                      "lecteur");
  }

  // Opens a new connection on each call, so helpers and tests never share connection state with
  // the services under test.
  database::DbConnection connect() { return fresh_.connect(); }
  // Runs a query that returns one integer on a connection of its own; the tests use it mostly for
  // COUNT(*) checks on departments and audit_logs.
  std::int64_t count(const std::string& sql) {
    auto c = connect();
    return scalar_int(*c, sql);
  }
  // Creates an active department without a description as manager_; on failure it records a
  // non-fatal failure and returns an empty id, so the test keeps running and fails later on its
  // own checks.
  std::string department(const std::string& name) {
    auto created = create_department(fresh_.database, manager_, {name, std::nullopt});
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error());
    return created.ok() ? created.value().id : std::string();
  }
  // Reduces a Status or a Result to "ok" or its error text, so that one EXPECT_EQ checks both
  // success and the exact message.
  static std::string text_of(const Status& status) { return status.ok() ? "ok" : status.error(); }
  template <typename T>
  static std::string text_of(const Result<T>& result) {
    return result.ok() ? "ok" : result.error();
  }

  // Owns the database handle, the temporary root folder and the data_dir that the company tests
  // use for the logo assets.
  test_support::FreshDatabase fresh_;
  std::string manager_;
  std::string reader_;
};

// page_window turns an optional page and size into a clamped window: a missing page becomes 1, and
// a missing size becomes 20.
TEST(PagingTest, WindowIsCappedAndNeverOverflows) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::optional<std::int64_t> page, size;
    std::int64_t page_out, size_out, offset;
  };
  // Traces: page 0 or -3 is raised to 1; size 500 is capped at 100; size 0 or below becomes 0,
  // with offset 0; page 3 with size 7 gives offset (3-1)*7 = 14; (kMax-1)*100 would overflow, so
  // the offset saturates at kMax, and the same happens for kMax/50 pages of 100.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1, 20, 0},
      {0, 500, 1, 100, 0},
      {-3, 100, 1, 100, 0},
      {3, 7, 3, 7, 14},
      {2, 0, 2, 0, 0},
      {2, -5, 2, 0, 0},
      {1, kMin, 1, 0, 0},
      {kMax, 100, kMax, 100, kMax},
      {kMax / 50, 100, kMax / 50, 100, kMax},
  };
  for (const Case& c : cases) {
    const database::PageWindow w = database::page_window(c.page, c.size);
    EXPECT_EQ(w.page, c.page_out);
    EXPECT_EQ(w.page_size, c.size_out);
    // Prints the clamped page and size so that a wrong offset can be traced to its inputs.
    EXPECT_EQ(w.offset, c.offset) << w.page << " " << w.page_size;
  }
}

// ---- Departments ----

TEST_F(OrganisationServicesTest, CreateDepartmentTrimsAndAnswersTheRecordInMemory) {
  // The name comes in with spaces around it, and so does the description; only the name is
  // trimmed.
  auto created = create_department(fresh_.database, manager_, {"  Finance ", std::string(" Comptes ")});
  ASSERT_TRUE(created.ok()) << created.error();
  // The returned record is built in memory: the timestamps are empty strings, the employee count
  // is 0 and the manager is null, while the stored row gets real timestamps (checked at 121).
  EXPECT_EQ(Json(created.value()).dump(),
            R"({"id":")" + created->id +
                R"(","name":"Finance","description":" Comptes ","managerId":null,"status":"active","employeeCount":0,"createdAt":"","updatedAt":""})");
  // The id must be a version-4 UUID written in lowercase hex.
  EXPECT_TRUE(std::regex_match(created->id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));

  auto c = connect();
  // rows joins the columns with "|" and prints SQL NULL as NULL; the description is stored exactly
  // as given.
  EXPECT_EQ(rows(*c, "SELECT name, description, manager_id, status FROM departments"),
            std::vector<std::string>{"Finance| Comptes |NULL|active"});
  // One audit row per creation: the acting user, the action, the entity and its id, with metadata
  // holding only the trimmed name; the module and metadata_json columns stay NULL.
  EXPECT_EQ(rows(*c, "SELECT user_id, action, entity, entity_id, metadata, module, metadata_json FROM audit_logs"),
            std::vector<std::string>{manager_ + "|department.created|department|" + created->id +
                                     R"(|{"name":"Finance"}|NULL|NULL)"});
  auto read = get_department(fresh_.database, manager_, created->id);
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->created_at.empty());
  EXPECT_EQ(read->description, " Comptes ");
}

// Uniqueness is checked after trimming and after folding A to Z only, and only against active
// departments.
TEST_F(OrganisationServicesTest, DepartmentNamesAreUniqueAmongActiveOnesUnderAsciiFolding) {
  struct Step {
    std::string name;
    std::string expected;
  };
  const std::string taken = "Un département actif avec ce nom existe déjà.";
  const std::string required = "Le nom du département est obligatoire.";
  // Trace: "finance" and " FINANCE\t" fold to "finance" and clash; the no-break space and the
  // ideographic space are trimmed away, leaving an empty name; "ÉTUDES" folds to "Études", which
  // clashes with the later "Études" but not with "études", because É and é are left as they are.
  const std::vector<Step> steps = {
      {"Finance", "ok"},
      {"finance", taken},
      {" FINANCE\t", taken},
      {"   ", required},
      {"\u00a0\u3000", required},
      {"ÉTUDES", "ok"},
      {"études", "ok"},  // only A to Z are folded
      {"Études", taken},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(text_of(create_department(fresh_.database, manager_, {step.name, std::nullopt})), step.expected)
        << step.name;
  }
  // Only the three accepted creations write audit rows; rejected names write none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 3);
  // Archived departments never conflict.
  auto c = connect();
  // The department is archived directly in SQL, so the same folded name becomes free for a new
  // active department.
  c->exec("UPDATE departments SET status='archived' WHERE name='Finance'");
  EXPECT_EQ(text_of(create_department(fresh_.database, manager_, {"finance", std::nullopt})), "ok");
}

// A reader with a blank name gets the access error, not the "required" error, so the permission
// check runs before validation.
TEST_F(OrganisationServicesTest, PermissionComesFirst) {
  EXPECT_EQ(text_of(create_department(fresh_.database, reader_, {"  ", std::nullopt})), kAccessDenied);
  EXPECT_EQ(text_of(create_position(fresh_.database, reader_, {"Comptable", std::nullopt, std::nullopt})),
            kAccessDenied);
  EXPECT_EQ(text_of(archive_department(fresh_.database, reader_, "x")), kAccessDenied);
  // An unknown user id is refused even for listing, while reader_ may list because it holds
  // departments.view.
  EXPECT_EQ(text_of(list_departments(fresh_.database, "nobody", {})), kAccessDenied);
  EXPECT_EQ(text_of(list_departments(fresh_.database, reader_, {})), "ok");
  // None of the refused calls wrote a department or an audit row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM departments") + count("SELECT COUNT(*) FROM audit_logs"), 0);
}

TEST_F(OrganisationServicesTest, ListDepartmentsPagesSearchesAndFilters) {
  for (const char* name : {"b-Ventes", "Achats", "achats2", "Zèbre", "RH"}) department(name);
  {
    auto c = connect();
    // The description of RH gains "a_b" for the search cases, and achats2 is archived so that it
    // drops out of the default listing.
    c->exec("UPDATE departments SET description='Comptes a_b' WHERE name='RH'");
    c->exec("UPDATE departments SET status='archived' WHERE name='achats2'");
  }
  struct Case {
    std::string name;
    DepartmentQuery query;
    std::vector<std::string> names;
    std::int64_t total, page, page_size;
  };
  // Names are ordered bytewise, so uppercase sorts before lowercase and "Zèbre" comes before
  // "b-Ventes". Pages past the end return no items but keep the total of 4 and echo the requested
  // page. The search is trimmed and ignores ASCII case, so " ACH " finds only the active "Achats".
  // The search also matches descriptions, "_" acts as a one-character wildcard, and the status
  // filter compares exactly.
  const std::vector<Case> cases = {
      {"defaults: active, byte order", {}, {"Achats", "RH", "Zèbre", "b-Ventes"}, 4, 1, 20},
      {"page 0, size 500", {std::nullopt, std::nullopt, 0, 500}, {"Achats", "RH", "Zèbre", "b-Ventes"}, 4, 1, 100},
      {"second page of two", {std::nullopt, std::nullopt, 2, 2}, {"Zèbre", "b-Ventes"}, 4, 2, 2},
      {"beyond the last page", {std::nullopt, std::nullopt, 9, 2}, {}, 4, 9, 2},
      {"huge page", {std::nullopt, std::nullopt, std::numeric_limits<std::int64_t>::max(), 100}, {}, 4,
       std::numeric_limits<std::int64_t>::max(), 100},
      {"negative size is an empty page", {std::nullopt, std::nullopt, 1, -1}, {}, 4, 1, 0},
      {"size 0", {std::nullopt, std::nullopt, 1, 0}, {}, 4, 1, 0},
      {"spaces are no search", {std::string("   "), std::nullopt, std::nullopt, std::nullopt},
       {"Achats", "RH", "Zèbre", "b-Ventes"}, 4, 1, 20},
      {"ASCII case ignored", {std::string(" ACH "), std::nullopt, std::nullopt, std::nullopt}, {"Achats"}, 1, 1, 20},
      {"description matches", {std::string("comptes"), std::nullopt, std::nullopt, std::nullopt}, {"RH"}, 1, 1, 20},
      {"underscore is a wildcard", {std::string("_"), std::nullopt, std::nullopt, std::nullopt},
       {"Achats", "RH", "Zèbre", "b-Ventes"}, 4, 1, 20},
      {"archived", {std::nullopt, std::string("archived"), std::nullopt, std::nullopt}, {"achats2"}, 1, 1, 20},
      {"status case matters", {std::nullopt, std::string("Active"), std::nullopt, std::nullopt}, {}, 0, 1, 20},
  };
  for (const Case& c : cases) {
    auto page = list_departments(fresh_.database, manager_, c.query);
    ASSERT_TRUE(page.ok()) << c.name << ": " << page.error();
    std::vector<std::string> names;
    for (const Department& d : page->items) names.push_back(d.name);
    EXPECT_EQ(names, c.names) << c.name;
    EXPECT_EQ(page->total, c.total) << c.name;
    EXPECT_EQ(page->page, c.page) << c.name;
    EXPECT_EQ(page->page_size, c.page_size) << c.name;
  }
}

// 150 rows are inserted without a status, yet the default active listing totals 150, so the column
// default counts as active.
TEST_F(OrganisationServicesTest, NegativePageSizeNeverLiftsTheCap) {
  {
    auto c = connect();
    for (int i = 0; i < 150; ++i) {
      c->prepare("INSERT INTO departments(id, name) VALUES(?1, ?2)")
          .bind_all("d" + std::to_string(i), "Dept " + std::to_string(1000 + i))
          .run();
    }
  }
  // In SQLite a negative LIMIT means no limit, so negative sizes must be clamped before they reach
  // the query; 1000 is capped at 100.
  for (const std::int64_t size : {std::int64_t{-1}, std::int64_t{-100}, std::numeric_limits<std::int64_t>::min(),
                                  std::int64_t{1000}}) {
    auto page = list_departments(fresh_.database, manager_, {std::nullopt, std::nullopt, 1, size});
    ASSERT_TRUE(page.ok());
    EXPECT_LE(page->items.size(), 100u) << size;
    EXPECT_EQ(page->total, 150);
  }
}

// One employee per status is added; a count of 4 shows that only "archived" is left out, while
// suspended, terminated and inactive employees still count.
TEST_F(OrganisationServicesTest, EmployeeCountSkipsArchivedEmployees) {
  const std::string id = department("Production");
  {
    auto c = connect();
    int n = 0;
    for (const char* status : {"active", "suspended", "terminated", "archived", "inactive"}) {
      // Matricules EMP-00000 to EMP-00004 are distinct, and all five rows point to the new
      // department.
      c->prepare(
           "INSERT INTO employees(id, matricule, first_name, last_name, department_id, status) "
           "VALUES(?1, ?2, 'A', 'B', ?3, ?4)")
          .bind_all("e" + std::to_string(n), "EMP-0000" + std::to_string(n), id, status)
          .run();
      ++n;
    }
  }
  auto read = get_department(fresh_.database, manager_, id);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->employee_count, 4);
}

// For each get, update, archive and restore on an id that does not exist, the service returns the
// generic failure and writes no audit row.
TEST_F(OrganisationServicesTest, UnknownIdsFailWithoutAnAuditRow) {
  EXPECT_EQ(text_of(get_department(fresh_.database, manager_, "missing")), kRequestFailed);
  EXPECT_EQ(text_of(update_department(fresh_.database, manager_, {"missing", "Nom", std::nullopt})), kRequestFailed);
  EXPECT_EQ(text_of(archive_department(fresh_.database, manager_, "missing")), kRequestFailed);
  EXPECT_EQ(text_of(restore_department(fresh_.database, manager_, "missing")), kRequestFailed);
  EXPECT_EQ(text_of(get_position(fresh_.database, manager_, "missing")), kRequestFailed);
  EXPECT_EQ(text_of(update_position(fresh_.database, manager_, {"missing", "Titre", std::nullopt, std::nullopt})),
            kRequestFailed);
  EXPECT_EQ(text_of(archive_position(fresh_.database, manager_, "missing")), kRequestFailed);
  EXPECT_EQ(text_of(restore_position(fresh_.database, manager_, "missing")), kRequestFailed);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);
}

TEST_F(OrganisationServicesTest, ArchiveRestoreAndRenameDepartments) {
  const std::string finance = department("Finance");
  // The name " Finance " is trimmed back to the same name, and the description is set to "Argent".
  ASSERT_TRUE(update_department(fresh_.database, manager_, {finance, " Finance ", std::string("Argent")}).ok());
  ASSERT_TRUE(archive_department(fresh_.database, manager_, finance).ok());
  // The archive at 259 freed the folded name, so a second active "FINANCE" can be created.
  const std::string other = department("FINANCE");
  // Restoring checks active names the same way creation does, and its message adds a hint to
  // rename first.
  EXPECT_EQ(text_of(restore_department(fresh_.database, manager_, finance)),
            "Un département actif avec ce nom existe déjà. Renommez-le avant de restaurer.");
  // Renaming the active one frees the name; an archived department may be renamed as well.
  EXPECT_EQ(text_of(update_department(fresh_.database, manager_, {other, "Finance", std::nullopt})), "ok");
  // Renaming the active one frees "finance" again, so the restore below goes through.
  ASSERT_TRUE(update_department(fresh_.database, manager_, {other, "Trésorerie", std::nullopt}).ok());
  EXPECT_EQ(text_of(restore_department(fresh_.database, manager_, finance)), "ok");
  auto c = connect();
  // The update at 265 passed no description, so that department keeps NULL.
  EXPECT_EQ(rows(*c, "SELECT name, description, status FROM departments ORDER BY name"),
            (std::vector<std::string>{"Finance|Argent|active", "Trésorerie|NULL|active"}));
  // The audit trail of finance in call order; only the creation carries metadata, and the update,
  // archive and restore write {}.
  EXPECT_EQ(rows(*c, "SELECT action, metadata FROM audit_logs WHERE entity_id='" + finance + "' ORDER BY rowid"),
            (std::vector<std::string>{R"(department.created|{"name":"Finance"})", "department.updated|{}",
                                      "department.archived|{}", "department.restored|{}"}));
  // The dropdown is a list of [id, name] pairs ordered by name, as the serialised array shows.
  auto dropdown = departments_dropdown(fresh_.database);
  ASSERT_TRUE(dropdown.ok());
  EXPECT_EQ(Json(dropdown.value()).dump(), R"([[")" + finance + R"(","Finance"],[")" + other + R"(","Trésorerie"]])");
}

// ---- Positions ----

TEST_F(OrganisationServicesTest, CreatePositionChecksItsDepartment) {
  const std::string sales = department("Ventes");
  // The title is trimmed, while the empty description is kept as "" rather than NULL.
  auto created = create_position(fresh_.database, manager_, {" Commercial ", sales, std::string("")});
  ASSERT_TRUE(created.ok()) << created.error();
  // The in-memory record has a null departmentName; get_position fills it from the department row
  // (289).
  EXPECT_EQ(Json(created.value()).dump(),
            R"({"id":")" + created->id + R"(","title":"Commercial","description":"","departmentId":")" + sales +
                R"(","departmentName":null,"status":"active","employeeCount":0,"createdAt":"","updatedAt":""})");
  auto read = get_position(fresh_.database, manager_, created->id);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->department_name, "Ventes");
  EXPECT_FALSE(read->updated_at.empty());

  // Creating with an unknown department id gives a specific message; an update in the same case
  // gives only the generic failure (314).
  EXPECT_EQ(text_of(create_position(fresh_.database, manager_, {"Analyste", std::string("nope"), std::nullopt})),
            "Le département sélectionné n'existe pas.");
  // Titles use the same trimming and ASCII folding as department names.
  EXPECT_EQ(text_of(create_position(fresh_.database, manager_, {"COMMERCIAL", std::nullopt, std::nullopt})),
            "Un poste actif avec ce titre existe déjà.");
  EXPECT_EQ(text_of(create_position(fresh_.database, manager_, {" ", std::nullopt, std::nullopt})),
            "Le titre du poste est obligatoire.");
  // An empty department id means none; an archived department may be chosen.
  ASSERT_TRUE(create_position(fresh_.database, manager_, {"Stagiaire", std::string(""), std::nullopt}).ok());
  ASSERT_TRUE(archive_department(fresh_.database, manager_, sales).ok());
  ASSERT_TRUE(create_position(fresh_.database, manager_, {"Vendeur", sales, std::nullopt}).ok());
  auto c = connect();
  // The IFNULL expression yields 1 only when department_id is NULL.
  EXPECT_EQ(rows(*c, "SELECT title, IFNULL(department_id, 'NULL') = 'NULL' FROM positions ORDER BY title"),
            (std::vector<std::string>{"Commercial|0", "Stagiaire|1", "Vendeur|0"}));
  // Only the three accepted creations are audited, and their metadata holds just the title.
  EXPECT_EQ(scalar_int(*c, "SELECT COUNT(*) FROM audit_logs WHERE action='position.created'"), 3);
  EXPECT_EQ(rows(*c, "SELECT metadata FROM audit_logs WHERE entity_id='" + created->id + "'"),
            std::vector<std::string>{R"({"title":"Commercial"})"});
}

TEST_F(OrganisationServicesTest, UpdatePositionWithAnUnknownDepartmentChangesNothing) {
  const std::string sales = department("Ventes");
  auto created = create_position(fresh_.database, manager_, {"Commercial", sales, std::string("x")});
  ASSERT_TRUE(created.ok());
  // The call fails before any write: the title stays, the description stays and no update is
  // audited.
  EXPECT_EQ(text_of(update_position(fresh_.database, manager_, {created->id, "Autre", std::nullopt, std::string("nope")})),
            kRequestFailed);
  auto c = connect();
  EXPECT_EQ(rows(*c, "SELECT title, description, department_id FROM positions"),
            std::vector<std::string>{"Commercial|x|" + sales});
  EXPECT_EQ(scalar_int(*c, "SELECT COUNT(*) FROM audit_logs WHERE action='position.updated'"), 0);
  // Without a department the position leaves its department.
  ASSERT_TRUE(update_position(fresh_.database, manager_, {created->id, "Commercial", std::nullopt, std::nullopt}).ok());
  EXPECT_EQ(rows(*c, "SELECT title, description, department_id FROM positions"),
            std::vector<std::string>{"Commercial|NULL|NULL"});
}

TEST_F(OrganisationServicesTest, ListPositionsFiltersByDepartmentAndSearch) {
  const std::string sales = department("Ventes");
  const std::string it = department("Informatique");
  for (const auto& [title, dept, description] :
       std::vector<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>>{
           {"Vendeur", sales, std::string("terrain")},
           {"Chef des ventes", sales, std::nullopt},
           {"Développeur", it, std::string("Vente en ligne")},
           {"Assistant", std::nullopt, std::nullopt}}) {
    ASSERT_TRUE(create_position(fresh_.database, manager_, {title, dept, description}).ok());
  }
  struct Case {
    std::string name;
    PositionQuery query;
    std::vector<std::string> titles;
  };
  // "vente" matches "Chef des ventes" by title and "Développeur" by its description "Vente en
  // ligne", not "Vendeur". An empty department id adds no filter. With search "e", the Ventes
  // department, page 2 and size 1, the matches "Chef des ventes" and "Vendeur" leave "Vendeur" on
  // the second page.
  const std::vector<Case> cases = {
      {"all active", {}, {"Assistant", "Chef des ventes", "Développeur", "Vendeur"}},
      {"department only", {std::nullopt, sales}, {"Chef des ventes", "Vendeur"}},
      {"empty department is no filter", {std::nullopt, std::string("")},
       {"Assistant", "Chef des ventes", "Développeur", "Vendeur"}},
      {"search only", {std::string("vente")}, {"Chef des ventes", "Développeur"}},
      {"search and department", {std::string("vente"), it}, {"Développeur"}},
      {"unknown department", {std::nullopt, std::string("nope")}, {}},
      {"search, department, second page", {std::string("e"), sales, std::nullopt, 2, 1}, {"Vendeur"}},
  };
  for (const Case& c : cases) {
    auto page = list_positions(fresh_.database, manager_, c.query);
    ASSERT_TRUE(page.ok()) << c.name << ": " << page.error();
    std::vector<std::string> titles;
    for (const Position& p : page->items) titles.push_back(p.title);
    EXPECT_EQ(titles, c.titles) << c.name;
  }
  // The dropdown holds all four positions, with "Assistant" first in title order.
  auto dropdown = positions_dropdown(fresh_.database);
  ASSERT_TRUE(dropdown.ok());
  ASSERT_EQ(dropdown->size(), 4u);
  EXPECT_EQ(dropdown->front().second, "Assistant");
}

TEST_F(OrganisationServicesTest, ArchiveAndRestorePositions) {
  auto created = create_position(fresh_.database, manager_, {"Comptable", std::nullopt, std::nullopt});
  ASSERT_TRUE(created.ok());
  // Archiving changes only the status; the record can still be read and shows "archived".
  ASSERT_TRUE(archive_position(fresh_.database, manager_, created->id).ok());
  EXPECT_EQ(get_position(fresh_.database, manager_, created->id)->status, "archived");
  // reader_ lacks positions.archive, so both archive and restore are refused and the status stays
  // as it is.
  EXPECT_EQ(text_of(archive_position(fresh_.database, reader_, created->id)), kAccessDenied);
  EXPECT_EQ(text_of(restore_position(fresh_.database, reader_, created->id)), kAccessDenied);
  ASSERT_TRUE(restore_position(fresh_.database, manager_, created->id).ok());
  EXPECT_EQ(get_position(fresh_.database, manager_, created->id)->status, "active");
  auto c = connect();
  // Each change writes one audit row carrying manager_'s id; only the creation carries metadata.
  EXPECT_EQ(rows(*c, "SELECT user_id, action, entity, metadata FROM audit_logs WHERE entity_id='" + created->id +
                         "' ORDER BY rowid"),
            (std::vector<std::string>{manager_ + R"(|position.created|position|{"title":"Comptable"})",
                                      manager_ + "|position.archived|position|{}",
                                      manager_ + "|position.restored|position|{}"}));
}

TEST_F(OrganisationServicesTest, RestorePositionRefusesATakenTitle) {
  auto first = create_position(fresh_.database, manager_, {"Comptable", std::nullopt, std::nullopt});
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(archive_position(fresh_.database, manager_, first->id).ok());
  // The title "Comptable" is free only because the first position is archived.
  ASSERT_TRUE(create_position(fresh_.database, manager_, {"COMPTABLE", std::nullopt, std::nullopt}).ok());
  EXPECT_EQ(text_of(restore_position(fresh_.database, manager_, first->id)),
            "Un poste actif avec ce titre existe déjà. Renommez-le avant de restaurer.");
  // The refused restore writes no audit row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action='position.restored'"), 0);
}

// ---- Company ----

class CompanyServiceTest : public OrganisationServicesTest {
 protected:
  // The writer records each action in actions_ and inserts its audit row on the connection the
  // service passes in, then reports success; it captures this, so it must not outlive the fixture.
  AdminAuditWriter recorder() {
    return [this](database::Connection& connection, std::string_view action) -> Status {
      actions_.emplace_back(action);
      connection.prepare("INSERT INTO audit_logs(id, action, entity) VALUES(lower(hex(randomblob(16))), ?1, 'administration')")
          .bind_all(action)
          .run();
      return {};
    };
  }
  // A writer that always fails; the tests show that the service then returns this error and leaves
  // the profile, the logo path and the assets as they were.
  static AdminAuditWriter refusing() {
    return [](database::Connection&, std::string_view) -> Status { return fail(std::string("Accès non autorisé.")); };
  }
  // Writes the given bytes to root/picked/name and returns the path, which is the source file for
  // save_company_logo.
  std::string picked(const std::string& name, const std::string& bytes) {
    const fs::path file = fresh_.root.path() / "picked" / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }
  // Lists the file names in data_dir/assets, or nothing if the folder does not exist yet.
  std::vector<std::string> assets() {
    std::vector<std::string> names;
    const fs::path folder = fresh_.data_dir / "assets";
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
  }

  // The actions passed to recorder(), in call order.
  std::vector<std::string> actions_;
};

TEST_F(CompanyServiceTest, UpdateTrimsNameAndCityOnlyAndClearsAbsentFields) {
  {
    auto c = connect();
    seed_company(*c);
    // Phone, email and logo path are set before the update; afterwards phone and email are null,
    // so absent fields are cleared, while the logo path stays untouched.
    c->exec("UPDATE companies SET phone='0537', email='a@b.ma', logo_path='/x/logo.png'");
  }
  CompanyUpdate update;
  // The name loses a no-break space and a tab, and the city loses its spaces; the ice keeps its
  // spaces, and an empty legal name is stored as "" rather than null.
  update.name = "\u00a0 Atlas SARL \t";
  update.city = "  Casablanca ";
  update.ice = " 001234567000089 ";
  update.legal_name = "";
  ASSERT_TRUE(update_company(fresh_.database, update, recorder()).ok());
  EXPECT_EQ(actions_, std::vector<std::string>{"company.updated"});
  auto company = get_company(fresh_.database);
  ASSERT_TRUE(company.ok()) << company.error();
  EXPECT_EQ(Json(company.value()).dump(),
            R"({"id":")" + company->id +
                R"(","name":"Atlas SARL","legalName":"","ice":" 001234567000089 ","ifNumber":null,"rc":null,"cnssNumber":null,"address":null,"city":"Casablanca","phone":null,"email":null,"logoPath":"/x/logo.png"})");

  // A refused audit row leaves the profile as it was.
  update.name = "Autre";
  // When the audit writer fails, the whole update is undone and its error is returned.
  EXPECT_EQ(text_of(update_company(fresh_.database, update, refusing())), kAccessDenied);
  EXPECT_EQ(get_company(fresh_.database)->name, "Atlas SARL");
}

TEST_F(CompanyServiceTest, GetCompanyBeforeSetupFailsAndUpdateCreatesNoRow) {
  // With no company row, reading fails with the generic text.
  EXPECT_EQ(text_of(get_company(fresh_.database)), kRequestFailed);
  CompanyUpdate update;
  update.name = "X";
  update.city = "Y";
  // The update still reports success and audits once, but inserts no row.
  EXPECT_TRUE(update_company(fresh_.database, update, recorder()).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM companies"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action='company.updated'"), 1);
  auto c = connect();
  // A row whose city is NULL is still unreadable.
  c->exec("INSERT INTO companies(id, name, city) VALUES('c', 'N', NULL)");
  EXPECT_EQ(text_of(get_company(fresh_.database)), kRequestFailed);
}

TEST_F(CompanyServiceTest, SaveLogoChecksCopiesAndRecordsTheFullPath) {
  {
    auto c = connect();
    seed_company(*c);
  }
  // .gif is refused. 20971521 bytes is 20*1024*1024 + 1, one byte over the limit. A missing source
  // file has its own message. None of these failures leaves a copy in assets.
  EXPECT_EQ(text_of(save_company_logo(fresh_.database, picked("logo.gif", "GIF89a"), recorder())),
            "Format de fichier non autorisé.");
  EXPECT_EQ(text_of(save_company_logo(fresh_.database, picked("big.png", std::string(20971521, 'x')), recorder())),
            "Fichier invalide ou supérieur à 20 Mo.");
  EXPECT_EQ(text_of(save_company_logo(fresh_.database, (fresh_.root.path() / "none.png").string(), recorder())),
            "Fichier indisponible.");
  EXPECT_TRUE(assets().empty());

  // An uppercase .PNG is accepted and copied as data_dir/assets/company_logo-<uuid>.png; the full
  // path is returned.
  auto first = save_company_logo(fresh_.database, picked("Logo.PNG", "\x89PNG"), recorder());
  ASSERT_TRUE(first.ok()) << first.error();
  const std::string assets_dir = (fresh_.data_dir / "assets").string();
  EXPECT_TRUE(std::regex_match(first.value(), std::regex(assets_dir + "/company_logo-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                                                      "[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.png")))
      << first.value();
  // The earlier copy is not removed, so two files remain; the company points to the newest one,
  // and each save audits once.
  auto second = save_company_logo(fresh_.database, picked("logo.jpeg", "\xFF\xD8"), recorder());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(assets().size(), 2u);
  EXPECT_EQ(get_company(fresh_.database)->logo_path, second.value());
  EXPECT_EQ(actions_, (std::vector<std::string>{"company.logo_updated", "company.logo_updated"}));

  // reader_ may read the logo without employees.view. The bytes FF D8 are encoded as base64
  // "/9g=", and the .jpeg extension gives image/jpeg.
  auto image = get_display_image(fresh_.database, reader_, std::nullopt);
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image.value(), "data:image/jpeg;base64,/9g=");
}

// The first save succeeds, so one asset and its path exist before the failing save.
TEST_F(CompanyServiceTest, AFailedDatabasePartRemovesTheCopiedLogo) {
  {
    auto c = connect();
    seed_company(*c);
  }
  auto kept = save_company_logo(fresh_.database, picked("a.png", "A"), recorder());
  ASSERT_TRUE(kept.ok());
  // The file is copied before the audit write fails; the copy is then removed and the stored path
  // stays at the first logo.
  EXPECT_EQ(text_of(save_company_logo(fresh_.database, picked("b.png", "B"), refusing())), kAccessDenied);
  EXPECT_EQ(assets().size(), 1u);
  EXPECT_EQ(get_company(fresh_.database)->logo_path, kept.value());
}

TEST_F(CompanyServiceTest, DisplayImageOfTheLogoAndOfPhotos) {
  auto c = connect();
  // Without a company row, the display image fails with the generic text.
  EXPECT_EQ(text_of(get_display_image(fresh_.database, reader_, std::nullopt)), kRequestFailed);  // no company row
  seed_company(*c);
  // A company without a logo yields success with an empty optional.
  auto none = get_display_image(fresh_.database, reader_, std::nullopt);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  // A logo path that climbs out with ".." is answered with "Image indisponible.".
  c->exec("UPDATE companies SET logo_path='../outside.png'");
  EXPECT_EQ(text_of(get_display_image(fresh_.database, reader_, std::nullopt)), "Image indisponible.");
  // Photos need "employees.view", which the reader lacks.
  EXPECT_EQ(text_of(get_display_image(fresh_.database, reader_, std::string("e1"))), kAccessDenied);
}

}  // namespace
}  // namespace tavrel::organisation
