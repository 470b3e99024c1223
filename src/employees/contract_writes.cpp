/*
 * Creates, updates and archives contract rows. Create and update first check the command
 * permission and then the terms, which are checked in a fixed order. Each then passes to an
 * internal writer that opens its own connection and a deferred transaction, checks the salary
 * grant, and reads the employee or the stored contract. The writer then inserts or updates the
 * contract row, an audit row and an employee history row, and hands the commit to
 * commit_answering_with, which answers with the contract read back. New references are built from
 * the database's year and that year's next free number. Archiving uses the same transaction shape
 * but commits by itself and answers with no body.
 */
#include "employees/contract_writes.hpp"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cmath>
#include <set>
#include <string>

#include "access/rbac.hpp"
#include "core/date_keys.hpp"
#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "database/column_reads.hpp"
#include "database/transaction_steps.hpp"
#include "employees/contract_register.hpp"
#include "employees/employee_records.hpp"
#include "employees/employee_writes.hpp"
#include "organisation/catalogue_support.hpp"
#include "platform/clock.hpp"
#include "platform/random.hpp"

namespace tavrel::employees {

namespace {

// Allowed values for a status sent in the terms. The comparison below is exact, so case and
// surrounding blanks count.
constexpr std::array<std::string_view, 4> kContractStatuses = {"active", "expired", "archived", "terminated"};
// Written by stored_columns whenever the terms carry no status, on update as well as create. An
// update that omits the status therefore stores "active".
constexpr const char* kDefaultContractStatus = "active";

using OptionalText = std::optional<std::string>;

// Absent, or empty once trimmed: NULL; else the trimmed text.
OptionalText trimmed_or_null(const OptionalText& value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = core::trim_white_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Present and non-empty as sent. A value made only of blanks counts as given, so it reaches
// parse_date_key untrimmed.
bool given(const OptionalText& value) { return value && !value->empty(); }

// The checks of the terms, in their order; the dates are looked at as sent.
Status check_terms(const ContractTerms& terms) {
  // The amount comes first: NaN, infinity, a negative value or anything above kMaxBaseSalary gives
  // kInvalidAmount, while 0 passes.
  if (terms.baseSalary &&
      (!std::isfinite(*terms.baseSalary) || *terms.baseSalary < 0.0 || *terms.baseSalary > kMaxBaseSalary)) {
    return fail(std::string(kInvalidAmount));
  }
  // An empty start date skips the format check, so the required-field check at the end reports it.
  // A start date made of blanks is parsed as sent.
  if (!terms.startDate.empty() && !core::parse_date_key(terms.startDate)) return fail(std::string(kInvalidDate));
  if (given(terms.endDate) && !core::parse_date_key(*terms.endDate)) return fail(std::string(kInvalidDate));
  // The period is compared as text, not as parsed dates, and an end equal to the start passes.
  // When the start is empty, no end date sorts below it, so the start-date error is the one
  // raised.
  if (given(terms.endDate) && std::string_view(*terms.endDate) < std::string_view(terms.startDate)) {
    return fail(std::string(kInvalidContractPeriod));
  }
  // An absent status passes and gets the default later. A present but empty one matches no entry
  // and is refused.
  if (terms.status) {
    bool known = false;
    for (std::string_view status : kContractStatuses) known = known || *terms.status == status;
    if (!known) return fail(std::string(kInvalidContractStatus));
  }
  // The required checks run last. A request with a bad amount and no type therefore reports the
  // amount.
  if (core::trim_white_space(terms.contractType).empty()) return fail(std::string(kContractTypeRequired));
  if (core::trim_white_space(terms.startDate).empty()) return fail(std::string(kStartDateRequired));
  return {};
}

// The stored form of the terms.
struct ContractColumns {
  std::string contract_type;
  std::string start_date;
  OptionalText end_date;
  std::optional<double> base_salary;
  std::string status;
  OptionalText notes;
};

// The amount is a separate argument because an update without the salary grant writes back the
// stored amount instead of the sent one. Type and start date are trimmed, end date and notes
// become NULL when blank, and the status is kept as sent.
ContractColumns stored_columns(const ContractTerms& terms, std::optional<double> base_salary) {
  return ContractColumns{std::string(core::trim_white_space(terms.contractType)),
                         std::string(core::trim_white_space(terms.startDate)),
                         trimmed_or_null(terms.endDate),
                         base_salary,
                         terms.status.value_or(kDefaultContractStatus),
                         trimmed_or_null(terms.notes)};
}

// The year of the database's clock in UTC; when that query fails, the year of the program's clock
// in UTC.
std::string current_year(database::Connection& connection) {
  // SQLite's 'now' is in UTC. Any failure, including a query that gives no row, falls through to
  // the program clock below.
  try {
    auto row = connection.prepare("SELECT strftime('%Y', 'now')");
    if (row.step()) return database::read_text(row, 0);
  } catch (const database::SqliteError&) {
  }
  const auto today = std::chrono::floor<std::chrono::days>(platform::clock().now());
  const int year = static_cast<int>(std::chrono::year_month_day(today).year());
  std::string digits = std::to_string(year);
  // Pads to the four-digit width of strftime's %Y, e.g. year 999 gives "0999".
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

// Both target_type and entity are fixed to 'CONTRACT', and each row gets a fresh id. It throws
// database::SqliteError, which the callers catch inside their write blocks.
void insert_contract_audit(database::Connection& connection, std::string_view user_id, std::string_view action,
                           std::string_view contract_id, std::string_view details) {
  connection
      .prepare("INSERT INTO audit_logs(id, user_id, action, target_type, target_id, details, entity) "
               "VALUES(?1, ?2, ?3, 'CONTRACT', ?4, ?5, 'CONTRACT')")
      .bind_all(platform::new_uuid_v4(), user_id, action, contract_id, details)
      .run();
}

// The reference and employee of a stored contract; nothing when the read fails or finds no row.
struct StoredContract {
  std::string reference;
  std::string employee_id;
};
// Callers report a failed read and a missing row alike as kContractNotFound.
std::optional<StoredContract> read_stored_contract(database::Connection& connection, std::string_view id) {
  try {
    auto row = connection.prepare("SELECT reference, employee_id FROM contracts WHERE id = ?1");
    row.bind(1, id);
    if (!row.step()) return std::nullopt;
    return StoredContract{database::read_text(row, 0), database::read_text(row, 1)};
  } catch (const database::SqliteError&) {
    return std::nullopt;
  }
}

// The employee's full name; nothing when the read fails or finds no row.
OptionalText read_employee_name(database::Connection& connection, std::string_view employee_id) {
  try {
    auto row = connection.prepare("SELECT (first_name || ' ' || last_name) FROM employees WHERE id = ?1");
    row.bind(1, employee_id);
    if (!row.step()) return std::nullopt;
    return database::read_text(row, 0);
  } catch (const database::SqliteError&) {
    return std::nullopt;
  }
}

// The steps run in this order: connect, begin, salary grant, employee lookup, year, number, the
// stop check, then the writes. Every early return leaves without reaching the commit.
Result<Json> insert_new_contract(const database::Database& database, std::string_view user_id,
                                 std::string_view employee_id, const ContractTerms& terms) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kOperationFailed));
  // The grant is only needed when an amount is sent, so a contract without a salary can be created
  // without it.
  if (terms.baseSalary && !has_salary_access(c, user_id)) return fail(std::string(kSalaryAccessDenied));
  // The employee's status plays no part: an archived employee can receive a contract.
  const OptionalText employee_name = read_employee_name(c, employee_id);
  // A missing employee and a failed read both give kContractEmployeeMissing.
  if (!employee_name) return fail(std::string(kContractEmployeeMissing));
  const std::string year = current_year(c);
  std::int64_t number = 1;
  try {
    number = next_contract_number(c, year);
  } catch (const database::SqliteError&) {
    number = 1;  // a failed read falls back to the first number; the unique reference refuses a clash
  }
  // A read failure dropped above may have ended the transaction: the rows would commit one by one.
  if (database::bulk_write_must_stop(c)) return fail(std::string(kOperationFailed));
  // For example, year "2026" and number 7 give "CTR-2026-00007".
  const std::string reference = format_contract_reference(year, number);
  const std::string contract_id = platform::new_uuid_v4();
  // On create the sent amount, or its absence, is stored unchanged.
  const ContractColumns columns = stored_columns(terms, terms.baseSalary);
  try {
    c.prepare("INSERT INTO contracts(id, reference, employee_id, contract_type, start_date, end_date, base_salary, "
              "status, notes) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bind_all(contract_id, reference, employee_id, columns.contract_type, columns.start_date, columns.end_date,
                  columns.base_salary, columns.status, columns.notes)
        .run();
    // The details carry the name read above, first and last name joined by one space.
    insert_contract_audit(c, user_id, "CONTRACT_CREATE", contract_id,
                          "Contrat créé: " + reference + " pour " + *employee_name);
    // The history shows the type as it was sent, blanks included.
    insert_employee_history(c, employee_id, "CONTRACT_CREATED",
                            "Nouveau contrat ajouté: " + reference + " (" + terms.contractType + ")", user_id);
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
  // The answer is read_contract on this same connection, with "contracts.view" passed along.
  // Committing is left to commit_answering_with.
  return commit_answering_with(c, transaction, user_id, "contracts.view",
                               [&] { return read_contract(c, user_id, contract_id); });
}

Result<Json> rewrite_contract(const database::Database& database, std::string_view user_id, std::string_view id,
                              const ContractTerms& terms) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kOperationFailed));
  std::optional<double> base_salary = terms.baseSalary;
  // The grant is checked on every update, whether or not an amount is sent.
  if (!has_salary_access(c, user_id)) {
    if (terms.baseSalary) return fail(std::string(kSalaryAccessDenied));
    // Without the grant the stored amount stays as it is.
    try {
      auto row = c.prepare("SELECT base_salary FROM contracts WHERE id=?1");
      row.bind(1, id);
      // A missing id fails here with kOperationFailed. With the grant, the same id instead reaches
      // read_stored_contract and gives kContractNotFound.
      if (!row.step()) return fail(std::string(kOperationFailed));
      base_salary = read_optional_amount(row, 0);
    } catch (const database::SqliteError&) {
      return fail(std::string(kOperationFailed));
    }
  }
  // Reference and employee are read only for the audit and history texts; the UPDATE below leaves
  // them untouched.
  const auto stored = read_stored_contract(c, id);
  if (!stored) return fail(std::string(kContractNotFound));
  // A read failure dropped above may have ended the transaction: the rows would commit one by one.
  if (database::bulk_write_must_stop(c)) return fail(std::string(kOperationFailed));
  // base_salary is now either the sent amount (with the grant) or the amount just read (without
  // it).
  const ContractColumns columns = stored_columns(terms, base_salary);
  try {
    // updated_at comes from the database clock. Created fields stay as they were.
    c.prepare("UPDATE contracts SET contract_type = ?1, start_date = ?2, end_date = ?3, base_salary = ?4, "
              "status = ?5, notes = ?6, updated_at = CURRENT_TIMESTAMP WHERE id = ?7")
        .bind_all(columns.contract_type, columns.start_date, columns.end_date, columns.base_salary, columns.status,
                  columns.notes, id)
        .run();
    // The audit text uses the reference as stored, since the update cannot change it.
    insert_contract_audit(c, user_id, "CONTRACT_UPDATE", id, "Contrat mis à jour: " + stored->reference);
    insert_employee_history(c, stored->employee_id, "CONTRACT_UPDATED", "Mise à jour du contrat: " + stored->reference,
                            user_id);
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
  return commit_answering_with(c, transaction, user_id, "contracts.view",
                               [&] { return read_contract(c, user_id, id); });
}

}  // namespace

// Throws on a failed statement; insert_new_contract catches that and falls back to number 1.
std::int64_t next_contract_number(database::Connection& connection, std::string_view year) {
  // For example, year "2026" gives "CTR-2026-%". SQLite's LIKE ignores ASCII case, so lowercase
  // references of the year match too.
  const std::string pattern = "CTR-" + std::string(year) + "-%";
  // A number too long for 64 bits reads as the largest one, so that one is passed over, and the
  // number after the highest never wraps.
  auto highest = connection.prepare(
      "SELECT COALESCE(MAX(n), 0) + 1 FROM (SELECT CAST(SUBSTR(reference, 10) AS INTEGER) AS n FROM contracts "
      "WHERE reference LIKE ?1) WHERE n < 9223372036854775807");
  highest.bind(1, pattern);
  // The aggregate yields one row even with no match, so a missing row is treated as an error.
  if (!highest.step()) throw database::SqliteError(SQLITE_ERROR, "no row");
  const std::int64_t next = database::read_int64(highest, 0);

  auto taken = connection.prepare("SELECT EXISTS(SELECT 1 FROM contracts WHERE reference = ?1)");
  taken.bind(1, format_contract_reference(year, next));
  // When the existence query gives no row, the number found is used as it is.
  if (!taken.step() || taken.get_int64(0) == 0) return next;
  // The largest number itself is stored: the lowest one that no reference of the year uses.
  std::set<std::string> used;
  auto references = connection.prepare("SELECT reference FROM contracts WHERE reference LIKE ?1");
  references.bind(1, pattern);
  while (references.step()) used.insert(references.get_text(0));
  // Numbers are tried upward from 1 against the stored texts. An unpadded "CTR-2026-7" does not
  // block 7, because the candidate is formatted "CTR-2026-00007".
  std::int64_t number = 1;
  while (used.contains(format_contract_reference(year, number))) ++number;
  return number;
}

// Numbers of six or more digits are written in full, e.g. 123456 gives "CTR-2026-123456".
std::string format_contract_reference(std::string_view year, std::int64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < static_cast<std::size_t>(kContractNumberDigits)) {
    digits.insert(0, static_cast<std::size_t>(kContractNumberDigits) - digits.size(), '0');
  }
  return "CTR-" + std::string(year) + "-" + digits;
}

// The permission is checked on a connection of its own before the terms. A user without
// "contracts.create" therefore sees the permission failure, never a terms error.
Result<Json> create_contract(const database::Database& database, std::string_view user_id, std::string_view employee_id,
                             const ContractTerms& terms) {
  if (auto allowed = access::check_command_permission(database, user_id, "contracts.create"); !allowed) {
    return fail(std::move(allowed).error());
  }
  if (auto checked = check_terms(terms); !checked) return fail(std::move(checked).error());
  return insert_new_contract(database, user_id, employee_id, terms);
}

Result<Json> update_contract(const database::Database& database, std::string_view user_id, std::string_view id,
                             const ContractTerms& terms) {
  // Same order as create: permission first, then the terms, then the writer on a fresh connection.
  if (auto allowed = access::check_command_permission(database, user_id, "contracts.edit"); !allowed) {
    return fail(std::move(allowed).error());
  }
  if (auto checked = check_terms(terms); !checked) return fail(std::move(checked).error());
  return rewrite_contract(database, user_id, id, terms);
}

Status archive_contract(const database::Database& database, std::string_view user_id, std::string_view id) {
  // Connecting and the "contracts.archive" check happen in one call.
  auto connection = organisation::connect_with_permission(database, user_id, "contracts.archive");
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kOperationFailed));
  // A failed read is reported as kContractNotFound too.
  const auto stored = read_stored_contract(c, id);
  if (!stored) return fail(std::string(kContractNotFound));
  const std::string text = "Contrat archivé: " + stored->reference;
  try {
    // No status condition is applied. Archiving an archived contract again rewrites updated_at and
    // adds another audit row and history row.
    c.prepare("UPDATE contracts SET status = 'archived', updated_at = CURRENT_TIMESTAMP WHERE id = ?1")
        .bind_all(id)
        .run();
    insert_contract_audit(c, user_id, "CONTRACT_ARCHIVE", id, text);
    insert_employee_history(c, stored->employee_id, "CONTRACT_ARCHIVED", text, user_id);
    // The commit sits inside the try, so a throwing commit and a false result both end in
    // kOperationFailed.
    if (!database::commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
  return {};
}

}  // namespace tavrel::employees
