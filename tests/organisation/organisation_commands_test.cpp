// The organisation commands from outside, through the headless driver: the company profile and
// logo, the department and position catalogues and their selection lists.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/json.hpp"
#include "database/database.hpp"
#include "access/password.hpp"
#include "support/ipc_driver.hpp"
#include "support/seed.hpp"
#include "support/sql.hpp"
#include "support/temp_dir.hpp"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using test_support::IpcDriver;
using test_support::rows;

// The error payload returned when the caller lacks a required permission.
const Json kForbidden = Json::parse(R"({"code":"FORBIDDEN"})");
// Lower-case version-4 UUID form: the third group starts with 4 and the fourth with 8, 9, a or b.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// A data directory with the company row, an administrator (every code through the role's name), a
// "Lecture seule" user holding only the view codes, and a live session for each.
class OrganisationCommandsTest : public ::testing::Test {
 protected:
  // The connection c lives only until SetUp returns, so the data directory is released before any
  // driver opens it. INSERT OR IGNORE leaves settings.manage untouched if a row with that id
  // already exists.
  void SetUp() override {
    auto c = open();
    c->exec(
        "INSERT INTO companies(id, name, city, phone) VALUES('company-1', 'Atlas Conseil', 'Rabat', '0537000000')");
    c->exec("INSERT OR IGNORE INTO permissions(id, code) VALUES('setup-settings-manage', 'settings.manage')");
    const std::string admin_role = test_support::seed_role(*c, "Administrator");
    admin_ = test_support::seed_user(*c, admin_role, "admin");
    admin_session_ = test_support::seed_session(*c, admin_);
    const std::string reader_role = test_support::seed_role(*c, "Lecture seule");
    for (const char* code : {"departments.view", "positions.view", "employees.view"}) {
      test_support::seed_grant(*c, reader_role, code);
    }
    reader_ = test_support::seed_user(*c, reader_role, "lecteur");
    reader_session_ = test_support::seed_session(*c, reader_);
  }

  // The directory where both open() and the drivers started under root_ find the database.
  fs::path data_dir() const { return root_ / "data" / "com.tavrel.orvanta"; }

  // A counted connection to the data directory, for seeding and for looking at the rows; the
  // database (and its instance lock) is released when the connection goes.
  struct Open {
    // Members are destroyed in reverse order, so the connection goes before the database that it
    // uses.
    database::Database database;
    std::optional<database::DbConnection> connection;
    // Both operators dereference the optional, so they are valid only after open() has emplaced
    // the connection.
    database::Connection* operator->() { return &connection->connection; }
    database::Connection& operator*() { return connection->connection; }
  };
  // Throws with the connect error text if no connection can be made, so a broken setup stops the
  // test at once.
  Open open() const {
    Open opened{test_support::open_database_or_throw(data_dir()), std::nullopt};
    auto connection = database::connect(opened.database);
    if (!connection) throw std::runtime_error(connection.error());
    opened.connection.emplace(std::move(connection).value());
    return opened;
  }
  // Each query opens and closes its own connection, so the database is held only while the rows
  // are read; tests call it after the driver has finished.
  std::vector<std::string> query(const std::string& sql) const {
    auto c = open();
    return rows(*c, sql);
  }

  // A driver whose current session is the administrator's (or the reader's).
  std::unique_ptr<IpcDriver> driver(const std::string& session) const {
    // The session id goes to the driver in the map under TAVREL_TEST_SESSION_ID, and that session
    // is the one its commands run as.
    return std::make_unique<IpcDriver>(root_.path(), std::map<std::string, std::string>{{"TAVREL_TEST_SESSION_ID", session}},
                                       test_support::testing_driver_path());
  }

  // The answer of one call: {"ok": …} or {"err": …} without the id.
  static Json outcome(IpcDriver& driver, const std::string& command, const Json& args) {
    Json answer = driver.call(command, args);
    // Dropping the request id lets the answer be compared whole with ok() or err().
    answer.erase("id");
    return answer;
  }
  static Json ok(const Json& value) { return Json{{"ok", value}}; }
  static Json err(const Json& value) { return Json{{"err", value}}; }

  // Writes size copies of fill to root/picked/name and returns the path. For example,
  // picked("Logo.PNG", 3, 'p') holds "ppp", whose base64 is cHBw.
  std::string picked(const std::string& name, std::uint64_t size, char fill = 'x') const {
    const fs::path file = root_ / "picked" / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(size, fill);
    return file.string();
  }

  test_support::TempDir root_;
  std::string admin_, admin_session_, reader_, reader_session_;
};

TEST_F(OrganisationCommandsTest, CompanyProfileIsReadAndReplaced) {
  auto d = driver(admin_session_);
  EXPECT_EQ(outcome(*d, "get_company", Json::object()).dump(),
            R"({"ok":{"id":"company-1","name":"Atlas Conseil","legalName":null,"ice":null,"ifNumber":null,"rc":null,)"
            R"("cnssNumber":null,"address":null,"city":"Rabat","phone":"0537000000","email":null,"logoPath":null}})");
  // The name loses its spaces and trailing no-break space, and the city is trimmed. ice and
  // address keep their spaces, rc stays an empty string, the absent phone becomes null, and the
  // unknown key is ignored.
  const Json input = Json::parse(
      R"({"name":"  Atlas SARL\u00a0","city":" Casablanca ","ice":" 001234567000089 ","ifNumber":"IF 12",)"
      R"("rc":"","cnssNumber":null,"address":" 12, rue Allal ","email":"rh@atlas.ma","unknown":42})");
  EXPECT_EQ(outcome(*d, "update_company", Json{{"input", input}}), ok(nullptr));
  EXPECT_EQ(outcome(*d, "get_company", Json::object()).dump(),
            R"({"ok":{"id":"company-1","name":"Atlas SARL","legalName":null,"ice":" 001234567000089 ",)"
            R"("ifNumber":"IF 12","rc":"","cnssNumber":null,"address":" 12, rue Allal ","city":"Casablanca",)"
            R"("phone":null,"email":"rh@atlas.ma","logoPath":null}})");
  // Argument decoding refuses a missing required field or a wrong type; nothing changes.
  EXPECT_EQ(outcome(*d, "update_company", Json{{"input", Json{{"name", "X"}}}}),
            err("invalid args `input` for command `update_company`: missing field `city`"));
  EXPECT_EQ(outcome(*d, "update_company", Json{{"input", Json{{"name", "X"}, {"city", "Y"}, {"phone", 5}}}}),
            err("invalid args `input` for command `update_company`: invalid type: integer `5`, expected a string"));
  EXPECT_EQ(d->finish(), 0);
  // Exactly one audit row: the two refused updates wrote none.
  EXPECT_EQ(query("SELECT user_id, action, module, entity_type, entity_id, description, metadata_json, entity, "
                  "target_type, target_id, details FROM audit_logs"),
            std::vector<std::string>{admin_ + "|company.updated|administration|administration|NULL|company.updated|{}|"
                                              "administration|administration|NULL|company.updated"});
}

// The reader can read the company, but both changes are refused before any write.
TEST_F(OrganisationCommandsTest, ChangingTheCompanyNeedsSettingsManage) {
  auto d = driver(reader_session_);
  EXPECT_EQ(outcome(*d, "get_company", Json::object())["ok"]["name"], "Atlas Conseil");
  EXPECT_EQ(outcome(*d, "update_company", Json{{"input", Json{{"name", "X"}, {"city", "Y"}}}}), err(kForbidden));
  EXPECT_EQ(outcome(*d, "save_company_logo", Json{{"sourcePath", picked("logo.png", 10)}}), err(kForbidden));
  EXPECT_EQ(d->finish(), 0);
  EXPECT_EQ(query("SELECT name FROM companies"), std::vector<std::string>{"Atlas Conseil"});
}

TEST_F(OrganisationCommandsTest, CompanyLogoIsCheckedCopiedAndShown) {
  auto d = driver(admin_session_);
  struct Case {
    std::string name;
    std::string source;
    std::string expected;
  };
  // 20971521 is 20 × 1048576 + 1 bytes, one byte past the limit. The missing case points at a file
  // that was never written.
  const std::vector<Case> cases = {
      {"gif", picked("logo.gif", 10), "Format de fichier non autorisé."},
      {"no extension", picked("logo", 10), "Format de fichier non autorisé."},
      {"one byte over 20 MiB", picked("big.png", 20971521), "Fichier invalide ou supérieur à 20 Mo."},
      {"missing", (root_ / "picked" / "none.png").string(), "Fichier indisponible."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(*d, "save_company_logo", Json{{"sourcePath", c.source}}), err(c.expected)) << c.name;
  }
  // The refusals leave the assets folder absent or empty.
  EXPECT_FALSE(fs::exists(data_dir() / "assets") && !fs::is_empty(data_dir() / "assets"));

  const Json saved = outcome(*d, "save_company_logo", Json{{"sourcePath", picked("Logo.PNG", 3, 'p')}});
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  const std::string stored = saved["ok"];
  const std::string folder = (data_dir() / "assets").string() + "/";
  ASSERT_EQ(stored.rfind(folder + "company_logo-", 0), 0u) << stored;
  // 13 is the length of "company_logo-" and 36 is the length of a UUID. The extension that follows
  // is lower-cased from ".PNG".
  const std::string uuid = stored.substr(folder.size() + 13, 36);
  EXPECT_TRUE(std::regex_match(uuid, kUuid)) << stored;
  EXPECT_EQ(stored.substr(folder.size() + 13 + 36), ".png");
  EXPECT_EQ(outcome(*d, "get_company", Json::object())["ok"]["logoPath"], stored);
  // With no employee, the display image is the company logo, here the three 'p' bytes as base64
  // cHBw.
  EXPECT_EQ(outcome(*d, "get_display_image", Json{{"userId", admin_}, {"employeeId", nullptr}}),
            ok("data:image/png;base64,cHBw"));

  // A second logo is a second file; the first stays.
  const Json again = outcome(*d, "save_company_logo", Json{{"sourcePath", picked("exact.jpg", 20971520)}});
  ASSERT_TRUE(again.contains("ok")) << again.dump();
  EXPECT_TRUE(fs::exists(stored));
  EXPECT_EQ(d->finish(), 0);
  // Each saved logo writes one audit row with a NULL entity_id.
  EXPECT_EQ(query("SELECT action, user_id, entity_id FROM audit_logs ORDER BY rowid"),
            (std::vector<std::string>{"company.logo_updated|" + admin_ + "|NULL",
                                      "company.logo_updated|" + admin_ + "|NULL"}));

  // Every signed-in user sees the logo; a photo needs "employees.view".
  auto reader = driver(reader_session_);
  const Json shown = outcome(*reader, "get_display_image", Json{{"userId", reader_}});
  ASSERT_TRUE(shown.contains("ok")) << shown.dump();
  // The reader gets the newest logo, a jpeg of 'x' bytes. Only the prefix is checked, since "xxx"
  // encodes to eHh4 and the full 20 MiB data URL is long.
  EXPECT_EQ(std::string(shown["ok"]).rfind("data:image/jpeg;base64,eHh4", 0), 0u);
  EXPECT_EQ(reader->finish(), 0);
}

TEST_F(OrganisationCommandsTest, CreateDepartment) {
  auto d = driver(admin_session_);
  // The name is trimmed to "Finance". The create answer carries empty timestamps, while a later
  // read has them filled.
  const Json created = outcome(*d, "create_department", Json{{"userId", admin_}, {"input", {{"name", "  Finance "}}}});
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  const std::string id = created["ok"]["id"];
  EXPECT_TRUE(std::regex_match(id, kUuid));
  EXPECT_EQ(created["ok"].dump(), R"({"id":")" + id +
                                      R"(","name":"Finance","description":null,"managerId":null,"status":"active",)"
                                      R"("employeeCount":0,"createdAt":"","updatedAt":""})");
  struct Case {
    std::string name;
    Json input;
    Json expected;
  };
  // A null expected means any ok answer. "finance" clashes with "Finance" regardless of case, yet
  // "ÉTUDES" and "études" are both accepted, so the case comparison does not fold the accented
  // capital.
  const std::vector<Case> cases = {
      {"same name, other case", Json{{"name", "finance"}}, err("Un département actif avec ce nom existe déjà.")},
      {"blank", Json{{"name", " \t "}}, err("Le nom du département est obligatoire.")},
      {"accented capitals", Json{{"name", "ÉTUDES"}}, Json()},
      {"accented lower case is another name", Json{{"name", "études"}}, Json()},
      {"missing name", Json{{"description", "x"}},
       err("invalid args `input` for command `create_department`: missing field `name`")},
      {"name not text", Json{{"name", 7}},
       err("invalid args `input` for command `create_department`: invalid type: integer `7`, expected a string")},
  };
  for (const Case& c : cases) {
    const Json answer = outcome(*d, "create_department", Json{{"userId", admin_}, {"input", c.input}});
    if (c.expected.is_null()) {
      EXPECT_TRUE(answer.contains("ok")) << c.name << ": " << answer.dump();
    } else {
      EXPECT_EQ(answer, c.expected) << c.name;
    }
  }
  const Json read = outcome(*d, "get_department", Json{{"userId", admin_}, {"id", id}});
  EXPECT_NE(read["ok"]["createdAt"], "");
  EXPECT_EQ(d->finish(), 0);
  // SQLite's default binary order puts "Finance" first, because its leading byte is below the
  // UTF-8 bytes of É and é.
  EXPECT_EQ(query("SELECT name FROM departments ORDER BY name"),
            (std::vector<std::string>{"Finance", "ÉTUDES", "études"}));
  // The audit metadata records the trimmed name.
  EXPECT_EQ(query("SELECT user_id, action, entity, entity_id, metadata FROM audit_logs WHERE entity_id='" + id + "'"),
            std::vector<std::string>{admin_ + "|department.created|department|" + id + R"(|{"name":"Finance"})"});
}

TEST_F(OrganisationCommandsTest, DepartmentPaging) {
  {
    auto c = open();
    for (int i = 0; i < 120; ++i) {
      c->prepare("INSERT INTO departments(id, name) VALUES(?1, ?2)")
          .bind_all("d" + std::to_string(i), "Service " + std::to_string(1000 + i))
          .run();
    }
  }
  auto d = driver(reader_session_);
  struct Case {
    std::string name;
    Json args;
    std::size_t items;
    std::int64_t page, page_size;
  };
  // Worked limits with 120 rows: page 0 reads as 1 and pageSize 500 is capped at 100; absent or
  // null values give page 1 of 20; a negative size gives size 0 and no items; page 2 of 100 holds
  // rows 101 to 120; a huge page is echoed back with no items.
  const std::vector<Case> cases = {
      {"page 0, size 500", Json{{"page", 0}, {"pageSize", 500}}, 100, 1, 100},
      {"absent values", Json::object(), 20, 1, 20},
      {"null values", Json{{"page", nullptr}, {"pageSize", nullptr}, {"search", nullptr}}, 20, 1, 20},
      {"negative size", Json{{"pageSize", -1}}, 0, 1, 0},
      {"most negative size", Json{{"pageSize", std::numeric_limits<std::int64_t>::min()}}, 0, 1, 0},
      {"last partial page", Json{{"page", 2}, {"pageSize", 100}}, 20, 2, 100},
      {"huge page", Json{{"page", std::numeric_limits<std::int64_t>::max()}, {"pageSize", 100}}, 0,
       std::numeric_limits<std::int64_t>::max(), 100},
  };
  for (const Case& c : cases) {
    Json args = c.args;
    // list_departments takes the caller's id, which must be the session's user.
    args["userId"] = reader_;
    const Json answer = outcome(*d, "list_departments", args);
    ASSERT_TRUE(answer.contains("ok")) << c.name << ": " << answer.dump();
    EXPECT_EQ(answer["ok"]["items"].size(), c.items) << c.name;
    EXPECT_EQ(answer["ok"]["total"], 120) << c.name;
    EXPECT_EQ(answer["ok"]["page"], c.page) << c.name;
    EXPECT_EQ(answer["ok"]["pageSize"], c.page_size) << c.name;
  }
  // Key order of the page and its items.
  const Json first = outcome(*d, "list_departments", Json{{"userId", reader_}, {"pageSize", 1}});
  // Pins the key order of the page and of a department. The timestamps are copied from the answer
  // because the database sets them.
  EXPECT_EQ(first["ok"].dump(),
            R"({"items":[{"id":"d0","name":"Service 1000","description":null,"managerId":null,"status":"active",)"
            R"("employeeCount":0,"createdAt":")" +
                std::string(first["ok"]["items"][0]["createdAt"]) + R"(","updatedAt":")" +
                std::string(first["ok"]["items"][0]["updatedAt"]) + R"("}],"total":120,"page":1,"pageSize":1})");
  // A fractional page is refused while the arguments are decoded.
  EXPECT_EQ(outcome(*d, "list_departments", Json{{"userId", reader_}, {"page", 1.5}}),
            err("invalid args `page` for command `list_departments`: invalid type: floating point `1.5`, expected i64"));
  EXPECT_EQ(d->finish(), 0);
}

TEST_F(OrganisationCommandsTest, RestoreConflictUnknownDepartmentAndReadOnlyUsers) {
  std::string archived;
  {
    auto d = driver(admin_session_);
    // After the archive, "FINANCE" is accepted because the name clash only counts active
    // departments. Restoring the archived "Finance" then clashes with it.
    archived = outcome(*d, "create_department", Json{{"userId", admin_}, {"input", {{"name", "Finance"}}}})["ok"]["id"];
    EXPECT_EQ(outcome(*d, "archive_department", Json{{"userId", admin_}, {"id", archived}}), ok(nullptr));
    EXPECT_TRUE(outcome(*d, "create_department", Json{{"userId", admin_}, {"input", {{"name", "FINANCE"}}}})
                    .contains("ok"));
    EXPECT_EQ(outcome(*d, "restore_department", Json{{"userId", admin_}, {"id", archived}}),
              err("Un département actif avec ce nom existe déjà. Renommez-le avant de restaurer."));
    EXPECT_EQ(outcome(*d, "create_position",
                      Json{{"userId", admin_}, {"input", {{"title", "Analyste"}, {"departmentId", "no-such-id"}}}}),
              err("Le département sélectionné n'existe pas."));
    // Unknown ids fail, and leave no audit row.
    for (const char* command : {"archive_department", "restore_department", "archive_position", "restore_position"}) {
      // The same generic message is returned for each unknown id, and none of these calls leaves
      // an audit row.
      EXPECT_EQ(outcome(*d, command, Json{{"userId", admin_}, {"id", "no-such-id"}}),
                err("Unable to complete the requested operation."))
          << command;
    }
    EXPECT_EQ(outcome(*d, "update_department",
                      Json{{"userId", admin_}, {"input", {{"id", "no-such-id"}, {"name", "Nouveau"}}}}),
              err("Unable to complete the requested operation."));
    // Another user's id is refused by the guard.
    EXPECT_EQ(outcome(*d, "create_department", Json{{"userId", reader_}, {"input", {{"name", "X"}}}}),
              err(kForbidden));
    EXPECT_EQ(d->finish(), 0);
  }
  {
    auto d = driver(reader_session_);
    // The reader's own id passes the guard, but the missing manage permission gives "Accès non
    // autorisé.".
    EXPECT_EQ(outcome(*d, "create_department", Json{{"userId", reader_}, {"input", {{"name", "Achats"}}}}),
              err("Accès non autorisé."));
    EXPECT_EQ(outcome(*d, "create_position", Json{{"userId", reader_}, {"input", {{"title", "Acheteur"}}}}),
              err("Accès non autorisé."));
    EXPECT_EQ(outcome(*d, "restore_department", Json{{"userId", reader_}, {"id", archived}}),
              err("Accès non autorisé."));
    EXPECT_EQ(d->finish(), 0);
  }
  // Only the two successful creates and the archive were audited, in that order.
  EXPECT_EQ(query("SELECT action FROM audit_logs ORDER BY rowid"),
            (std::vector<std::string>{"department.created", "department.archived", "department.created"}));
}

TEST_F(OrganisationCommandsTest, PositionsAndDropdownsOfActiveRows) {
  auto d = driver(admin_session_);
  // Returns only the new id, so a failed create would throw on the missing "ok" member.
  const auto create_department = [&](const std::string& name) -> std::string {
    return outcome(*d, "create_department", Json{{"userId", admin_}, {"input", {{"name", name}}}})["ok"]["id"];
  };
  const std::string sales = create_department("Ventes");
  const std::string old = create_department("Ancien");
  const std::string hr = create_department("Ressources humaines");
  EXPECT_EQ(outcome(*d, "archive_department", Json{{"userId", admin_}, {"id", old}}), ok(nullptr));
  const Json position = outcome(
      *d, "create_position",
      Json{{"userId", admin_}, {"input", {{"title", " Commercial "}, {"departmentId", sales}, {"description", nullptr}}}});
  ASSERT_TRUE(position.contains("ok")) << position.dump();
  const std::string commercial = position["ok"]["id"];
  // The create answer leaves departmentName null; the read below fills it from the department.
  EXPECT_EQ(position["ok"].dump(), R"({"id":")" + commercial + R"(","title":"Commercial","description":null,)"
                                       R"("departmentId":")" + sales +
                                       R"(","departmentName":null,"status":"active","employeeCount":0,)"
                                       R"("createdAt":"","updatedAt":""})");
  const std::string archived_title =
      outcome(*d, "create_position", Json{{"userId", admin_}, {"input", {{"title", "Caissier"}}}})["ok"]["id"];
  EXPECT_EQ(outcome(*d, "archive_position", Json{{"userId", admin_}, {"id", archived_title}}), ok(nullptr));
  const Json read = outcome(*d, "get_position", Json{{"userId", admin_}, {"id", commercial}});
  EXPECT_EQ(read["ok"]["departmentName"], "Ventes");
  EXPECT_EQ(d->finish(), 0);

  // The selection lists, for a user holding only the view codes.
  auto reader = driver(reader_session_);
  // The dropdowns list only active rows, as [id, name] pairs ordered by name. Archived "Ancien"
  // and "Caissier" are absent.
  EXPECT_EQ(outcome(*reader, "get_departments_dropdown", Json::object()),
            ok(Json::array({Json::array({hr, "Ressources humaines"}), Json::array({sales, "Ventes"})})));
  EXPECT_EQ(outcome(*reader, "get_positions_dropdown", Json::object()),
            ok(Json::array({Json::array({commercial, "Commercial"})})));
  // The departmentId filter keeps just Commercial, and each listed item carries its department's
  // name.
  const Json listed = outcome(*reader, "list_positions", Json{{"userId", reader_}, {"departmentId", sales}});
  EXPECT_EQ(listed["ok"]["total"], 1);
  EXPECT_EQ(listed["ok"]["items"][0]["departmentName"], "Ventes");
  EXPECT_EQ(reader->finish(), 0);
}

// The whole road on the plain driver: first-run setup, sign-in as the administrator and as a
// user of the built-in "Lecture seule" role, with the grants setup gives it.
TEST(OrganisationEndToEndTest, SetUpSignInAndKeepTheCatalogues) {
  // A fresh root, so the first call runs first-run setup and creates the "Lecture seule" role used
  // below.
  test_support::TempDir root;
  IpcDriver driver(root.path());
  const Json setup = driver.call(
      "complete_initial_setup",
      Json{{"input", {{"language", "fr"}, {"companyName", " Atlas Textiles "}, {"city", "Casablanca"},
                      {"phone", "0522000000"}, {"email", nullptr}, {"fullName", "Amina Berrada"},
                      {"username", "admin"}, {"password", "Motdepasse-2025"}}}});
  ASSERT_TRUE(setup.contains("ok")) << setup.dump();
  {
    // A reader with a cheap hash, written beside the running driver.
    auto connection = database::Connection::open((root / "data" / "com.tavrel.orvanta" / "tavrel-orvanta.db").string(),
                                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI);
    // The driver holds the same database, so this connection waits up to 5000 ms for its lock
    // instead of failing at once.
    connection.exec("PRAGMA busy_timeout = 5000;");
    auto hash = access::hash_secret_with_cost("Lecteur-2025-x", access::Argon2Cost{8, 1});
    ASSERT_TRUE(hash.ok());
    // INSERT … SELECT adds the reader only if setup created the "Lecture seule" role; otherwise
    // the login below fails.
    connection
        .prepare_uncached(
            "INSERT INTO users(id, role_id, full_name, username, password_hash) "
            "SELECT 'reader-1', id, 'Lecteur', 'lecteur', ?1 FROM roles WHERE name='Lecture seule'")
        .bind_all(*hash)
        .run();
  }

  const Json admin = driver.call("login", Json{{"username", "admin"}, {"password", "Motdepasse-2025"}, {"rememberMe", false}});
  ASSERT_TRUE(admin.contains("ok")) << admin.dump();
  const std::string admin_id = admin["ok"]["user"]["id"];
  const Json company = driver.call("get_company", Json::object());
  ASSERT_TRUE(company.contains("ok")) << company.dump();
  // Setup trims the company name, as update_company does.
  EXPECT_EQ(company["ok"]["name"], "Atlas Textiles");
  EXPECT_EQ(company["ok"]["city"], "Casablanca");
  const Json created = driver.call("create_department", Json{{"userId", admin_id}, {"input", {{"name", "  Finance "}}}});
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  const std::string finance = created["ok"]["id"];
  EXPECT_TRUE(driver.call("logout", Json{{"sessionId", admin["ok"]["sessionId"]}}).contains("ok"));

  const Json reader = driver.call("login", Json{{"username", "lecteur"}, {"password", "Lecteur-2025-x"}, {"rememberMe", false}});
  ASSERT_TRUE(reader.contains("ok")) << reader.dump();
  const auto answer = [&](const std::string& command, const Json& args) {
    Json line = driver.call(command, args);
    line.erase("id");
    return line;
  };
  EXPECT_EQ(answer("create_department", Json{{"userId", "reader-1"}, {"input", {{"name", "Achats"}}}}),
            Json({{"err", "Accès non autorisé."}}));
  // The reader's grants from setup allow the dropdown, which holds the department the
  // administrator created before logging out.
  EXPECT_EQ(answer("get_departments_dropdown", Json::object()),
            Json({{"ok", Json::array({Json::array({finance, "Finance"})})}}));
  // Page 0 and size 500 read back as page 1 and size 100, the same caps as in DepartmentPaging.
  const Json listed = answer("list_departments", Json{{"userId", "reader-1"}, {"page", 0}, {"pageSize", 500}});
  ASSERT_TRUE(listed.contains("ok")) << listed.dump();
  EXPECT_EQ(listed["ok"]["page"], 1);
  EXPECT_EQ(listed["ok"]["pageSize"], 100);
  EXPECT_EQ(listed["ok"]["total"], 1);
  EXPECT_EQ(driver.finish(), 0);
}

}  // namespace
}  // namespace tavrel
