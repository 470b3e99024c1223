// The employee file commands as the window calls them: a name and JSON arguments through
// handle_invoke (gates, decoding, body), on a fresh data directory, with users of the built-in
// roles' grants (Administrator, RH, Comptable, Manager).

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/command_harness.hpp"
#include "support/sql.hpp"
#include "support/sqlite_faults.hpp"

namespace tavrel {
namespace {

using test_support::SignedInUser;

// Runs the employee commands through the fixture's call helpers as four users whose grants copy
// the built-in roles; the Administrator signs in with an empty code list and still passes each
// check used below. Each test checks answers, stored rows, and audit and history entries. The
// tests cover creation normalisation, the order of form checks, pay fields behind salary.view,
// failed disk reads during writes, list filters and paging, status changes, history, the picker
// list and the decoding of input records. Refused calls must leave footprint() unchanged.
const std::vector<std::string> kEmployeeRhCodes = {"employees.view", "employees.create", "employees.edit",
                                           "employees.archive", "salary.view", "departments.view",
                                           "positions.view"};
const std::vector<std::string> kComptableCodes = {"employees.view", "salary.view", "departments.view"};
const std::vector<std::string> kEmployeeManagerCodes = {"employees.view", "departments.view", "positions.view"};

// Full record key order; keys_of must match it exactly.
const std::vector<std::string> kEmployeeKeys = {
    "id",          "matricule",    "photoPath",     "firstName",    "lastName",
    "firstNameAr", "lastNameAr",   "cin",           "birthDate",    "gender",
    "maritalStatus", "nationality", "address",      "city",         "phone",
    "email",       "emergencyContactName", "emergencyContactPhone", "departmentId", "departmentName",
    "positionId",  "positionTitle", "managerId",    "managerName",  "hireDate",
    "workLocation", "status",      "cnssNumber",    "bankName",     "rib",
    "baseSalary",  "paymentMethod", "currency",     "salaryNotes",  "notes",
    "createdAt",   "updatedAt"};
// List items carry a subset, and baseSalary stays as a key even when hidden as null.
const std::vector<std::string> kListItemKeys = {
    "id",    "matricule",    "photoPath",      "firstName",  "lastName",      "firstNameAr",
    "lastNameAr", "cin",     "phone",          "email",      "departmentId",  "departmentName",
    "positionId", "positionTitle", "hireDate", "status",     "baseSalary"};

using test_support::keys_of;

class EmployeesCommands : public test_support::CommandFixture {
 protected:
  EmployeesCommands()
      : admin_(harness_.sign_in({}, "Administrator")),
        rh_(harness_.sign_in(kEmployeeRhCodes, "RH")),
        comptable_(harness_.sign_in(kComptableCodes, "Comptable")),
        manager_(harness_.sign_in(kEmployeeManagerCodes, "Manager")) {}

  // Creates an employee as RH and returns the record.
  Json create(const Json& input, const SignedInUser* user = nullptr) {
    // A null user means RH.
    return value(user != nullptr ? *user : rh_, "create_employee", {{"input", input}});
  }
  // Rows of every table a refused write could have touched.
  std::string footprint() {
    // Counts of employees, audit rows and history rows, plus each employee's updated_at, status
    // and CIN ('-' when null) joined with commas, so a change to an existing row shows as well as
    // new rows.
    return one("SELECT (SELECT COUNT(*) FROM employees) || '/' || (SELECT COUNT(*) FROM audit_logs) || '/' || "
               "(SELECT COUNT(*) FROM employee_history) || '/' || "
               "(SELECT group_concat(updated_at || status || coalesce(cin, '-'), ',') FROM employees)");
  }
  // Signs in an extra user with the given codes and role name.
  SignedInUser role_user(const std::vector<std::string>& codes, const std::string& role) {
    return harness_.sign_in(codes, role);
  }

  SignedInUser admin_, rh_, comptable_, manager_;
};

TEST_F(EmployeesCommands, CreationNormalisesTheFormAndRecordsIt) {
  // Raw JSON so the escapes reach the command as characters: an ideographic space after the first
  // name, ß in the CIN, and a zero-width space in notes.
  const Json created = create(Json::parse(
      R"({"firstName":" Youssef\u3000","lastName":"Benali","cin":" straße-7 ","email":" Y.Benali@Atlas.TEST ",)"
      R"("nationality":" ","birthDate":"","departmentId":"  ","notes":"\u200b"})"));
  EXPECT_EQ(keys_of(created), kEmployeeKeys);
  // Matricules are "EMP-" followed by a five-digit counter.
  EXPECT_EQ(created["matricule"], "EMP-00001");
  EXPECT_EQ(created["firstName"], "Youssef");
  // The CIN is trimmed and uppercased with full case mapping: "straße-7" becomes "STRASSE-7".
  EXPECT_EQ(created["cin"], "STRASSE-7");
  EXPECT_EQ(created["email"], "y.benali@atlas.test");
  // A nationality of one space is kept as sent, while an empty birthDate and a blank departmentId
  // become null.
  EXPECT_EQ(created["nationality"], " ");
  EXPECT_EQ(created["currency"], "MAD");
  EXPECT_EQ(created["status"], "active");
  EXPECT_EQ(created["birthDate"], nullptr);
  EXPECT_EQ(created["departmentId"], nullptr);
  // U+200B is not White_Space: it stays.
  EXPECT_EQ(created["notes"], "\u200b");
  EXPECT_EQ(created["photoPath"], nullptr);
  EXPECT_TRUE(created["createdAt"].is_string());
  const std::string id = created["id"];
  EXPECT_EQ(value(rh_, "get_employee", {{"id", id}}), created);

  // module is NULL for these audit rows.
  EXPECT_EQ(rows("SELECT user_id, action, target_type, target_id, details, entity, module FROM audit_logs"),
            std::vector<std::string>{rh_.user_id + "|EMPLOYEE_CREATE|EMPLOYEE|" + id +
                                     "|Employé créé: Youssef Benali (EMP-00001)|EMPLOYEE|NULL"});
  EXPECT_EQ(rows("SELECT employee_id, action, description, user_id FROM employee_history"),
            std::vector<std::string>{id + "|CREATED|Création du profil employé|" + rh_.user_id});
  // No salary was sent, so the minor-unit amount column is null.
  EXPECT_EQ(one("SELECT base_salary_minor IS NULL AND nationality = ' ' FROM employees"), "1");

  // Absent nationality and currency take their defaults; the second number follows the first.
  const Json second = create({{"firstName", "Amine"}, {"lastName", "Idrissi"}});
  EXPECT_EQ(second["matricule"], "EMP-00002");
  // Defaults apply only when the key is absent, as the blank nationality above shows.
  EXPECT_EQ(second["nationality"], "Marocaine");
  EXPECT_EQ(second["cin"], nullptr);
}

TEST_F(EmployeesCommands, FormChecksComeInTheirOrderAndStoreNothing) {
  const std::string first = create({{"firstName", "Youssef"}, {"lastName", "Benali"}, {"cin", "straße-7"}})["id"];
  const std::string other = create({{"firstName", "Amine"}, {"lastName", "Idrissi"}})["id"];
  // Taken after the two creations; no case below may change it.
  const std::string before = footprint();
  struct Case {
    const char* name;
    const char* command;
    Json input;
    Json expected;
  };
  const Json base = {{"firstName", "Amine"}, {"lastName", "Idrissi"}};
  // Copies base, sets the second employee's id for updates, then overlays the changes.
  auto with = [&](Json changes, bool update = false) {
    Json input = base;
    if (update) input["id"] = other;
    for (auto it = changes.begin(); it != changes.end(); ++it) input[it.key()] = it.value();
    return input;
  };
  // Several cases carry two faults to show which check wins: the amount before the date, the
  // status before the names. 2023-02-29 falls in a non-leap year. Dates are not trimmed, and
  // status is matched case for case. A CIN sent padded or in another case still clashes after
  // normalisation.
  const std::vector<Case> cases = {
      {"amount before date", "create_employee", with({{"baseSalary", 90071992547409.5}, {"birthDate", "2023-02-29"}}),
       "Montant invalide."},
      {"negative amount", "create_employee", with({{"baseSalary", -0.01}}), "Montant invalide."},
      {"date with a leading blank", "create_employee", with({{"birthDate", " 2024-01-01"}}), "Date invalide."},
      {"hire date that is no day", "create_employee", with({{"hireDate", "2024-02-30"}}), "Date invalide."},
      {"empty status, before the names", "create_employee", with({{"status", ""}, {"firstName", ""}}),
       "Statut invalide."},
      {"status in another case", "create_employee", with({{"status", "Active"}}), "Statut invalide."},
      {"no-break space as first name", "create_employee", with({{"firstName", "\u00a0"}}),
       "Le prénom et le nom sont obligatoires."},
      {"CIN held by another", "create_employee", with({{"cin", " STRASSE-7 "}}),
       "Un employé avec le CIN 'STRASSE-7' existe déjà."},
      {"unknown department", "create_employee", with({{"departmentId", "no-such-department"}}),
       "Impossible de terminer cette opération."},
      {"own manager", "update_employee", with({{"managerId", other}}, true),
       "Un employé ne peut pas être son propre responsable hiérarchique."},
      {"another's CIN", "update_employee", with({{"cin", "strasse-7"}}, true),
       "Un autre employé avec le CIN 'STRASSE-7' existe déjà."},
      {"unknown manager", "update_employee", with({{"managerId", "no-such-employee"}}, true),
       "Impossible de terminer cette opération."},
      {"unknown id", "update_employee", with({{"id", "no-such-employee"}}, true),
       "Impossible de terminer cette opération."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error(rh_, c.command, {{"input", c.input}}), c.expected);
  }
  // None of the refusals wrote anything.
  EXPECT_EQ(footprint(), before);

  // The bounds themselves pass; the employee's own CIN is no clash on update.
  EXPECT_EQ(create(with({{"baseSalary", 0}}))["baseSalary"], 0.0);
  EXPECT_EQ(create(with({{"baseSalary", 90071992547409.0}}))["baseSalary"], 90071992547409.0);
  // The employee's own CIN in another spelling is no clash, and the form accepts 'inactive'.
  Json update = with({{"id", first}, {"cin", "straße-7"}, {"status", "inactive"}, {"managerId", other}}, true);
  const Json updated = value(rh_, "update_employee", {{"input", update}});
  EXPECT_EQ(updated["cin"], "STRASSE-7");
  EXPECT_EQ(updated["status"], "inactive");
  // managerName is read from the second employee's record.
  EXPECT_EQ(updated["managerName"], "Amine Idrissi");
  // The update sent base's names, so the audit text names the first employee as Amine Idrissi.
  EXPECT_EQ(rows("SELECT action, details FROM audit_logs WHERE action = 'EMPLOYEE_UPDATE'"),
            std::vector<std::string>{"EMPLOYEE_UPDATE|Employé mis à jour: Amine Idrissi"});
  EXPECT_EQ(one("SELECT description FROM employee_history WHERE action = 'UPDATED'"),
            "Mise à jour des informations de l'employé");
}

TEST_F(EmployeesCommands, PayFieldsStayBehindSalaryView) {
  // This user can create and edit but lacks salary.view.
  const SignedInUser clerk = role_user({"employees.view", "employees.create", "employees.edit"}, "Saisie");
  const Json minimal = {{"firstName", "Sara"}, {"lastName", "Alaoui"}};
  // Each pay key is refused even when blank or zero: being present is enough.
  for (const Json& pay : {Json{{"rib", "\t"}}, Json{{"baseSalary", 0}}, Json{{"salaryNotes", " "}}}) {
    Json input = minimal;
    input.update(pay);
    EXPECT_EQ(error(clerk, "create_employee", {{"input", input}}), "Accès salarial non autorisé.") << pay.dump();
  }
  EXPECT_EQ(one("SELECT COUNT(*) FROM employees"), "0");
  Json allowed = minimal;
  // An empty bankName is let through, unlike the blank rib and salaryNotes above, and currency,
  // paymentMethod and cnssNumber need no salary.view.
  allowed.update({{"bankName", ""}, {"paymentMethod", "Virement"}, {"currency", "EUR"}, {"cnssNumber", "C-1"}});
  EXPECT_EQ(create(allowed, &clerk)["currency"], "EUR");

  Json paid = {{"firstName", "Karim"}, {"lastName", "Tazi"},   {"baseSalary", 9000},
               {"bankName", " BMCE "}, {"rib", "RIB-1"},        {"salaryNotes", "prime"},
               {"cnssNumber", "C-2"}};
  // Created by RH, who holds salary.view; the bank name is stored trimmed.
  const std::string id = create(paid)["id"];
  // Without salary.view the update keeps the stored pay fields.
  Json form = {{"id", id}, {"firstName", "Karim"}, {"lastName", "Tazi"}, {"cnssNumber", "C-2"}};
  // The clerk's answer shows baseSalary as null.
  EXPECT_EQ(value(clerk, "update_employee", {{"input", form}})["baseSalary"], nullptr);
  const Json kept = Json::parse(
      R"({"baseSalary":9000.0,"paymentMethod":null,"bankName":"BMCE","rib":"RIB-1","cnssNumber":"C-2",)"
      R"("currency":"MAD","salaryNotes":"prime"})");
  // The pay fields the clerk's form left out are still as stored.
  EXPECT_EQ(value(comptable_, "get_employee_salary", {{"id", id}}), kept);

  const Json seen = value(manager_, "get_employee", {{"id", id}});
  // Manager sees the record without the bank and salary fields but with cnssNumber; the comptable
  // sees them.
  for (const char* key : {"bankName", "rib", "baseSalary", "salaryNotes"}) EXPECT_EQ(seen[key], nullptr) << key;
  EXPECT_EQ(seen["cnssNumber"], "C-2");
  EXPECT_EQ(value(comptable_, "get_employee", {{"id", id}})["bankName"], "BMCE");

  // With salary.view an update without them clears them.
  value(rh_, "update_employee", {{"input", form}});
  // RH sent the same form without the pay fields, and they are now cleared.
  EXPECT_EQ(value(comptable_, "get_employee_salary", {{"id", id}})["baseSalary"], nullptr);
  EXPECT_EQ(one("SELECT coalesce(bank_name, 'NULL') || coalesce(rib, 'NULL') FROM employees WHERE id = '" + id + "'"),
            "NULLNULL");

  // Without employees.view the creation commits, and its read-back is refused.
  const SignedInUser blind = role_user({"employees.create"}, "Création seule");
  // The employee is stored, then the answer is refused because reading it back needs
  // employees.view.
  EXPECT_EQ(error(blind, "create_employee", {{"input", {{"firstName", "Nadia"}, {"lastName", "Fassi"}}}}),
            "Accès non autorisé.");
  EXPECT_EQ(one("SELECT COUNT(*) FROM employees WHERE first_name = 'Nadia'"), "1");
}

// A disk read that fails (EIO) at any point of a creation or an update, one point at a time: the
// answer follows what was committed, an error with nothing stored or the record as it was stored
// (a retry after an error must not make a second employee). The regular run tries a sample of the
// points, the slow tier every one.
TEST_F(EmployeesCommands, EachFailingReadOfAWriteIsAnsweredAsItWasStored) {
  // Only every fifth read point is tried in this run.
  constexpr std::uint64_t kStride = 5;
  const std::string id = create({{"firstName", "Salma"}, {"lastName", "Kettani"}})["id"];
  // Fails a chosen disk read while in scope.
  test_support::ScopedDiskFaults disk;
  int written = 0;
  for (const std::string command : {"create_employee", "update_employee"}) {
    std::uint64_t errors = 0;
    const std::uint64_t points = test_support::sweep_failing_reads(kStride, [&](std::uint64_t read) {
      // A new first name each time makes every call distinct, so a stored row can be told apart
      // from a missing one.
      Json input = {{"firstName", "Prénom" + std::to_string(++written)}, {"lastName", "Disque"}, {"baseSalary", 5000}};
      if (command == "update_employee") input["id"] = id;
      const std::string before = footprint();
      // Armed just for the call and disarmed with 0 before the checks, so the checks' own reads
      // are not failed.
      disk.fail_read_at(read);
      const Json answer = call(rh_, command, {{"input", input}});
      // Whether the armed read was reached; the lambda returns it to sweep_failing_reads.
      const bool came = disk.read_failed();
      disk.fail_read_at(0);
      SCOPED_TRACE(command + ", read " + std::to_string(read) + ": " + answer.dump());
      // An error must leave the footprint unchanged, and a success must equal what get_employee
      // now reads.
      if (answer.contains("err")) {
        ++errors;
        EXPECT_EQ(footprint(), before);
      } else {
        EXPECT_EQ(answer["ok"]["firstName"], input["firstName"]);
        EXPECT_EQ(value(rh_, "get_employee", {{"id", answer["ok"]["id"]}}), answer["ok"]);
      }
      return came;
    });
    // Prints the tally to the run log.
    std::cout << "[ reads    ] " << command << ": " << points << " reads failed one at a time, " << errors
              << " answered as failed" << std::endl;
    // Each command must have had at least five read points tried.
    EXPECT_GE(points, 5u) << command;
  }
}

TEST_F(EmployeesCommands, ListFiltersSearchesAndPages) {
  // 25 employees, EMP-00001 to EMP-00025; only the seventh has a salary.
  for (int n = 1; n <= 25; ++n) {
    Json input = {{"firstName", "Prénom" + std::to_string(n)}, {"lastName", "Nom"}};
    if (n == 7) input["baseSalary"] = 5000;
    create(input);
  }
  struct Case {
    const char* name;
    Json args;
    std::vector<std::string> matricules;
    std::int64_t total, page, page_size;
  };
  // In the first case the search, trimmed of its no-break space and compared without case, matches
  // EMP-00020 to EMP-00025 (total 6), and page 2 of size 3 gives the last three. Sizes over 100
  // are capped and page 0 becomes 1. A negative size lifts the limit and the offset and is echoed
  // as sent. "Prénom1" matches Prénom1 and Prénom10 to Prénom19, 11 in all. The underscore acts as
  // the LIKE wildcard.
  const std::vector<Case> cases = {
      {"search trimmed, case ignored, substring", {{"search", "\u00a0emp-0002 "}, {"page", 2}, {"pageSize", 3}},
       {"EMP-00023", "EMP-00024", "EMP-00025"}, 6, 2, 3},
      {"spaces only add no filter", {{"search", "  "}, {"pageSize", 2}}, {"EMP-00001", "EMP-00002"}, 25, 1, 2},
      {"page size capped", {{"pageSize", 150}, {"page", 0}}, {}, 25, 1, 100},
      {"page size 0 is an empty page", {{"pageSize", 0}}, {}, 25, 1, 0},
      {"negative page size lifts the limit", {{"pageSize", -4}, {"page", 3}, {"search", "Prénom1"}},
       {"EMP-00001", "EMP-00010", "EMP-00011", "EMP-00012", "EMP-00013", "EMP-00014", "EMP-00015", "EMP-00016",
        "EMP-00017", "EMP-00018", "EMP-00019"},
       11, 3, -4},
      {"a huge page with a negative size still starts at the first row", {{"pageSize", -1}, {"page", INT64_MAX}},
       {}, 25, INT64_MAX, -1},
      {"page beyond reach", {{"page", INT64_MAX}}, {}, 25, INT64_MAX, 20},
      {"status matched exactly", {{"status", "Active"}}, {}, 0, 1, 20},
      {"LIKE wildcard", {{"search", "Prénom_"}, {"pageSize", 1}}, {"EMP-00001"}, 25, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json page = value(manager_, "list_employees", c.args);
    EXPECT_EQ(keys_of(page), (std::vector<std::string>{"items", "total", "page", "pageSize"}));
    EXPECT_EQ(page["total"], c.total);
    EXPECT_EQ(page["page"], c.page);
    EXPECT_EQ(page["pageSize"], c.page_size);
    // For the 100 and -1 cases no matricules are listed, and only the item count is checked.
    if (c.page_size == 100 || c.page_size == -1) {
      EXPECT_EQ(page["items"].size(), 25u);
      continue;
    }
    std::vector<std::string> matricules;
    for (const Json& item : page["items"]) matricules.push_back(item["matricule"]);
    EXPECT_EQ(matricules, c.matricules);
  }
  const Json all = value(manager_, "list_employees", {{"search", "emp-00007"}});
  ASSERT_EQ(all["items"].size(), 1u);
  EXPECT_EQ(keys_of(all["items"][0]), kListItemKeys);
  // Manager lacks salary.view, so baseSalary is present but null.
  EXPECT_EQ(all["items"][0]["baseSalary"], nullptr);
  EXPECT_EQ(value(comptable_, "list_employees", {{"search", "emp-00007"}})["items"][0]["baseSalary"], 5000.0);

  // Archived employees are listed under every status and under their own.
  value(rh_, "archive_employee", {{"id", all["items"][0]["id"]}});
  // After archiving one, 24 remain active.
  EXPECT_EQ(value(manager_, "list_employees", {{"status", "active"}})["total"], 24);
  EXPECT_EQ(value(manager_, "list_employees", {{"status", "archived"}})["items"][0]["matricule"], "EMP-00007");
  // A null status and an empty department apply no filter, and the archived employee is counted.
  EXPECT_EQ(value(manager_, "list_employees", {{"status", nullptr}, {"departmentId", ""}})["total"], 25);
  // salary.view alone does not allow listing.
  EXPECT_EQ(error(role_user({"salary.view"}, "Paie"), "list_employees"), "Accès non autorisé.");
}

TEST_F(EmployeesCommands, StatusChangesAreRecordedOrRefusedWhole) {
  const std::string id = create({{"firstName", "Youssef"}, {"lastName", "Benali"}})["id"];
  // Success answers ok with null.
  EXPECT_EQ(call(rh_, "update_employee_status", {{"id", id}, {"status", "suspended"}}), Json({{"ok", nullptr}}));
  EXPECT_EQ(value(rh_, "get_employee", {{"id", id}})["status"], "suspended");
  EXPECT_EQ(one("SELECT description FROM employee_history WHERE action = 'STATUS_CHANGED'"),
            "Changement de statut vers: suspended");
  EXPECT_EQ(one("SELECT user_id || '|' || target_id || '|' || details FROM audit_logs "
                "WHERE action = 'EMPLOYEE_STATUS_CHANGE'"),
            rh_.user_id + "|" + id + "|Statut employé modifié: suspended");

  const std::string before = footprint();
  // The error appends the valid statuses in this order, written as a JSON array.
  const std::string valid = R"( Statuts valides: ["active", "suspended", "terminated", "archived"])";
  EXPECT_EQ(error(rh_, "update_employee_status", {{"id", id}, {"status", "Archived"}}),
            "Statut invalide 'Archived'." + valid);
  // 'inactive', which the form accepts, is not a status this command takes.
  EXPECT_EQ(error(rh_, "update_employee_status", {{"id", id}, {"status", "inactive"}}),
            "Statut invalide 'inactive'." + valid);
  EXPECT_EQ(error(rh_, "archive_employee", {{"id", "no-such-employee"}}), "Impossible de terminer cette opération.");
  // Without employees.archive the permission is refused first, whatever the status.
  EXPECT_EQ(error(manager_, "update_employee_status", {{"id", id}, {"status", "Archived"}}), "Accès non autorisé.");
  EXPECT_EQ(error(manager_, "restore_employee", {{"id", id}}), "Accès non autorisé.");
  EXPECT_EQ(footprint(), before);

  // Archiving twice is accepted and writes a history entry each time, as the count below shows.
  value(rh_, "archive_employee", {{"id", id}});
  value(rh_, "archive_employee", {{"id", id}});
  value(rh_, "restore_employee", {{"id", id}});
  EXPECT_EQ(value(rh_, "get_employee", {{"id", id}})["status"], "active");
  EXPECT_EQ(one("SELECT COUNT(*) FROM employee_history WHERE description = 'Changement de statut vers: archived'"),
            "2");
}

TEST_F(EmployeesCommands, HistorySalaryAndPickerList) {
  const std::string id = create({{"firstName", "Zineb"}, {"lastName", "Amrani"}, {"baseSalary", 5000}})["id"];
  create({{"firstName", "amine"}, {"lastName", "Berrada"}});
  // Admin creates this employee as inactive; it is left out of the picker list below.
  create({{"firstName", "Zineb"}, {"lastName", "Inactive"}, {"status", "inactive"}}, &admin_);
  value(rh_, "update_employee_status", {{"id", id}, {"status", "terminated"}});
  value(admin_, "restore_employee", {{"id", id}});
  // An entry written by the import has no user and no description.
  {
    // Inserted straight into the table with a lowercase action and no user or description.
    auto connection = harness_.connect();
    connection.connection.exec("INSERT INTO employee_history(id, employee_id, action) VALUES('h-import', '" + id +
                               "', 'updated')");
  }
  const Json history = value(manager_, "get_employee_history", {{"employeeId", id}});
  ASSERT_EQ(history.size(), 4u);
  std::vector<std::string> actions;
  // userName is dumped as JSON, so a missing user reads as null.
  for (const Json& entry : history) actions.push_back(entry["action"].get<std::string>() + "/" +
                                                      entry["userName"].dump());
  // Equal timestamps come newest insertion first.
  EXPECT_EQ(actions, (std::vector<std::string>{"updated/null", "STATUS_CHANGED/\"user1 Fixture\"",
                                               "STATUS_CHANGED/\"user2 Fixture\"", "CREATED/\"user2 Fixture\""}));
  EXPECT_EQ(keys_of(history[0]),
            (std::vector<std::string>{"id", "employeeId", "action", "description", "userId", "userName", "createdAt"}));
  EXPECT_EQ(history[0]["description"], nullptr);
  EXPECT_EQ(value(manager_, "get_employee_history", {{"employeeId", "no-such-employee"}}), Json::array());

  const std::string refused = error(manager_, "get_employee_salary", {{"id", id}});
  EXPECT_EQ(refused, "Accès refusé: vous n'avez pas l'autorisation de consulter les informations salariales.");
  // 88 is the UTF-8 byte length, in which each accented letter takes two bytes.
  EXPECT_EQ(refused.size(), 88u);
  // salary.view without employees.view gets the general refusal, not the salary one.
  EXPECT_EQ(error(role_user({"salary.view"}, "Paie"), "get_employee_salary", {{"id", id}}), "Accès non autorisé.");
  EXPECT_EQ(error(comptable_, "get_employee_salary", {{"id", "no-such-employee"}}), "Employé non trouvé.");
  EXPECT_EQ(value(admin_, "get_employee_salary", {{"id", id}})["baseSalary"], 5000.0);
  {
    auto connection = harness_.connect();
    // A non-numeric salary text makes both the salary read and the whole-record read fail.
    connection.connection.exec("UPDATE employees SET base_salary = 'beaucoup' WHERE id = '" + id + "'");
  }
  EXPECT_EQ(error(comptable_, "get_employee_salary", {{"id", id}}), "Impossible de terminer cette opération.");
  EXPECT_EQ(error(comptable_, "get_employee", {{"id", id}}), "Impossible de terminer cette opération.");

  // The picker list: no userId, the guard checks employees.view.
  harness_.set_session(role_user({"salary.view"}, "Paie seule").session_id);
  // The picker call takes no userId; the session set on the harness decides, and a refusal comes
  // as a FORBIDDEN code, not a text.
  EXPECT_EQ(harness_.wire_answer("get_employees_dropdown", Json::object()), Json({{"err", {{"code", "FORBIDDEN"}}}}));
  harness_.set_session(manager_.session_id);
  const Json options = harness_.wire_answer("get_employees_dropdown", Json::object())["ok"];
  std::vector<std::string> names;
  for (const Json& option : options) names.push_back(option["fullName"]);
  // The inactive employee is not offered.
  EXPECT_EQ(names, (std::vector<std::string>{"Zineb Amrani", "amine Berrada"}));
  EXPECT_EQ(keys_of(options[0]), (std::vector<std::string>{"id", "matricule", "fullName"}));
}

TEST_F(EmployeesCommands, InputRecordsDecodeByShape) {
  // 29 nulls with the two names set: the positional form of the create input.
  std::vector<Json> positional(29, nullptr);
  positional[0] = "A";
  positional[1] = "B";
  // One element short and one element over the positional length.
  std::vector<Json> short_array(positional.begin(), positional.end() - 1);
  std::vector<Json> long_array = positional;
  long_array.push_back(nullptr);
  struct Case {
    const char* name;
    const char* command;
    Json input;
    std::string expected;  // the decoder's text after the prefix
  };
  // Keys are checked in byte order ("city" before "phone"), a type error is reported before a
  // missing field, and input that is neither an object nor an array is refused whole.
  const std::vector<Case> cases = {
      {"missing first name", "create_employee", {{"lastName", "X"}}, "missing field `firstName`"},
      {"null first name", "create_employee", {{"firstName", nullptr}, {"lastName", "X"}},
       "invalid type: null, expected a string"},
      {"28 elements", "create_employee", short_array,
       "invalid length 28, expected struct CreateEmployeeInput with 29 elements"},
      {"30 elements", "create_employee", long_array, "invalid length 30, expected fewer elements in array"},
      {"amount as text", "create_employee", {{"firstName", "A"}, {"lastName", "B"}, {"baseSalary", "12000"}},
       "invalid type: string \"12000\", expected f64"},
      {"first bad key in byte order", "create_employee",
       {{"firstName", "A"}, {"lastName", "B"}, {"phone", 5}, {"city", 6}},
       "invalid type: integer `6`, expected a string"},
      {"bad entry before a missing field", "create_employee", {{"email", true}},
       "invalid type: boolean `true`, expected a string"},
      {"not a record", "create_employee", "Youssef", "invalid type: string \"Youssef\", expected struct CreateEmployeeInput"},
      {"update without id", "update_employee", {{"firstName", "A"}}, "missing field `id`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error(rh_, c.command, {{"input", c.input}}),
              "invalid args `input` for command `" + std::string(c.command) + "`: " + c.expected);
  }
  // None of these inputs stored an employee.
  EXPECT_EQ(one("SELECT COUNT(*) FROM employees"), "0");

  // Unknown keys are passed over whatever they hold; the positional form is accepted.
  const Json created = create({{"firstName", "A"},
                               {"lastName", "B"},
                               {"base_salary", "x"},
                               {"matricule", {{"forged", true}}},
                               {"id", "chosen"},
                               {"baseSalary", nullptr}});
  // The snake-case key, matricule and id are not input fields and are skipped, and a null
  // baseSalary counts as none; the matricule is still numbered from the counter.
  EXPECT_EQ(created["matricule"], "EMP-00001");
  EXPECT_NE(created["id"], "chosen");
  EXPECT_EQ(create(positional)["firstName"], "A");
}

}  // namespace
}  // namespace tavrel
