/*
 * Turns rows of the employee detail and list queries into JSON, either as Json objects or written
 * straight to a JsonWriter. Two column tables drive both, and their order must match the SELECT
 * lists below position for position. Each table entry gives the output key and how to read its
 * column. Pay entries come out null unless the caller says salary is visible. The file also holds
 * the salary permission check, the strict amount reader, and the audit and history inserts that
 * employee writes share.
 */
#include "employees/employee_records.hpp"

#include <sqlite3.h>

#include <array>

#include "access/rbac.hpp"
#include "database/column_reads.hpp"
#include "organisation/catalogue_support.hpp"
#include "platform/random.hpp"

namespace tavrel::employees {

namespace {

// How one column becomes one key.
enum class Kind {
  Text,           // TEXT, never NULL
  OptionalText,   // TEXT or NULL
  ProtectedText,  // TEXT or NULL, shown only with the salary flag
  Amount,         // REAL, INTEGER or NULL, shown only with the salary flag (read either way)
};

// A rule has no column number: its position in the table is the column index it reads.
struct ColumnRule {
  const char* key;
  Kind kind;
};

// Follows the SELECT order of kEmployeeDetailSelect: entry i reads column i. A column added to the
// query without an entry here shifts every later key onto the wrong value.
constexpr std::array<ColumnRule, 37> kEmployeeColumns{{
    {"id", Kind::Text},
    {"matricule", Kind::Text},
    {"photoPath", Kind::OptionalText},
    {"firstName", Kind::Text},
    {"lastName", Kind::Text},
    {"firstNameAr", Kind::OptionalText},
    {"lastNameAr", Kind::OptionalText},
    {"cin", Kind::OptionalText},
    {"birthDate", Kind::OptionalText},
    {"gender", Kind::OptionalText},
    {"maritalStatus", Kind::OptionalText},
    {"nationality", Kind::OptionalText},
    {"address", Kind::OptionalText},
    {"city", Kind::OptionalText},
    {"phone", Kind::OptionalText},
    {"email", Kind::OptionalText},
    {"emergencyContactName", Kind::OptionalText},
    {"emergencyContactPhone", Kind::OptionalText},
    {"departmentId", Kind::OptionalText},
    {"departmentName", Kind::OptionalText},
    {"positionId", Kind::OptionalText},
    {"positionTitle", Kind::OptionalText},
    {"managerId", Kind::OptionalText},
    {"managerName", Kind::OptionalText},
    {"hireDate", Kind::OptionalText},
    {"workLocation", Kind::OptionalText},
    {"status", Kind::Text},
    {"cnssNumber", Kind::OptionalText},
    {"bankName", Kind::ProtectedText},
    {"rib", Kind::ProtectedText},
    {"baseSalary", Kind::Amount},
    {"paymentMethod", Kind::OptionalText},
    {"currency", Kind::OptionalText},
    {"salaryNotes", Kind::ProtectedText},
    {"notes", Kind::OptionalText},
    {"createdAt", Kind::Text},
    {"updatedAt", Kind::Text},
}};

// Follows kEmployeeListSelect in the same way; baseSalary is the last column, index 16.
constexpr std::array<ColumnRule, 17> kListColumns{{
    {"id", Kind::Text},
    {"matricule", Kind::Text},
    {"photoPath", Kind::OptionalText},
    {"firstName", Kind::Text},
    {"lastName", Kind::Text},
    {"firstNameAr", Kind::OptionalText},
    {"lastNameAr", Kind::OptionalText},
    {"cin", Kind::OptionalText},
    {"phone", Kind::OptionalText},
    {"email", Kind::OptionalText},
    {"departmentId", Kind::OptionalText},
    {"departmentName", Kind::OptionalText},
    {"positionId", Kind::OptionalText},
    {"positionTitle", Kind::OptionalText},
    {"hireDate", Kind::OptionalText},
    {"status", Kind::Text},
    {"baseSalary", Kind::Amount},
}};

// Builds the object in table order. A hidden ProtectedText column is never read, while an Amount
// column is read whether visible or not.
template <std::size_t N>
Json map_row(const database::Statement& row, const std::array<ColumnRule, N>& rules, bool salary_visible) {
  Json record = Json::object();
  for (std::size_t i = 0; i < N; ++i) {
    const int column = static_cast<int>(i);
    const ColumnRule& rule = rules[i];
    switch (rule.kind) {
      case Kind::Text:
        record[rule.key] = database::read_text(row, column);
        break;
      case Kind::OptionalText:
        record[rule.key] = optional_json(database::read_optional_text(row, column));
        break;
      case Kind::ProtectedText:
        // When hidden, the column is not read, so a wrong storage class there goes unnoticed,
        // unlike an Amount.
        record[rule.key] = salary_visible ? optional_json(database::read_optional_text(row, column)) : Json(nullptr);
        break;
      case Kind::Amount: {
        // Read for every row: a stored value of the wrong class fails the read for everyone.
        const auto amount = read_optional_amount(row, column);
        record[rule.key] = (salary_visible && amount) ? Json(*amount) : Json(nullptr);
        break;
      }
    }
  }
  return record;
}

// A text column read as map_row reads it (the same storage-class checks), without a copy.
std::optional<std::string_view> text_view(const database::Statement& row, int column, bool optional) {
  // The type is checked before taking a view so the text is never converted. A NULL in a required
  // column, or an INTEGER, REAL or BLOB anywhere, throws SQLITE_MISMATCH with the column number in
  // the message.
  const int type = sqlite3_column_type(row.handle(), column);
  if (optional && type == SQLITE_NULL) return std::nullopt;
  if (type != SQLITE_TEXT) {
    throw database::SqliteError(SQLITE_MISMATCH, "unexpected storage class in column " + std::to_string(column));
  }
  // The view points into the statement's current row and lasts only until the next step, so
  // write_row writes it out at once.
  return row.get_text_view(column);
}

// map_row, written straight to text: the same keys, values and checks in the same order.
template <std::size_t N>
void write_row(core::JsonWriter& out, const database::Statement& row, const std::array<ColumnRule, N>& rules,
               bool salary_visible) {
  out.begin_object();
  for (std::size_t i = 0; i < N; ++i) {
    const int column = static_cast<int>(i);
    const ColumnRule& rule = rules[i];
    out.key(rule.key);
    switch (rule.kind) {
      case Kind::Text:
        // With optional false, text_view either returns a value or throws, so the dereference
        // always has one.
        out.string(*text_view(row, column, false));
        break;
      case Kind::OptionalText:
      case Kind::ProtectedText: {
        // A hidden pay field is not read at all.
        const auto text = rule.kind == Kind::ProtectedText && !salary_visible ? std::nullopt
                                                                              : text_view(row, column, true);
        if (text) {
          out.string(*text);
        } else {
          out.null();
        }
        break;
      }
      case Kind::Amount: {
        // Read even when hidden, as map_row does, so both paths fail on the same rows.
        const auto amount = read_optional_amount(row, column);
        if (salary_visible && amount) {
          out.number(*amount);
        } else {
          out.null();
        }
        break;
      }
    }
  }
  out.end_object();
}

}  // namespace

// Ends in a space so a caller can append "WHERE …" directly. The manager name is NULL when
// manager_id is NULL or names no employee, because the LEFT JOIN gives NULL names and NULL
// concatenated with text stays NULL.
const char* const kEmployeeDetailSelect =
    "SELECT e.id, e.matricule, e.photo_path, e.first_name, e.last_name, e.first_name_ar, e.last_name_ar, e.cin, "
    "e.birth_date, e.gender, e.marital_status, e.nationality, e.address, e.city, e.phone, e.email, "
    "e.emergency_contact_name, e.emergency_contact_phone, e.department_id, d.name, e.position_id, pos.title, "
    "e.manager_id, (m.first_name || ' ' || m.last_name), e.hire_date, e.work_location, e.status, e.cnss_number, "
    "e.bank_name, e.rib, e.base_salary, e.payment_method, e.currency, e.salary_notes, e.notes, e.created_at, "
    "e.updated_at FROM employees e LEFT JOIN departments d ON d.id = e.department_id "
    "LEFT JOIN positions pos ON pos.id = e.position_id LEFT JOIN employees m ON m.id = e.manager_id ";

// "WHERE 1=1" lets callers append "AND …" filters without checking whether one comes first.
const char* const kEmployeeListSelect =
    "SELECT e.id, e.matricule, e.photo_path, e.first_name, e.last_name, e.first_name_ar, e.last_name_ar, e.cin, "
    "e.phone, e.email, e.department_id, d.name, e.position_id, pos.title, e.hire_date, e.status, e.base_salary "
    "FROM employees e LEFT JOIN departments d ON d.id = e.department_id "
    "LEFT JOIN positions pos ON pos.id = e.position_id WHERE 1=1";

bool can_view_salary(database::Connection& connection, std::string_view user_id) {
  // Turning the Status into bool drops its message, so a refused permission and a failed lookup
  // both give false.
  return static_cast<bool>(access::require_permission(connection, user_id, "salary.view"));
}

std::optional<double> read_optional_amount(const database::Statement& row, int column) {
  // A base_salary of 5000 stored as INTEGER gives 5000.0, and 5000.5 as REAL gives itself. The
  // TEXT '5000' throws.
  switch (sqlite3_column_type(row.handle(), column)) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_INTEGER:
      return static_cast<double>(row.get_int64(column));
    case SQLITE_FLOAT:
      return row.get_double(column);
    default:
      throw database::SqliteError(SQLITE_MISMATCH, "base_salary holds neither a number nor NULL");
  }
}

Json map_employee_row(const database::Statement& row, bool salary_visible) {
  return map_row(row, kEmployeeColumns, salary_visible);
}

Json map_employee_list_row(const database::Statement& row, bool salary_visible) {
  return map_row(row, kListColumns, salary_visible);
}

void write_employee_list_row(core::JsonWriter& out, const database::Statement& row, bool salary_visible) {
  write_row(out, row, kListColumns, salary_visible);
}

void insert_employee_audit(database::Connection& connection, std::string_view user_id, std::string_view action,
                           std::string_view employee_id, std::string_view details) {
  // Each row gets a fresh uuid as its id. Nothing is caught here: a failed insert throws to the
  // caller, and the writers shown return without committing.
  connection
      .prepare("INSERT INTO audit_logs(id, user_id, action, target_type, target_id, details, entity) "
               "VALUES(?1, ?2, ?3, 'EMPLOYEE', ?4, ?5, 'EMPLOYEE')")
      .bind_all(platform::new_uuid_v4(), user_id, action, employee_id, details)
      .run();
}

void insert_employee_history(database::Connection& connection, std::string_view employee_id, std::string_view action,
                             std::string_view description, std::string_view user_id) {
  // The user id is stored as given. A fresh uuid again serves as the row id.
  connection
      .prepare("INSERT INTO employee_history(id, employee_id, action, description, user_id) VALUES(?1, ?2, ?3, ?4, ?5)")
      .bind_all(platform::new_uuid_v4(), employee_id, action, description, user_id)
      .run();
}

}  // namespace tavrel::employees
