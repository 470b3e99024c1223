/*
 * Maps the leave_types table to LeaveType values and runs the leave type catalogue's commands.
 * Each command body checks its permission, opens its own connection and, for writes, runs the
 * data-access step and its audit row in one deferred transaction, committing only when both
 * succeed. The data-access functions read rows through read_type in kTypeColumns order, insert
 * with defaults for absent options, and build updates from assignments_of, whose list fixes both
 * the SET clause and the order of bound values. They catch SQL errors and answer them as leave
 * error codes.
 */
#include "leave/leave_types.hpp"

#include <exception>
#include <utility>

#include "access/rbac.hpp"
#include "core/unicode_text.hpp"
#include "database/audit_log.hpp"
#include "database/column_reads.hpp"
#include "database/transaction_steps.hpp"
#include "leave/leave_codes.hpp"
#include "platform/random.hpp"

namespace tavrel::leave {

namespace {

constexpr const char* kManageTypesPermission = "leave.manage_types";
// The column order here is the index order read_type relies on, so a column added or moved must be
// matched there; find and list append their own WHERE and ORDER BY.
constexpr const char* kTypeColumns =
    "SELECT id, code, name_fr, name_ar, description, color, active, requires_approval, requires_document, "
    "deducts_balance, impacts_attendance, allows_half_day, allows_hourly, display_order, created_at, updated_at "
    "FROM leave_types";

// A type's flags are kept as 32-bit integers: a value beyond that range is unreadable too.
LeaveType read_type(const database::Statement& row) {
  LeaveType type;
  type.id = database::read_text(row, 0);
  type.code = database::read_text(row, 1);
  type.name_fr = database::read_text(row, 2);
  type.name_ar = database::read_text(row, 3);
  type.description = database::read_optional_text(row, 4);
  type.color = database::read_text(row, 5);
  // Only a stored 1 reads as true: 0, 2 or -1 all give false.
  type.active = database::read_int32(row, 6) == 1;
  type.requires_approval = database::read_int32(row, 7) == 1;
  type.requires_document = database::read_int32(row, 8) == 1;
  type.deducts_balance = database::read_int32(row, 9) == 1;
  type.impacts_attendance = database::read_int32(row, 10) == 1;
  type.allows_half_day = database::read_int32(row, 11) == 1;
  type.allows_hourly = database::read_int32(row, 12) == 1;
  // display_order is read as a 64-bit integer, unlike the flags.
  type.display_order = database::read_int64(row, 13);
  type.created_at = database::read_text(row, 14);
  type.updated_at = database::read_text(row, 15);
  return type;
}

// Whitespace-only text such as "   " counts as blank, as does the empty string.
bool is_blank(std::string_view text) { return core::trim_white_space(text).empty(); }

// Flags are bound as 1 or 0, the values read_type reads back as true and false.
std::int64_t flag_value(bool flag) { return flag ? 1 : 0; }

// One assignment of the update: a fixed column name and its bound value, a text or an integer.
struct Assignment {
  const char* column;
  bool is_text;
  std::string text;
  std::int64_t number;
};

// Fields are appended in a fixed order, and that order is both the SET clause order and the bound
// index order in update_leave_type_row; absent fields add nothing, so an empty LeaveTypeChanges
// yields an empty list.
std::vector<Assignment> assignments_of(const LeaveTypeChanges& changes) {
  std::vector<Assignment> out;
  const auto text = [&out](const char* column, const std::optional<std::string>& value) {
    if (value) out.push_back({column, true, *value, 0});
  };
  const auto flag = [&out](const char* column, const std::optional<bool>& value) {
    if (value) out.push_back({column, false, {}, flag_value(*value)});
  };
  text("name_fr", changes.name_fr);
  text("name_ar", changes.name_ar);
  // A given description is always bound as text, so this path can replace a description but never
  // writes NULL.
  text("description", changes.description);
  text("color", changes.color);
  flag("requires_approval", changes.requires_approval);
  flag("requires_document", changes.requires_document);
  flag("deducts_balance", changes.deducts_balance);
  flag("impacts_attendance", changes.impacts_attendance);
  flag("allows_half_day", changes.allows_half_day);
  flag("allows_hourly", changes.allows_hourly);
  // display_order is an integer rather than a flag, so it is pushed with its value unchanged.
  if (changes.display_order) out.push_back({"display_order", false, {}, *changes.display_order});
  flag("active", changes.active);
  return out;
}

// Only `active` chooses the action: {name_fr, active=false} is logged as LEAVE_TYPE_DEACTIVATED,
// and any change without `active` as LEAVE_TYPE_UPDATED.
const char* update_action(const LeaveTypeChanges& changes) {
  if (!changes.active) return "LEAVE_TYPE_UPDATED";
  return *changes.active ? "LEAVE_TYPE_ACTIVATED" : "LEAVE_TYPE_DEACTIVATED";
}

}  // namespace

void to_json(Json& out, const LeaveType& type) {
  out = Json::object();
  out["id"] = type.id;
  out["code"] = type.code;
  out["nameFr"] = type.name_fr;
  out["nameAr"] = type.name_ar;
  // A missing description becomes JSON null rather than an absent key, so every key is present in
  // each object.
  out["description"] = type.description ? Json(*type.description) : Json(nullptr);
  out["color"] = type.color;
  out["active"] = type.active;
  out["requiresApproval"] = type.requires_approval;
  out["requiresDocument"] = type.requires_document;
  out["deductsBalance"] = type.deducts_balance;
  out["impactsAttendance"] = type.impacts_attendance;
  out["allowsHalfDay"] = type.allows_half_day;
  out["allowsHourly"] = type.allows_hourly;
  out["displayOrder"] = type.display_order;
  out["createdAt"] = type.created_at;
  out["updatedAt"] = type.updated_at;
}

// Inactive types are left out unless asked for; rows are ordered by display_order, with name_fr
// breaking ties.
Result<std::vector<LeaveType>> list_leave_type_rows(database::Connection& connection, bool include_inactive) {
  std::optional<database::Statement> rows;
  try {
    rows.emplace(connection.prepare(std::string(kTypeColumns) + (include_inactive ? "" : " WHERE active=1") +
                                    " ORDER BY display_order ASC, name_fr ASC"));
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveTypeQueryFailed));
  }
  try {
    return database::read_readable_rows<std::vector<LeaveType>>(*rows, read_type);
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveTypeQueryFailed));  // a failed step: never a shorter list
  }
}

// An unknown id and any SQL failure both answer LEAVE_TYPE_NOT_FOUND, so callers cannot tell them
// apart.
Result<LeaveType> find_leave_type(database::Connection& connection, std::string_view type_id) {
  try {
    auto row = connection.prepare(std::string(kTypeColumns) + " WHERE id=?1");
    row.bind(1, type_id);
    if (!row.step()) return fail(std::string(kLeaveTypeNotFound));
    return read_type(row);
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveTypeNotFound));
  }
}

// The code is checked first so a duplicate gets LEAVE_TYPE_CODE_EXISTS rather than the generic
// create failure; it is compared exactly as given, so it depends on the caller having upper-cased
// it, and in create_leave_type both queries run in one transaction.
Result<std::string> insert_leave_type(database::Connection& connection, const NewLeaveType& type) {
  try {
    auto exists = connection.prepare("SELECT EXISTS(SELECT 1 FROM leave_types WHERE code=?1)");
    exists.bind(1, type.code);
    if (!exists.step()) return fail(std::string(kLeaveTypeQueryFailed));
    if (exists.get_int64(0) != 0) return fail(std::string(kLeaveTypeCodeExists));
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveTypeQueryFailed));
  }
  // The id is generated here and answered only after the insert has run.
  std::string id = platform::new_uuid_v4();
  try {
    auto insert = connection.prepare(
        "INSERT INTO leave_types(id, code, name_fr, name_ar, description, color, requires_approval, "
        "requires_document, deducts_balance, impacts_attendance, allows_half_day, allows_hourly, display_order) "
        "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
    // Absent options take these defaults: approval, balance deduction, attendance impact and half
    // days on; documents and hourly leave off; order 0 and kDefaultLeaveTypeColor. active,
    // created_at and updated_at are not listed, so they take the table's column defaults.
    insert.bind_all(id, type.code, type.name_fr, type.name_ar, type.description,
                    type.color.value_or(kDefaultLeaveTypeColor), flag_value(type.requires_approval.value_or(true)),
                    flag_value(type.requires_document.value_or(false)), flag_value(type.deducts_balance.value_or(true)),
                    flag_value(type.impacts_attendance.value_or(true)), flag_value(type.allows_half_day.value_or(true)),
                    flag_value(type.allows_hourly.value_or(false)), type.display_order.value_or(0));
    insert.run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveTypeCreateFailed));
  }
  return id;
}

// Existence is checked first, so an unknown id answers LEAVE_TYPE_NOT_FOUND instead of an UPDATE
// that matches no row; a failing check answers the same code.
Status update_leave_type_row(database::Connection& connection, std::string_view type_id,
                             const LeaveTypeChanges& changes) {
  try {
    auto exists = connection.prepare("SELECT EXISTS(SELECT 1 FROM leave_types WHERE id=?1)");
    exists.bind(1, type_id);
    if (!exists.step() || exists.get_int64(0) == 0) return fail(std::string(kLeaveTypeNotFound));
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveTypeNotFound));
  }

  // Only the fixed column names enter the statement; every value is bound.
  const std::vector<Assignment> assignments = assignments_of(changes);
  // updated_at is set on every call, so even an empty set of changes touches the row's timestamp.
  std::string sql = "UPDATE leave_types SET updated_at=CURRENT_TIMESTAMP";
  for (const Assignment& assignment : assignments) {
    sql += ", ";
    sql += assignment.column;
    // Plain ? placeholders are numbered left to right from 1: changes {color, active=true} give
    // "... SET updated_at=CURRENT_TIMESTAMP, color=?, active=? WHERE id=?" with 1=color, 2=1,
    // 3=type_id.
    sql += "=?";
  }
  sql += " WHERE id=?";
  try {
    // Prepared uncached, as its text differs between calls with the set of given fields.
    auto update = connection.prepare_uncached(sql);
    int index = 1;
    for (const Assignment& assignment : assignments) {
      if (assignment.is_text) {
        update.bind(index, assignment.text);
      } else {
        update.bind(index, assignment.number);
      }
      ++index;
    }
    // After the loop, index is one past the last assignment, which is the position of the WHERE id
    // placeholder.
    update.bind(index, type_id);
    update.run();
  } catch (const database::SqliteError&) {
    return fail(std::string(kLeaveTypeUpdateFailed));
  }
  return {};
}

Result<std::vector<LeaveType>> list_leave_types(const database::Database& database, std::string_view user_id,
                                                bool include_inactive) {
  // The permission check comes before this function opens a connection; its failure text is passed
  // on unchanged.
  if (auto allowed = access::check_command_permission(database, user_id, kLeaveReadPermission); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  return list_leave_type_rows(connection->connection, include_inactive);
}

Result<LeaveType> get_leave_type(const database::Database& database, std::string_view user_id,
                                 std::string_view type_id) {
  if (auto allowed = access::check_command_permission(database, user_id, kLeaveReadPermission); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  return find_leave_type(connection->connection, type_id);
}

Result<std::string> create_leave_type(const database::Database& database, std::string_view user_id, NewLeaveType type) {
  if (auto allowed = access::check_command_permission(database, user_id, kManageTypesPermission); !allowed) {
    return fail(std::move(allowed).error());
  }
  // Blankness is judged after trimming, but only the code is stored trimmed; both names are
  // inserted as given, surrounding spaces included.
  if (is_blank(type.code) || is_blank(type.name_fr) || is_blank(type.name_ar)) {
    return fail(std::string(kLeaveTypeInvalidInput));
  }
  // For example " sick " becomes "SICK", so the duplicate check in insert_leave_type compares
  // normalised codes.
  type.code = core::full_uppercase(core::trim_white_space(type.code));

  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  // Insert and audit row share this transaction: any failure before commit_transaction returns
  // without committing either write.
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kLeaveTransactionFailed));

  auto id = insert_leave_type(c, type);
  if (!id) return fail(std::move(id).error());
  if (auto audited = database::write_audit_log(c, user_id, "LEAVE_TYPE_CREATED", "leave", "leave_type", id.value(),
                                               "Leave type created", "{}");
      !audited) {
    return fail(std::move(audited).error());
  }
  if (!database::commit_transaction(transaction)) return fail(std::string(kLeaveTransactionFailed));
  return id;
}

Status update_leave_type(const database::Database& database, std::string_view user_id, std::string_view type_id,
                         const LeaveTypeChanges& changes) {
  if (auto allowed = access::check_command_permission(database, user_id, kManageTypesPermission); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return fail(std::string(kLeaveTransactionFailed));

  // Unlike create, no field is trimmed or checked for blanks here; given texts are written as they
  // stand.
  if (auto updated = update_leave_type_row(c, type_id, changes); !updated) return fail(std::move(updated).error());
  // The action comes from update_action, so a change of active is audited as an activation or
  // deactivation.
  if (auto audited = database::write_audit_log(c, user_id, update_action(changes), "leave", "leave_type", type_id,
                                               "Leave type updated", "{}");
      !audited) {
    return fail(std::move(audited).error());
  }
  if (!database::commit_transaction(transaction)) return fail(std::string(kLeaveTransactionFailed));
  return {};
}

}  // namespace tavrel::leave
