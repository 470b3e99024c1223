// The contract commands as the window calls them: a name and JSON arguments through handle_invoke
// (gates, decoding, body), on a fresh data directory, with users holding the grants of the
// built-in roles RH, Manager and Comptable.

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

// clerk_ gets every contract code but not salary.view, which shows what the salary grant alone
// changes.
const std::vector<std::string> kContractCodes = {"contracts.view", "contracts.create", "contracts.edit",
                                                 "contracts.archive"};
// employees.create lets rh_ make the fixture's employee. salary.view lets it read and write
// amounts.
const std::vector<std::string> kContractRhCodes = {"employees.view",  "employees.create", "contracts.view",
                                                   "contracts.create", "contracts.edit",  "contracts.archive",
                                                   "salary.view"};
// keys_of(created) is compared against this list, so adding, dropping or renaming a key in a
// contract answer fails the creation test.
const std::vector<std::string> kContractKeys = {"id",         "reference",    "employeeId", "employeeName", "employeeMatricule",
                                                "contractType", "startDate", "endDate",    "baseSalary",   "status",
                                                "notes",      "createdAt",    "updatedAt"};

using test_support::keys_of;

// Four users are used. rh_ may do everything. manager_ only views, without salary. comptable_
// views with salary. clerk_ may create, edit and archive but has no salary grant.
class ContractsCommands : public test_support::CommandFixture {
 protected:
  // The employee is made through the command, so it gets the matricule EMP-00001 and the name
  // Youssef Benali that later answers, history rows and searches expect.
  ContractsCommands()
      : rh_(harness_.sign_in(kContractRhCodes, "RH")),
        manager_(harness_.sign_in({"contracts.view", "employees.view"}, "Manager")),
        comptable_(harness_.sign_in({"contracts.view", "salary.view"}, "Comptable")),
        clerk_(harness_.sign_in(kContractCodes, "Gestion contrats")) {
    employee_ = value(rh_, "create_employee", {{"input", {{"firstName", "Youssef"}, {"lastName", "Benali"}}}})["id"];
    // References carry the database's current year, so the expected year is read from SQLite's
    // clock rather than the test machine's.
    year_ = one("SELECT strftime('%Y', 'now')");
  }

  // employeeId is filled in only when absent, so a case may pass another employee or an unknown
  // id. Without a user the call runs as rh_.
  Json create(Json input, const SignedInUser* user = nullptr) {
    if (!input.contains("employeeId")) input["employeeId"] = employee_;
    return value(user != nullptr ? *user : rh_, "create_contract", {{"input", input}});
  }
  Json list(const SignedInUser& user, Json args) { return value(user, "list_contracts", std::move(args)); }
  // Rows of every table a refused write could have touched.
  std::string footprint() {
    // Counts of contracts, audit_logs and employee_history are joined with each contract's
    // updated_at, status, type and amount. A new row or an edit to any of those fields changes the
    // string. coalesce turns an empty table into '' and a NULL amount into '-', so such rows still
    // count.
    return one("SELECT (SELECT COUNT(*) FROM contracts) || '/' || (SELECT COUNT(*) FROM audit_logs) || '/' || "
               "(SELECT COUNT(*) FROM employee_history) || '/' || "
               "(SELECT coalesce(group_concat(updated_at || status || contract_type || coalesce(base_salary, '-'), ','), '') "
               "FROM contracts)");
  }
  // References in answer order, so the expected vectors also check the sort.
  std::vector<std::string> references(const Json& page) {
    std::vector<std::string> out;
    for (const auto& item : page["items"]) out.push_back(item["reference"]);
    return out;
  }

  // Members are built in this order, so rh_ and the others exist before the constructor body
  // creates the employee.
  SignedInUser rh_, manager_, comptable_, clerk_;
  std::string employee_;
  std::string year_;
};

TEST_F(ContractsCommands, CreationTrimsNumbersAndRecordsIt) {
  const Json created = create(Json::parse(R"({"contractType":"  CDD\t","startDate":"2025-03-01",)"
                                          R"("endDate":"2025-08-31","baseSalary":7250.5,"notes":"  "})"));
  // The first contract of the year is numbered 1, padded to five digits.
  const std::string reference = "CTR-" + year_ + "-00001";
  EXPECT_EQ(keys_of(created), kContractKeys);
  EXPECT_EQ(created["reference"], reference);
  EXPECT_EQ(created["employeeId"], employee_);
  EXPECT_EQ(created["employeeName"], "Youssef Benali");
  EXPECT_EQ(created["employeeMatricule"], "EMP-00001");
  EXPECT_EQ(created["contractType"], "CDD");
  EXPECT_EQ(created["startDate"], "2025-03-01");
  EXPECT_EQ(created["endDate"], "2025-08-31");
  EXPECT_EQ(created["baseSalary"], 7250.5);
  EXPECT_EQ(created["status"], "active");
  // Notes of only spaces are trimmed to nothing and answered as null, not "".
  EXPECT_EQ(created["notes"], nullptr);
  const std::string id = created["id"];
  // A read after creation gives the same object, so the creation answer is the stored row as
  // get_contract shows it.
  EXPECT_EQ(value(rh_, "get_contract", {{"id", id}}), created);

  EXPECT_EQ(rows("SELECT user_id, action, target_type, target_id, details, entity, module FROM audit_logs "
                 "WHERE action LIKE 'CONTRACT%'"),
            std::vector<std::string>{rh_.user_id + "|CONTRACT_CREATE|CONTRACT|" + id + "|Contrat créé: " + reference +
                                     " pour Youssef Benali|CONTRACT|NULL"});
  // The history description holds the type as sent, spaces and tab included, while the stored and
  // answered type is trimmed.
  EXPECT_EQ(rows("SELECT employee_id, action, description, user_id FROM employee_history "
                 "WHERE action LIKE 'CONTRACT%'"),
            std::vector<std::string>{employee_ + "|CONTRACT_CREATED|Nouveau contrat ajouté: " + reference +
                                     " (  CDD\t)|" + rh_.user_id});
  // base_salary_minor stays NULL even though this creation sent an amount.
  EXPECT_EQ(one("SELECT base_salary_minor IS NULL FROM contracts"), "1");

  // The next number follows; after a seeded 99999 comes 100000; an archived employee receives one.
  EXPECT_EQ(create({{"contractType", "CDI"}, {"startDate", "2025-01-01"}})["reference"], "CTR-" + year_ + "-00002");
  // Seeded with SQL, past the command, so the next number must come from the stored references:
  // after 99999 the reference grows to six digits.
  exec("INSERT INTO contracts(id, reference, employee_id, contract_type, start_date) VALUES('seeded', 'CTR-" + year_ +
       "-99999', '" + employee_ + "', 'CDI', '2025-01-01')");
  // Every employee is set archived, and the creation that follows still succeeds.
  exec("UPDATE employees SET status = 'archived'");
  EXPECT_EQ(create({{"contractType", "CDI"}, {"startDate", "2025-01-01"}})["reference"], "CTR-" + year_ + "-100000");
  // Another year's references do not count; only the database's current year.
  exec("INSERT INTO contracts(id, reference, employee_id, contract_type, start_date) VALUES('old', 'CTR-1999-500000', '" +
       employee_ + "', 'CDI', '2025-01-01')");
  // The 1999 reference holds a larger number than any of this year, yet 100001 follows 100000.
  EXPECT_EQ(create({{"contractType", "CDI"}, {"startDate", "2025-01-01"}})["reference"], "CTR-" + year_ + "-100001");
}

// A reference of the year whose number does not fit 64 bits must not make the next number wrap
// round to one that is taken.
TEST_F(ContractsCommands, AHugeReferenceNumberLeavesTheNextNumbersUsable) {
  // Plain SQL lets the references hold numbers the command would never give out.
  const auto seed = [&](const std::string& id, const std::string& number) {
    exec("INSERT INTO contracts(id, reference, employee_id, contract_type, start_date) VALUES('" + id + "', 'CTR-" +
         year_ + "-" + number + "', '" + employee_ + "', 'CDI', '2025-01-01')");
  };
  // On failure the whole answer is dumped, so an error text shows up in the failed expectation
  // instead of a missing key.
  const auto next = [&] {
    const Json answer = call(rh_, "create_contract",
                             {{"input", {{"employeeId", employee_}, {"contractType", "CDI"}, {"startDate", "2025-01-01"}}}});
    return answer.contains("ok") ? answer["ok"]["reference"].get<std::string>() : answer.dump();
  };
  seed("seven", "00007");
  // Twenty digits do not fit 64 bits. With that reference present, numbering still continues from
  // 00007 to 00008.
  seed("huge", "99999999999999999999");
  EXPECT_EQ(next(), "CTR-" + year_ + "-00008");
  EXPECT_EQ(next(), "CTR-" + year_ + "-00009");
  // The largest 64-bit number is given out once; after it comes the lowest number still free.
  seed("top", "9223372036854775806");
  EXPECT_EQ(next(), "CTR-" + year_ + "-9223372036854775807");
  // 00001 and 00002 were never used while 00007 to 00009 are, so the lowest gap is filled first.
  EXPECT_EQ(next(), "CTR-" + year_ + "-00001");
  EXPECT_EQ(next(), "CTR-" + year_ + "-00002");
}

TEST_F(ContractsCommands, TermChecksComeInTheirOrderAndStoreNothing) {
  create({{"contractType", "CDI"}, {"startDate", "2025-01-01"}});
  // A single snapshot taken before all the cases: no refused create or update may move it.
  const std::string before = footprint();
  struct Case {
    Json input;
    const char* answer;
  };
  // Several cases break more than one rule, which shows the order of checks. An end before the
  // start is reported before an empty type and the wrongly cased "Active". A blank type comes
  // before an empty start. A refused amount comes before an empty type and the unreadable start
  // "x". Start dates are not trimmed, a blank end date is refused where "" is accepted, and an
  // empty status is refused.
  const std::vector<Case> cases = {
      {Json::parse(R"({"contractType":"","startDate":"2025-01-01","endDate":"2024-12-31","status":"Active"})"),
       "Période de contrat invalide."},
      {Json::parse(R"({"contractType":"  ","startDate":"","status":"expired"})"), "Le type de contrat est obligatoire."},
      {Json::parse(R"({"contractType":"CDI","startDate":""})"), "La date de début est obligatoire."},
      {Json::parse(R"({"contractType":"CDI","startDate":"2025-01-01","endDate":"   "})"), "Date invalide."},
      {Json::parse(R"({"contractType":"CDI","startDate":" 2025-01-01"})"), "Date invalide."},
      {Json::parse(R"({"contractType":"CDI","startDate":"2025-02-30"})"), "Date invalide."},
      {Json::parse(R"({"contractType":"","startDate":"x","baseSalary":90071992547409.5})"), "Montant invalide."},
      {Json::parse(R"({"contractType":"CDI","startDate":"2025-01-01","baseSalary":-5})"), "Montant invalide."},
      {Json::parse(R"({"contractType":"CDI","startDate":"2025-01-01","status":"pending"})"),
       "Statut de contrat invalide."},
      {Json::parse(R"({"contractType":"CDI","startDate":"2025-01-01","status":""})"), "Statut de contrat invalide."},
      {Json::parse(R"({"employeeId":"nobody","contractType":"CDI","startDate":"2025-01-01"})"),
       "L'employé spécifié n'existe pas."},
  };
  for (const Case& c : cases) {
    Json input = c.input;
    if (!input.contains("employeeId")) input["employeeId"] = employee_;
    EXPECT_EQ(error(rh_, "create_contract", {{"input", input}}), c.answer) << c.input.dump();
    Json update = c.input;
    // An update identifies the contract by id, so the case's employeeId is removed and an unknown
    // id is used.
    update.erase("employeeId");
    update["id"] = "no-such-contract";
    // The terms are checked before anything is read, so the same texts come before "not found".
    if (!c.input.contains("employeeId")) {
      EXPECT_EQ(error(rh_, "update_contract", {{"input", update}}), c.answer) << c.input.dump();
    }
  }
  EXPECT_EQ(footprint(), before);
  // Every refused call must have closed the operation it opened.
  EXPECT_EQ(harness_.active_operations(), 0u);

  // The bounds themselves are stored; an end date equal to the start passes; "" clears the end date.
  const Json edge = create(Json::parse(R"({"contractType":"CDI","startDate":"2025-01-01","endDate":"2025-01-01",)"
                                       R"("baseSalary":90071992547409.0})"));
  EXPECT_EQ(edge["baseSalary"], 90071992547409.0);
  // An amount of 0 is accepted while -5 is refused.
  EXPECT_EQ(create(Json::parse(R"({"contractType":"CDI","startDate":"2025-01-01","endDate":"","baseSalary":0})"))
                ["endDate"],
            nullptr);
  // Permission comes before the checks.
  EXPECT_EQ(error(manager_, "create_contract", {{"input", {{"employeeId", employee_}, {"contractType", ""},
                                                           {"startDate", ""}}}}),
            "Accès non autorisé.");
}

// A disk read that fails (EIO) at any point of a creation or an update, one point at a time: the
// answer follows what was committed, an error with nothing stored or the contract as it was stored
// (a retry after an error must not make a second contract). The regular run tries a sample of the
// points, the slow tier every one.
TEST_F(ContractsCommands, EachFailingReadOfAWriteIsAnsweredAsItWasStored) {
  // The stride is handed to the sweep, which chooses the read indexes to fail in the regular run.
  constexpr std::uint64_t kStride = 5;
  // The contract that every update attempt rewrites.
  const std::string id = create({{"contractType", "CDI"}, {"startDate", "2025-01-01"}})["id"];
  test_support::ScopedDiskFaults disk;
  int written = 0;
  for (const std::string command : {"create_contract", "update_contract"}) {
    std::uint64_t errors = 0;
    const std::uint64_t points = test_support::sweep_failing_reads(kStride, [&](std::uint64_t read) {
      // ++written gives each attempt its own type, so a success answer is matched to its own input
      // and every attempt changes the footprint.
      Json input = {{"contractType", "CDD " + std::to_string(++written)}, {"startDate", "2025-01-01"},
                    {"baseSalary", 6000}};
      if (command == "update_contract") {
        input["id"] = id;
      } else {
        input["employeeId"] = employee_;
      }
      const std::string before = footprint();
      // The failure is armed only around the one call and disarmed with 0 before footprint and
      // get_contract read again.
      disk.fail_read_at(read);
      const Json answer = call(rh_, command, {{"input", input}});
      // Read before disarming. The sweep receives whether the armed read was ever reached.
      const bool came = disk.read_failed();
      disk.fail_read_at(0);
      SCOPED_TRACE(command + ", read " + std::to_string(read) + ": " + answer.dump());
      if (answer.contains("err")) {
        ++errors;
        // An error answer must leave no contract, audit row or history row, and no changed field.
        EXPECT_EQ(footprint(), before);
      } else {
        EXPECT_EQ(answer["ok"]["contractType"], input["contractType"]);
        // A success answer must equal a fresh read, so nothing is reported that was not committed.
        EXPECT_EQ(value(rh_, "get_contract", {{"id", answer["ok"]["id"]}}), answer["ok"]);
      }
      return came;
    });
    std::cout << "[ reads    ] " << command << ": " << points << " reads failed one at a time, " << errors
              << " answered as failed" << std::endl;
    // At least five failing points must be tried for each command.
    EXPECT_GE(points, 5u) << command;
  }
}

TEST_F(ContractsCommands, TheAmountFollowsTheExplicitSalaryGrant) {
  const std::string id = create({{"contractType", "CDI"}, {"startDate", "2025-01-01"}, {"baseSalary", 8000}})["id"];
  // comptable_ has salary.view and sees the stored 8000 as a number.
  EXPECT_EQ(value(comptable_, "get_contract", {{"id", id}})["baseSalary"], 8000.0);
  EXPECT_EQ(value(manager_, "get_contract", {{"id", id}})["baseSalary"], nullptr);
  EXPECT_EQ(list(manager_, Json::object())["items"][0]["baseSalary"], nullptr);
  // A role named Administrator passes every permission but has no grant row of the salary code.
  const SignedInUser administrator = harness_.sign_in({}, "Administrator");
  // The Administrator role reads the contract but not the amount, as it holds no salary grant row.
  EXPECT_EQ(value(administrator, "get_contract", {{"id", id}})["baseSalary"], nullptr);

  // Without the grant: an amount is refused, nothing stored.
  const std::string before = footprint();
  // An amount of 0 is still an amount: being present, not its value, brings the refusal.
  EXPECT_EQ(error(clerk_, "create_contract",
                  {{"input", {{"employeeId", employee_}, {"contractType", "CDI"}, {"startDate", "2025-01-01"},
                              {"baseSalary", 0}}}}),
            "Accès salarial non autorisé.");
  EXPECT_EQ(error(clerk_, "update_contract",
                  {{"input", {{"id", id}, {"contractType", "CDD"}, {"startDate", "2025-01-01"}, {"baseSalary", 1}}}}),
            "Accès salarial non autorisé.");
  EXPECT_EQ(footprint(), before);
  // Without the grant and without an amount: the stored amount stays; the answer hides it.
  const Json kept =
      value(clerk_, "update_contract", {{"input", {{"id", id}, {"contractType", "CDD"}, {"startDate", "2025-01-01"}}}});
  EXPECT_EQ(kept["baseSalary"], nullptr);
  EXPECT_EQ(kept["contractType"], "CDD");
  // The amount stored earlier survives clerk_'s update.
  EXPECT_EQ(one("SELECT base_salary FROM contracts WHERE id = '" + id + "'"), "8000.0");
  // A creation without amount by that user stores NULL.
  const std::string plain = create({{"contractType", "CDI"}, {"startDate", "2025-01-01"}}, &clerk_)["id"];
  EXPECT_EQ(one("SELECT base_salary IS NULL FROM contracts WHERE id = '" + plain + "'"), "1");
  // With the grant, no amount clears it.
  EXPECT_EQ(value(rh_, "update_contract", {{"input", {{"id", id}, {"contractType", "CDD"}, {"startDate", "2025-01-01"}}}})
                ["baseSalary"],
            nullptr);
  EXPECT_EQ(one("SELECT base_salary IS NULL FROM contracts WHERE id = '" + id + "'"), "1");

  // An unknown id: the salary rule answers before the existence check.
  const Json unknown = {{"id", "nope"}, {"contractType", "CDI"}, {"startDate", "2025-01-01"}};
  Json with_amount = unknown;
  with_amount["baseSalary"] = 5;
  // With an unknown id, rh_ gets "not found", clerk_ with an amount gets the salary refusal, and
  // clerk_ without an amount gets the general failure text.
  EXPECT_EQ(error(rh_, "update_contract", {{"input", unknown}}), "Contrat non trouvé.");
  EXPECT_EQ(error(clerk_, "update_contract", {{"input", with_amount}}), "Accès salarial non autorisé.");
  EXPECT_EQ(error(clerk_, "update_contract", {{"input", unknown}}), "Impossible de terminer cette opération.");

  // Creating without the right to read: committed, with its rows, and answered with the refusal.
  const SignedInUser writer = harness_.sign_in({"contracts.create"}, "Saisie");
  // Contracts counted before the creation, so the check after it shows exactly one row added.
  const std::string count = one("SELECT COUNT(*) FROM contracts");
  EXPECT_EQ(error(writer, "create_contract",
                  {{"input", {{"employeeId", employee_}, {"contractType", "CDI"}, {"startDate", "2025-01-01"}}}}),
            "Accès non autorisé.");
  EXPECT_EQ(one("SELECT COUNT(*) FROM contracts"), std::to_string(std::stoi(count) + 1));
  EXPECT_EQ(one("SELECT COUNT(*) FROM audit_logs WHERE action = 'CONTRACT_CREATE' AND user_id = '" + writer.user_id + "'"),
            "1");

  // A text amount fails every reading, shown or not.
  exec("UPDATE contracts SET base_salary = 'beaucoup' WHERE id = '" + id + "'");
  EXPECT_EQ(error(manager_, "get_contract", {{"id", id}}), "Impossible de terminer cette opération.");
  EXPECT_EQ(error(comptable_, "list_contracts"), "Impossible de terminer cette opération.");
}

TEST_F(ContractsCommands, ListFiltersSearchesAndPages) {
  const std::string other =
      value(rh_, "create_employee", {{"input", {{"firstName", "Amine"}, {"lastName", "Idrissi"}}}})["id"];
  // Four contracts: two per employee, one per status, with three types.
  create({{"contractType", "CDI"}, {"startDate", "2025-01-01"}});                          // 00001
  create({{"contractType", "CDD"}, {"startDate", "2025-01-01"}, {"status", "expired"}});   // 00002
  create({{"contractType", "STAGE"}, {"startDate", "2025-01-01"}, {"employeeId", other}});  // 00003
  create({{"contractType", "CDI"}, {"startDate", "2025-01-01"}, {"status", "terminated"}, {"employeeId", other}});
  // Padding with four zeros fits only the numbers 1 to 9 used here.
  const auto ref = [&](int n) { return "CTR-" + year_ + "-0000" + std::to_string(n); };

  // Newest first, every status; equal timestamps come newest insertion first.
  const Json all = list(rh_, Json::object());
  EXPECT_EQ(references(all), (std::vector<std::string>{ref(4), ref(3), ref(2), ref(1)}));
  EXPECT_EQ(all["total"], 4);
  EXPECT_EQ(all["page"], 1);
  // Without page arguments the list answers page 1 with a page size of 20.
  EXPECT_EQ(all["pageSize"], 20);

  struct Case {
    Json args;
    std::vector<std::string> found;
  };
  // Status and type filters match exactly, so case and spaces matter, and an empty status filters
  // nothing. Search is trimmed and matches reference, name and matricule without regard to case, a
  // blank search filters nothing, and filters combine.
  const std::vector<Case> cases = {
      {{{"status", "expired"}}, {ref(2)}},
      {{{"status", " expired"}}, {}},
      {{{"status", "Expired"}}, {}},
      {{{"status", ""}}, {ref(4), ref(3), ref(2), ref(1)}},
      {{{"employeeId", other}}, {ref(4), ref(3)}},
      {{{"contractType", "CDI"}}, {ref(4), ref(1)}},
      {{{"contractType", "cdi"}}, {}},
      {{{"search", " ctr-"}}, {ref(4), ref(3), ref(2), ref(1)}},
      {{{"search", "amine"}}, {ref(4), ref(3)}},
      {{{"search", "EMP-00001"}}, {ref(2), ref(1)}},
      {{{"search", "0003"}}, {ref(3)}},
      {{{"search", "   "}}, {ref(4), ref(3), ref(2), ref(1)}},
      {{{"search", "Benali"}, {"status", "active"}}, {ref(1)}},
  };
  for (const Case& c : cases) {
    const Json page = list(rh_, c.args);
    EXPECT_EQ(references(page), c.found) << c.args.dump();
    // total counts the filtered rows, not the whole table.
    EXPECT_EQ(page["total"], c.found.size()) << c.args.dump();
  }

  // "%" and "_" keep their wildcard meaning.
  exec("UPDATE employees SET last_name = 'X50Y' WHERE id = '" + other + "'");
  EXPECT_EQ(references(list(rh_, {{"search", "50%"}})), (std::vector<std::string>{ref(4), ref(3)}));
  EXPECT_EQ(references(list(rh_, {{"search", "X_0"}})), (std::vector<std::string>{ref(4), ref(3)}));

  // Paging: 150 is capped, 0 is an empty page, a negative size lifts the limit from the first row
  // whatever the page, page 0 is page 1, past the end is empty.
  const Json capped = list(rh_, {{"pageSize", 150}});
  EXPECT_EQ(capped["pageSize"], 100);
  const Json none = list(rh_, {{"pageSize", 0}});
  EXPECT_EQ(none["items"], Json::array());
  EXPECT_EQ(none["pageSize"], 0);
  EXPECT_EQ(none["total"], 4);
  // A negative size lists every row whatever the page, even the largest 64-bit page, and echoes
  // both values back unchanged.
  for (const std::int64_t page : {std::int64_t{1}, std::int64_t{2}, std::int64_t{9223372036854775807LL}}) {
    const Json negative = list(rh_, {{"pageSize", -2}, {"page", page}});
    EXPECT_EQ(references(negative), (std::vector<std::string>{ref(4), ref(3), ref(2), ref(1)})) << page;
    EXPECT_EQ(negative["pageSize"], -2);
    EXPECT_EQ(negative["page"], page);
    EXPECT_EQ(negative["total"], 4);
  }
  EXPECT_EQ(references(list(rh_, {{"pageSize", -1}, {"status", "expired"}})), (std::vector<std::string>{ref(2)}));
  // Page 0 is answered and reported as page 1.
  const Json zero = list(rh_, {{"page", 0}, {"pageSize", 3}});
  EXPECT_EQ(zero["page"], 1);
  EXPECT_EQ(references(zero), (std::vector<std::string>{ref(4), ref(3), ref(2)}));
  EXPECT_EQ(references(list(rh_, {{"page", 2}, {"pageSize", 3}})), (std::vector<std::string>{ref(1)}));
  // The largest page with size 100 answers an empty page with the full total.
  const Json far = list(rh_, {{"page", 9223372036854775807LL}, {"pageSize", 100}});
  EXPECT_EQ(far["items"], Json::array());
  EXPECT_EQ(far["total"], 4);
  // Newer timestamps come first whatever the insertion order.
  exec("UPDATE contracts SET created_at = '2030-01-01 00:00:00' WHERE reference = '" + ref(1) + "'");
  EXPECT_EQ(references(list(rh_, {{"pageSize", 2}})), (std::vector<std::string>{ref(1), ref(4)}));

  EXPECT_EQ(error(rh_, "get_contract", {{"id", "nope"}}), "Contrat non trouvé.");
  const SignedInUser outsider = harness_.sign_in({"employees.view"}, "Autre");
  EXPECT_EQ(error(outsider, "list_contracts"), "Accès non autorisé.");
}

TEST_F(ContractsCommands, UpdateAndArchiveKeepTheReferenceAndTheEmployee) {
  const std::string other =
      value(rh_, "create_employee", {{"input", {{"firstName", "Amine"}, {"lastName", "Idrissi"}}}})["id"];
  const Json created = create({{"contractType", "CDI"}, {"startDate", "2025-01-01"}, {"notes", "a"}});
  const std::string id = created["id"];
  const std::string reference = created["reference"];

  // Archiving answers null, and a second archive of the same contract succeeds too.
  EXPECT_EQ(value(rh_, "archive_contract", {{"id", id}}), nullptr);
  EXPECT_EQ(value(rh_, "archive_contract", {{"id", id}}), nullptr);
  EXPECT_EQ(rows("SELECT action || '|' || description FROM employee_history WHERE action = 'CONTRACT_ARCHIVED'"),
            (std::vector<std::string>{"CONTRACT_ARCHIVED|Contrat archivé: " + reference,
                                      "CONTRACT_ARCHIVED|Contrat archivé: " + reference}));
  // COUNT(*) is prefixed to the details, so "2" shows that both archives wrote an audit row with
  // the same text.
  EXPECT_EQ(one("SELECT COUNT(*) || details FROM audit_logs WHERE action = 'CONTRACT_ARCHIVE' AND target_id = '" + id +
                "' AND target_type = 'CONTRACT'"),
            "2Contrat archivé: " + reference);
  EXPECT_EQ(value(rh_, "get_contract", {{"id", id}})["status"], "archived");

  // An update without status makes it active again; employeeId in an update is passed over.
  const Json updated = value(rh_, "update_contract",
                             {{"input", {{"id", id}, {"employeeId", other}, {"contractType", " INTERIM "},
                                         {"startDate", "2025-02-01"}, {"endDate", "2025-03-01"}, {"notes", " b "}}}});
  // Sending no status moves the archived contract back to active.
  EXPECT_EQ(updated["status"], "active");
  EXPECT_EQ(updated["employeeId"], employee_);
  EXPECT_EQ(updated["reference"], reference);
  EXPECT_EQ(updated["contractType"], "INTERIM");
  EXPECT_EQ(updated["notes"], "b");
  EXPECT_EQ(updated["endDate"], "2025-03-01");
  EXPECT_EQ(one("SELECT details FROM audit_logs WHERE action = 'CONTRACT_UPDATE'"), "Contrat mis à jour: " + reference);
  EXPECT_EQ(one("SELECT employee_id || '|' || description FROM employee_history WHERE action = 'CONTRACT_UPDATED'"),
            employee_ + "|Mise à jour du contrat: " + reference);
  // Every status can be set, archived included.
  for (const char* status : {"expired", "terminated", "archived", "active"}) {
    EXPECT_EQ(value(rh_, "update_contract",
                    {{"input", {{"id", id}, {"contractType", "CDI"}, {"startDate", "2025-01-01"}, {"status", status}}}})
                  ["status"],
              status);
  }

  const std::string before = footprint();
  // An unknown id and a missing grant are both refused without touching any table.
  EXPECT_EQ(error(rh_, "archive_contract", {{"id", "nope"}}), "Contrat non trouvé.");
  EXPECT_EQ(error(manager_, "archive_contract", {{"id", id}}), "Accès non autorisé.");
  EXPECT_EQ(footprint(), before);
  EXPECT_EQ(harness_.active_operations(), 0u);
}

TEST_F(ContractsCommands, InputRecordsDecodeByShapeOnly) {
  struct Case {
    const char* command;
    Json input;
    std::string answer;  // empty: decoded, the body ran
  };
  // These texts come from the decoder, before the command's own checks run.
  const std::string create_prefix = "invalid args `input` for command `create_contract`: ";
  const std::string update_prefix = "invalid args `input` for command `update_contract`: ";
  // Arrays bind by position to the seven fields, so six and eight entries are refused by length.
  const Json six = Json::parse(R"(["id","CDI","2025-01-01",null,null,null])");
  const Json eight = Json::parse(R"(["id","CDI","2025-01-01",null,null,null,null,null])");
  // Only shape is checked here: the wrong count, the wrong type, a missing required field, or null
  // or a string in place of the record. When two fields are wrong, the message names baseSalary.
  // Unknown keys such as id and reference are ignored, and the last update is refused for its
  // amount before its unknown id is looked up.
  const std::vector<Case> cases = {
      {"update_contract", six,
       update_prefix + "invalid length 6, expected struct UpdateContractInput with 7 elements"},
      {"update_contract", eight, update_prefix + "invalid length 8, expected fewer elements in array"},
      {"create_contract", six,
       create_prefix + "invalid length 6, expected struct CreateContractInput with 7 elements"},
      {"create_contract", Json::parse(R"({"employeeId":"e","contractType":"CDI","startDate":"2025-01-01","baseSalary":"8000"})"),
       create_prefix + "invalid type: string \"8000\", expected f64"},
      {"create_contract", Json::parse(R"({"employeeId":"e","contractType":"CDI","startDate":"2025-01-01","baseSalary":"8000","status":1})"),
       create_prefix + "invalid type: string \"8000\", expected f64"},
      {"create_contract", Json::parse(R"({"contractType":"CDI"})"), create_prefix + "missing field `employeeId`"},
      {"update_contract", Json::parse(R"({"employeeId":"e"})"), update_prefix + "missing field `id`"},
      {"create_contract", Json::parse(R"({"employeeId":"e","contractType":"CDI","startDate":null})"),
       create_prefix + "invalid type: null, expected a string"},
      {"create_contract", Json(nullptr), create_prefix + "invalid type: null, expected struct CreateContractInput"},
      {"update_contract", Json("x"), update_prefix + "invalid type: string \"x\", expected struct UpdateContractInput"},
      // Decoded: the body answers.
      {"create_contract", Json::parse(R"(["nobody","CDI","2025-01-01",null,null,null,null])"),
       "L'employé spécifié n'existe pas."},
      {"create_contract", Json::parse(R"({"employeeId":"nobody","contractType":"CDI","startDate":"2025-01-01","id":"x","reference":"CTR-1"})"),
       "L'employé spécifié n'existe pas."},
      {"update_contract", Json::parse(R"({"id":"nope","employeeId":"e","contractType":"CDI","startDate":"2025-01-01","baseSalary":-5})"),
       "Montant invalide."},
  };
  const std::string before = footprint();
  for (const Case& c : cases) {
    EXPECT_EQ(error(rh_, c.command, {{"input", c.input}}), c.answer) << c.command << " " << c.input.dump();
  }
  // No case, whether decoded or not, stored anything.
  EXPECT_EQ(footprint(), before);
  // An array in field order creates; 8000 decodes as a number.
  const Json created = value(
      rh_, "create_contract",
      {{"input", Json::parse(R"([")" + employee_ + R"(","CDI","2025-01-01",null,8000,null,null])")}});
  EXPECT_EQ(created["baseSalary"], 8000.0);
}

}  // namespace
}  // namespace tavrel
