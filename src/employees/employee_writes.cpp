/*
 * Creates and updates employee records from a decoded form. Both paths run the same checks before
 * writing: amount range, dates, status, names. Inside a transaction they enforce the salary
 * permission, normalise the form into 29 column values, refuse a duplicate CIN, and write the row
 * with its audit and history rows. Create also picks the next "EMP-" matricule. Update keeps the
 * stored pay fields for users who may not see pay. Both end in commit_answering_with, which
 * commits and answers the record read back if the user may view employees.
 */
#include "employees/employee_writes.hpp"

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>

#include "access/rbac.hpp"
#include "core/date_keys.hpp"
#include "core/errors.hpp"
#include "core/unicode_text.hpp"
#include "database/column_reads.hpp"
#include "database/transaction_steps.hpp"
#include "employees/employee_directory.hpp"
#include "employees/employee_records.hpp"
#include "employees/employee_status.hpp"
#include "organisation/catalogue_support.hpp"
#include "platform/random.hpp"

namespace tavrel::employees {

namespace {

// These three apply only to an absent field. An empty string sent is stored as sent, untrimmed.
constexpr const char* kDefaultNationality = "Marocaine";
constexpr const char* kDefaultCurrency = "MAD";
constexpr const char* kDefaultStatus = "active";

using OptionalText = std::optional<std::string>;

// Absent, or empty once trimmed: NULL; else the trimmed text.
OptionalText text_rule(const OptionalText& value) {
  // "  Rabat " becomes "Rabat", while "   " and an absent value both become NULL.
  if (!value) return std::nullopt;
  const std::string_view trimmed = core::trim_white_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Absent, or empty once trimmed: NULL; else the value as sent.
OptionalText reference_rule(const OptionalText& value) {
  // Only the emptiness test trims: " x " is kept as " x ", surrounding spaces included.
  if (!value || core::trim_white_space(*value).empty()) return std::nullopt;
  return value;
}

bool date_acceptable(const OptionalText& value) {
  // An empty date passes here and is stored as NULL by text_rule. Any other text must parse as a
  // date key exactly as sent.
  return !value || value->empty() || core::parse_date_key(*value).has_value();
}

OptionalText normalised_cin(const OptionalText& value) {
  auto trimmed = text_rule(value);
  if (!trimmed) return std::nullopt;
  // " ab12 " becomes "AB12", and whitespace alone becomes NULL.
  return core::full_uppercase(*trimmed);
}

OptionalText normalised_email(const OptionalText& value) {
  auto trimmed = text_rule(value);
  if (!trimmed) return std::nullopt;
  return core::full_lowercase(*trimmed);
}

// A pay field counts as supplied when the amount is present (0 included) or a text has at least
// one character before trimming.
bool pay_supplied(const EmployeeFields& input) {
  // A bank name of spaces only counts as supplied, even though text_rule would store NULL. Payment
  // method, currency and CNSS number are not pay fields here.
  const auto given = [](const OptionalText& text) { return text && !text->empty(); };
  return input.baseSalary.has_value() || given(input.bankName) || given(input.rib) || given(input.salaryNotes);
}

// The checks that come before any write, in their order; the names come back trimmed.
struct Names {
  std::string first;
  std::string last;
};
Result<Names> check_form(const EmployeeFields& input) {
  // Rejected: NaN, infinities, negatives and values above kMaxBaseSalary. 0 and kMaxBaseSalary
  // itself pass. The amount is checked first, so a form with a bad amount and no names reports the
  // amount.
  if (input.baseSalary &&
      (!std::isfinite(*input.baseSalary) || *input.baseSalary < 0.0 || *input.baseSalary > kMaxBaseSalary)) {
    return fail(std::string(kInvalidAmount));
  }
  if (!date_acceptable(input.birthDate) || !date_acceptable(input.hireDate)) return fail(std::string(kInvalidDate));
  if (input.status) {
    bool known = false;
    // Checked against all five statuses, "inactive" included, and compared untrimmed.
    for (std::string_view status : kEmployeeStatuses) known = known || *input.status == status;
    if (!known) return fail(std::string(kInvalidStatus));
  }
  Names names{std::string(core::trim_white_space(input.firstName)),
              std::string(core::trim_white_space(input.lastName))};
  // A name of whitespace alone counts as missing.
  if (names.first.empty() || names.last.empty()) return fail(std::string(kNamesRequired));
  return names;
}

// The stored pay fields of one employee. Throws database::SqliteError; nothing when no row has the id.
struct PayFields {
  std::optional<double> base_salary;
  OptionalText bank_name;
  OptionalText rib;
  OptionalText salary_notes;
};
std::optional<PayFields> read_employee_pay_fields(database::Connection& connection, std::string_view id) {
  auto row = connection.prepare("SELECT base_salary, bank_name, rib, salary_notes FROM employees WHERE id = ?1");
  row.bind(1, id);
  // No row gives nullopt, and the caller turns that into a failure.
  if (!row.step()) return std::nullopt;
  return PayFields{read_optional_amount(row, 0), database::read_optional_text(row, 1),
                   database::read_optional_text(row, 2), database::read_optional_text(row, 3)};
}

// The 29 column values of the form, in the column order of both statements.
struct ColumnValues {
  // base_salary is a double, so it lives in its own member. Text slot 24 stays empty and
  // bind_columns never reads it.
  std::array<OptionalText, 29> texts;  // every column but base_salary (slot 24 unused)
  std::optional<double> base_salary;
};
// Slots follow the column order after id and matricule. Slot 24 binds as ?27 in the INSERT (first
// is 3) and as ?25 in the UPDATE (first is 1).
constexpr int kBaseSalarySlot = 24;
constexpr std::size_t kCinSlot = 4;

ColumnValues column_values(const EmployeeFields& input, const Names& names, const PayFields& pay) {
  ColumnValues values;
  auto& t = values.texts;
  t[0] = names.first;
  t[1] = names.last;
  t[2] = text_rule(input.firstNameAr);
  t[3] = text_rule(input.lastNameAr);
  t[4] = normalised_cin(input.cin);
  t[5] = text_rule(input.birthDate);
  t[6] = text_rule(input.gender);
  t[7] = text_rule(input.maritalStatus);
  // Nationality, status and currency are neither trimmed nor emptied to NULL.
  t[8] = input.nationality.value_or(kDefaultNationality);
  t[9] = text_rule(input.address);
  t[10] = text_rule(input.city);
  t[11] = text_rule(input.phone);
  t[12] = normalised_email(input.email);
  t[13] = text_rule(input.emergencyContactName);
  t[14] = text_rule(input.emergencyContactPhone);
  t[15] = reference_rule(input.departmentId);
  t[16] = reference_rule(input.positionId);
  t[17] = reference_rule(input.managerId);
  t[18] = text_rule(input.hireDate);
  t[19] = text_rule(input.workLocation);
  t[20] = input.status.value_or(kDefaultStatus);
  t[21] = text_rule(input.cnssNumber);
  // The pay texts come from PayFields, meaning the form or the stored row, and are trimmed either
  // way.
  t[22] = text_rule(pay.bank_name);
  t[23] = text_rule(pay.rib);
  t[25] = text_rule(input.paymentMethod);
  t[26] = input.currency.value_or(kDefaultCurrency);
  t[27] = text_rule(pay.salary_notes);
  t[28] = text_rule(input.notes);
  values.base_salary = pay.base_salary;
  return values;
}

// Binds the 29 values as parameters first..first+28.
void bind_columns(database::Statement& statement, const ColumnValues& values, int first) {
  for (int i = 0; i < static_cast<int>(values.texts.size()); ++i) {
    if (i == kBaseSalarySlot) {
      // An absent amount binds as NULL, which clears any stored salary.
      statement.bind(first + i, values.base_salary);
    } else {
      statement.bind(first + i, values.texts[static_cast<std::size_t>(i)]);
    }
  }
}

PayFields pay_from_input(const EmployeeFields& input) {
  // The texts are copied raw; trimming happens in column_values.
  return PayFields{input.baseSalary, input.bankName, input.rib, input.salaryNotes};
}

}  // namespace

std::int64_t next_employee_matricule(database::Connection& connection) {
  // Takes the largest number after "EMP-" and adds one. With "EMP-0007" and "EMP-0012" the result
  // is 13; with none, 1. A non-numeric suffix casts to 0. The bound at the top of the 64-bit range
  // keeps "+ 1" from overflowing.
  auto row = connection.prepare(
      "SELECT COALESCE(MAX(CAST(SUBSTR(matricule, 5) AS INTEGER)), 0) + 1 FROM employees "
      "WHERE matricule LIKE 'EMP-%' AND CAST(SUBSTR(matricule, 5) AS INTEGER) < 9223372036854775807");
  // An aggregate query yields one row, so no row means the step failed quietly.
  if (!row.step()) throw database::SqliteError(SQLITE_ERROR, "no row");
  return database::read_int64(row, 0);
}

Result<Json> commit_answering_with(database::Connection& connection, std::optional<database::Transaction>& transaction,
                                   std::string_view user_id, std::string_view view_permission,
                                   const std::function<Result<Json>()>& read) {
  // The view permission is looked up before the commit, inside the transaction.
  const Status allowed = access::require_permission(connection, user_id, view_permission);
  std::optional<Json> record;
  if (allowed) {
    try {
      auto read_back = read();
      if (!read_back) return fail(std::string(kOperationFailed));
      record = std::move(read_back).value();
    } catch (const database::SqliteError&) {
      return fail(std::string(kOperationFailed));
    }
  } else if (allowed.error() != kAccessDenied) {
    return fail(std::string(kOperationFailed));  // the permission could not be looked up
  }
  if (database::bulk_write_must_stop(connection)) return fail(std::string(kOperationFailed));
  if (!database::commit_transaction(transaction)) return fail(std::string(kOperationFailed));
  // A user who may not view employees still gets the write committed but is answered with
  // kAccessDenied.
  if (!record) return fail(std::string(kAccessDenied));
  return std::move(*record);
}

// Numbers shorter than kMatriculeDigits are zero-padded on the left. Longer ones are kept whole,
// so the width grows.
std::string format_matricule(std::int64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < static_cast<std::size_t>(kMatriculeDigits)) {
    digits.insert(0, static_cast<std::size_t>(kMatriculeDigits) - digits.size(), '0');
  }
  return "EMP-" + digits;
}

namespace {

Result<Json> insert_new_employee(const database::Database& database, std::string_view user_id,
                                 const EmployeeFields& input, const Names& names) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kOperationFailed));
  // Runs inside the transaction. Without "salary.view", any supplied pay field refuses the whole
  // create.
  if (!can_view_salary(c, user_id) && pay_supplied(input)) return fail(std::string(kSalaryAccessDenied));
  const ColumnValues values = column_values(input, names, pay_from_input(input));
  const OptionalText& cin = values.texts[kCinSlot];
  try {
    // The normalised CIN is compared, so a sent " ab12 " clashes with a stored "AB12".
    if (cin) {
      auto taken = c.prepare("SELECT COUNT(*) > 0 FROM employees WHERE cin = ?1");
      taken.bind(1, *cin);
      if (taken.step() && taken.get_int64(0) != 0) return fail("Un employé avec le CIN '" + *cin + "' existe déjà.");
    }
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
  std::int64_t number = 1;
  try {
    number = next_employee_matricule(c);
    // An imported number at the top of the range can leave the next one taken for good: the
    // lowest number no employee uses is taken instead.
    auto taken = c.prepare("SELECT EXISTS(SELECT 1 FROM employees WHERE matricule = ?1)");
    taken.bind(1, format_matricule(number));
    if (taken.step() && taken.get_int64(0) != 0) {
      // A gap search: with used numbers {1, 2, 4} it picks 3. A 0 from a non-numeric suffix never
      // blocks, because the search starts at 1.
      std::set<std::int64_t> used;
      auto numbers = c.prepare("SELECT CAST(SUBSTR(matricule, 5) AS INTEGER) FROM employees WHERE matricule LIKE 'EMP-%'");
      while (numbers.step()) used.insert(numbers.get_int64(0));
      number = 1;
      while (used.contains(number)) ++number;
    }
  } catch (const database::SqliteError&) {
    number = 1;  // a failed read falls back to the first number; the unique index refuses a clash
  }
  // A read failure dropped above may have ended the transaction: the rows would commit one by one.
  if (database::bulk_write_must_stop(c)) return fail(std::string(kOperationFailed));
  const std::string matricule = format_matricule(number);
  const std::string employee_id = platform::new_uuid_v4();
  try {
    auto insert = c.prepare(
        "INSERT INTO employees(id, matricule, first_name, last_name, first_name_ar, last_name_ar, cin, birth_date, "
        "gender, marital_status, nationality, address, city, phone, email, emergency_contact_name, "
        "emergency_contact_phone, department_id, position_id, manager_id, hire_date, work_location, status, "
        "cnss_number, bank_name, rib, base_salary, payment_method, currency, salary_notes, notes) VALUES("
        "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, "
        "?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31)");
    // Parameters 1 and 2 hold the new id and matricule, and the 29 form values take ?3 to ?31.
    insert.bind(1, employee_id);
    insert.bind(2, matricule);
    bind_columns(insert, values, 3);
    insert.run();
    insert_employee_audit(c, user_id, "EMPLOYEE_CREATE", employee_id,
                          "Employé créé: " + names.first + " " + names.last + " (" + matricule + ")");
    insert_employee_history(c, employee_id, "CREATED", "Création du profil employé", user_id);
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
  // The record is read back on the same connection, inside the still-open transaction, so it sees
  // the new row.
  return commit_answering_with(c, transaction, user_id, "employees.view",
                               [&] { return read_employee(c, user_id, employee_id); });
}

Result<Json> rewrite_employee(const database::Database& database, std::string_view user_id, std::string_view id,
                              const EmployeeFields& input, const Names& names) {
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kOperationFailed));
  try {
    // With "salary.view", absent pay fields are written as NULL and clear what was stored.
    PayFields pay = pay_from_input(input);
    if (!can_view_salary(c, user_id)) {
      if (pay_supplied(input)) return fail(std::string(kSalaryAccessDenied));
      // Without "salary.view" the stored pay fields are kept (and normalised like input).
      auto stored = read_employee_pay_fields(c, id);
      // Without "salary.view", an unknown id fails here with the operation-failed text, before any
      // write.
      if (!stored) return fail(std::string(kOperationFailed));
      pay = std::move(*stored);
    }
    const ColumnValues values = column_values(input, names, pay);
    const OptionalText& cin = values.texts[kCinSlot];
    if (cin) {
      // The employee's own row is excluded, so keeping the same CIN is not a clash.
      auto taken = c.prepare("SELECT COUNT(*) > 0 FROM employees WHERE cin = ?1 AND id != ?2");
      taken.bind_all(*cin, id);
      if (taken.step() && taken.get_int64(0) != 0) {
        return fail("Un autre employé avec le CIN '" + *cin + "' existe déjà.");
      }
    }
    // A read failure dropped above may have ended the transaction: the rows would commit one by one.
    if (database::bulk_write_must_stop(c)) return fail(std::string(kOperationFailed));
    auto update = c.prepare(
        "UPDATE employees SET first_name = ?1, last_name = ?2, first_name_ar = ?3, last_name_ar = ?4, cin = ?5, "
        "birth_date = ?6, gender = ?7, marital_status = ?8, nationality = ?9, address = ?10, city = ?11, "
        "phone = ?12, email = ?13, emergency_contact_name = ?14, emergency_contact_phone = ?15, "
        "department_id = ?16, position_id = ?17, manager_id = ?18, hire_date = ?19, work_location = ?20, "
        "status = ?21, cnss_number = ?22, bank_name = ?23, rib = ?24, base_salary = ?25, payment_method = ?26, "
        "currency = ?27, salary_notes = ?28, notes = ?29, updated_at = CURRENT_TIMESTAMP WHERE id = ?30");
    bind_columns(update, values, 1);
    // The id takes the last parameter, after the 29 values at ?1 to ?29.
    update.bind(30, id);
    update.run();
    insert_employee_audit(c, user_id, "EMPLOYEE_UPDATE", id, "Employé mis à jour: " + names.first + " " + names.last);
    // An id that names no employee fails here, on the history row's reference.
    insert_employee_history(c, id, "UPDATED", "Mise à jour des informations de l'employé", user_id);
  } catch (const database::SqliteError&) {
    return fail(std::string(kOperationFailed));
  }
  return commit_answering_with(c, transaction, user_id, "employees.view",
                               [&] { return read_employee(c, user_id, id); });
}

}  // namespace

Result<Json> create_employee(const database::Database& database, std::string_view user_id,
                             const EmployeeFields& input) {
  // The permission is checked before the form, so a refused user never sees a form error.
  if (auto allowed = access::check_command_permission(database, user_id, "employees.create"); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto names = check_form(input);
  if (!names) return fail(std::move(names).error());
  return insert_new_employee(database, user_id, input, *names);
}

Result<Json> update_employee(const database::Database& database, std::string_view user_id, std::string_view id,
                             const EmployeeFields& input) {
  if (auto allowed = access::check_command_permission(database, user_id, "employees.edit"); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto names = check_form(input);
  if (!names) return fail(std::move(names).error());
  // Compared exactly and untrimmed, so " id" with a space does not trigger this refusal.
  if (input.managerId && *input.managerId == id) return fail(std::string(kOwnManager));
  return rewrite_employee(database, user_id, id, input, *names);
}

}  // namespace tavrel::employees
