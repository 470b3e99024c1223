/*
 * Sets and reads leave entitlements, the granted, carried-over and adjusted minutes of an employee
 * for one leave type and year, and works out balances against approved leave.
 * upsert_leave_entitlement checks the permission and ranges, then opens one deferred transaction.
 * In it, upsert_entitlement_row validates the references and checks that every figure stays within
 * 64 bits, then updates or inserts the row. An audit row follows, and any failure returns before
 * the commit. The two readers check the read permission and run one query each, answering an error
 * rather than a partial list. The to_json overloads give both structs their camelCase shape.
 */
#include "leave/leave_entitlements.hpp"

#include <exception>

#include "access/rbac.hpp"
#include "database/audit_log.hpp"
#include "database/column_reads.hpp"
#include "database/transaction_steps.hpp"
#include "leave/leave_codes.hpp"
#include "platform/random.hpp"

namespace tavrel::leave {

namespace {

constexpr std::string_view kManageEntitlementsPermission = "leave.manage_entitlements";

// Error codes of this file; several differ from the shared ones only in name.
constexpr std::string_view kEntitlementInvalid = "LEAVE_ENTITLEMENT_INVALID";
constexpr std::string_view kTypeNotFound = "LEAVE_TYPE_NOT_FOUND";
constexpr std::string_view kEntitlementQueryFailed = "LEAVE_ENTITLEMENT_QUERY_FAILED";
constexpr std::string_view kEntitlementUpdateFailed = "LEAVE_ENTITLEMENT_UPDATE_FAILED";
constexpr std::string_view kEntitlementCreateFailed = "LEAVE_ENTITLEMENT_CREATE_FAILED";
constexpr std::string_view kBalanceQueryFailed = "BALANCE_QUERY_FAILED";

// SELECT EXISTS(...) with one text parameter; false when the query fails.
bool row_exists(database::Connection& connection, std::string_view sql, std::string_view id) {
  // Also false when the statement fails to prepare or step, so a database error reads as a missing
  // row.
  try {
    auto query = connection.prepare(sql);
    query.bind(1, id);
    return query.step() && database::read_flag(query, 0);
  } catch (const database::SqliteError&) {
    return false;
  }
}

// The id of the entitlement of the employee, type and year: nothing when there is none.
Result<std::optional<std::string>> find_entitlement_id(database::Connection& connection, std::string_view employee_id,
                                                       std::string_view leave_type_id, std::int64_t year) {
  try {
    auto query = connection.prepare(
        "SELECT id FROM leave_entitlements WHERE employee_id=?1 AND leave_type_id=?2 AND period_year=?3");
    query.bind_all(employee_id, leave_type_id, year);
    // No row is not an error: an empty optional tells the caller to insert.
    if (!query.step()) return std::optional<std::string>{};
    return std::optional<std::string>(database::read_text(query, 0));
  } catch (const database::SqliteError&) {
    return code(kEntitlementQueryFailed);
  }
}

// The approved minutes that count against the employee's entitlement of that type and year, as the
// balances count them. A sum beyond 64 bits cannot be an entitlement's balance: invalid.
Result<std::int64_t> consumed_minutes(database::Connection& connection, std::string_view employee_id,
                                      std::string_view leave_type_id, std::int64_t year) {
  try {
    // A type that does not deduct counts 0. Otherwise the query sums APPROVED requests whose
    // start_date begins with the year's digits. Year 2024 matches "2024-12-30" through the CAST to
    // text, so a request starting in December and ending in January counts wholly against its
    // first year. COALESCE turns no matching request into 0.
    auto query = connection.prepare(
        "SELECT CASE WHEN t.deducts_balance=1 THEN COALESCE((SELECT SUM(r.requested_minutes) FROM leave_requests r "
        "WHERE r.employee_id=?1 AND r.leave_type_id=t.id AND r.status='APPROVED' AND "
        "substr(r.start_date,1,4)=CAST(?3 AS TEXT)), 0) ELSE 0 END FROM leave_types t WHERE t.id=?2");
    query.bind_all(employee_id, leave_type_id, year);
    // The outer SELECT reads the type row itself, so no row means no such leave type.
    if (!query.step()) return code(kTypeNotFound);
    return database::read_int64(query, 0);
  } catch (const database::SqliteError& error) {
    // Stepping this statement fails with a plain SQLITE_ERROR only on SUM's integer overflow.
    constexpr int kPrimaryCodeMask = 0xff;
    if ((error.code() & kPrimaryCodeMask) == SQLITE_ERROR) return code(kEntitlementInvalid);
    return code(kEntitlementQueryFailed);
  }
}

Result<std::string> upsert_entitlement_row(database::Connection& connection, const EntitlementInput& input,
                                           std::int64_t carried_over, std::int64_t adjustment) {
  // The checks run in order: employee, then type, then the figures.
  if (!row_exists(connection, "SELECT EXISTS(SELECT 1 FROM employees WHERE id=?1)", input.employee_id)) {
    return code(kEmployeeNotFound);
  }
  if (!row_exists(connection, "SELECT EXISTS(SELECT 1 FROM leave_types WHERE id=?1)", input.leave_type_id)) {
    return code(kTypeNotFound);
  }
  // The adjustment may be negative; only the entitled and carried-over minutes must not be.
  if (input.entitled_minutes < 0 || carried_over < 0) return code(kEntitlementInvalid);
  // Every balance of the row must stay a 64-bit figure: granted + carried over + adjustment, and
  // what is left of it after the approved leave already counted against the year.
  std::int64_t granted = 0;
  // __builtin_add_overflow stores the wrapped sum and returns true on overflow. For example,
  // 9223372036854775807 entitled minutes with 1 carried over fails here.
  if (__builtin_add_overflow(input.entitled_minutes, carried_over, &granted) ||
      __builtin_add_overflow(granted, adjustment, &granted)) {
    return code(kEntitlementInvalid);
  }
  auto consumed = consumed_minutes(connection, input.employee_id, input.leave_type_id, input.period_year);
  if (!consumed) return fail(std::move(consumed).error());
  std::int64_t left = 0;
  // Only a difference outside 64 bits fails: granted 4800 and consumed 6000 give -1200 and pass.
  // The difference is checked, not stored.
  if (__builtin_sub_overflow(granted, consumed.value(), &left)) return code(kEntitlementInvalid);

  auto found = find_entitlement_id(connection, input.employee_id, input.leave_type_id, input.period_year);
  if (!found) return fail(std::move(found).error());
  // An existing row keeps its id, employee, type and year; its three figures and notes are
  // replaced.
  if (found.value()) {
    try {
      auto update = connection.prepare(
          "UPDATE leave_entitlements SET entitled_minutes=?1, carried_over_minutes=?2, adjustment_minutes=?3, "
          "notes=?4, updated_at=CURRENT_TIMESTAMP WHERE id=?5");
      update.bind_all(input.entitled_minutes, carried_over, adjustment, input.notes, *found.value());
      update.run();
    } catch (const database::SqliteError&) {
      return code(kEntitlementUpdateFailed);
    }
    // The answer is the existing row's id, so repeated calls for the same employee, type and year
    // return the same id.
    return *found.value();
  }
  // A fresh UUID v4 for a new row, returned to the caller and used by the audit row.
  std::string id = platform::new_uuid_v4();
  try {
    auto insert = connection.prepare(
        "INSERT INTO leave_entitlements (id, employee_id, leave_type_id, period_year, entitled_minutes, "
        "carried_over_minutes, adjustment_minutes, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    insert.bind_all(id, input.employee_id, input.leave_type_id, input.period_year, input.entitled_minutes,
                    carried_over, adjustment, input.notes);
    insert.run();
  } catch (const database::SqliteError&) {
    return code(kEntitlementCreateFailed);
  }
  return id;
}

// Columns follow the balance query's SELECT: type id, name, year, the three figures, consumed,
// then available.
LeaveBalance read_balance(const database::Statement& row) {
  LeaveBalance balance;
  balance.leave_type_id = database::read_text(row, 0);
  balance.leave_type_name = database::read_text(row, 1);
  balance.period_year = database::read_int64(row, 2);
  balance.entitled_minutes = database::read_int64(row, 3);
  balance.carried_over_minutes = database::read_int64(row, 4);
  balance.adjustment_minutes = database::read_int64(row, 5);
  balance.consumed_minutes = database::read_int64(row, 6);
  balance.available_minutes = database::read_int64(row, 7);
  return balance;
}

}  // namespace

// Notes go through optional_json; every other field is written as read.
void to_json(Json& out, const LeaveEntitlement& entitlement) {
  out = Json::object();
  out["id"] = entitlement.id;
  out["employeeId"] = entitlement.employee_id;
  out["leaveTypeId"] = entitlement.leave_type_id;
  out["leaveTypeName"] = entitlement.leave_type_name;
  out["periodYear"] = entitlement.period_year;
  out["entitledMinutes"] = entitlement.entitled_minutes;
  out["carriedOverMinutes"] = entitlement.carried_over_minutes;
  out["adjustmentMinutes"] = entitlement.adjustment_minutes;
  out["notes"] = optional_json(entitlement.notes);
  out["createdAt"] = entitlement.created_at;
  out["updatedAt"] = entitlement.updated_at;
}

void to_json(Json& out, const LeaveBalance& balance) {
  out = Json::object();
  out["leaveTypeId"] = balance.leave_type_id;
  out["leaveTypeName"] = balance.leave_type_name;
  out["periodYear"] = balance.period_year;
  out["entitledMinutes"] = balance.entitled_minutes;
  out["carriedOverMinutes"] = balance.carried_over_minutes;
  out["adjustmentMinutes"] = balance.adjustment_minutes;
  out["consumedMinutes"] = balance.consumed_minutes;
  out["availableMinutes"] = balance.available_minutes;
}

Result<std::string> upsert_leave_entitlement(const database::Database& database, std::string_view user_id,
                                             const EntitlementInput& input) {
  if (auto allowed = access::check_command_permission(database, user_id, kManageEntitlementsPermission); !allowed) {
    return fail(std::move(allowed).error());
  }
  // The year and entitled minutes are checked before any connection is opened; the row step checks
  // the minutes again along with the carried-over figure.
  if (input.period_year < kFirstEntitlementYear || input.period_year > kLastEntitlementYear ||
      input.entitled_minutes < 0) {
    return code(kEntitlementInvalid);
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;
  std::optional<database::Transaction> transaction;
  if (!database::begin_transaction(transaction, c, "BEGIN DEFERRED")) return code(kLeaveTransactionFailed);

  // An omitted carried-over or adjustment figure becomes 0, and on an existing row it overwrites
  // the stored figure instead of keeping it.
  auto id = upsert_entitlement_row(c, input, input.carried_over_minutes.value_or(0),
                                   input.adjustment_minutes.value_or(0));
  if (!id) return fail(std::move(id).error());
  // Unlike a leave decision, a refused audit row here returns before the commit, so the
  // entitlement write is not kept.
  if (auto audited = database::write_audit_log(c, user_id, "LEAVE_ENTITLEMENT_UPSERTED", "leave", "leave_entitlement",
                                               id.value(), "Leave entitlement set", "{}");
      !audited) {
    return fail(std::move(audited).error());
  }
  if (!database::commit_transaction(transaction)) return code(kLeaveTransactionFailed);
  return id;
}

Result<std::vector<LeaveEntitlement>> get_employee_entitlements(const database::Database& database,
                                                                std::string_view user_id, std::string_view employee_id,
                                                                std::optional<std::int64_t> period_year) {
  if (auto allowed = access::check_command_permission(database, user_id, kLeaveReadPermission); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;

  std::string sql =
      "SELECT e.id, e.employee_id, e.leave_type_id, t.name_fr, e.period_year, e.entitled_minutes, "
      "e.carried_over_minutes, e.adjustment_minutes, e.notes, e.created_at, e.updated_at FROM leave_entitlements e "
      "JOIN leave_types t ON t.id=e.leave_type_id";
  // With a year, the query lists that year's rows by display order, then name; without one, it
  // lists every year newest first, then by display order.
  sql += period_year ? " WHERE e.employee_id=?1 AND e.period_year=?2 ORDER BY t.display_order ASC, t.name_fr ASC"
                     : " WHERE e.employee_id=?1 ORDER BY e.period_year DESC, t.display_order ASC";
  std::optional<database::Statement> rows;
  try {
    rows.emplace(c.prepare(sql));
    rows->bind(1, employee_id);
    // ?2 is bound only when a year is given, matching the SQL chosen above.
    if (period_year) rows->bind(2, *period_year);
  } catch (const database::SqliteError&) {
    return code(kEntitlementQueryFailed);
  }
  const auto read_entitlement = [](const database::Statement& row) {
    LeaveEntitlement entitlement;
    entitlement.id = database::read_text(row, 0);
    entitlement.employee_id = database::read_text(row, 1);
    entitlement.leave_type_id = database::read_text(row, 2);
    entitlement.leave_type_name = database::read_text(row, 3);
    entitlement.period_year = database::read_int64(row, 4);
    entitlement.entitled_minutes = database::read_int64(row, 5);
    entitlement.carried_over_minutes = database::read_int64(row, 6);
    entitlement.adjustment_minutes = database::read_int64(row, 7);
    entitlement.notes = database::read_optional_text(row, 8);
    entitlement.created_at = database::read_text(row, 9);
    entitlement.updated_at = database::read_text(row, 10);
    return entitlement;
  };
  try {
    // Any error while stepping or reading a row turns the whole call into a query failure.
    return database::read_readable_rows<std::vector<LeaveEntitlement>>(*rows, read_entitlement);
  } catch (const database::SqliteError&) {
    return code(kEntitlementQueryFailed);  // a failed step: never a shorter list
  }
}

Result<std::vector<LeaveBalance>> get_employee_leave_balances(const database::Database& database,
                                                              std::string_view user_id, std::string_view employee_id,
                                                              std::int64_t period_year) {
  if (auto allowed = access::check_command_permission(database, user_id, kLeaveReadPermission); !allowed) {
    return fail(std::move(allowed).error());
  }
  auto connection = database::connect(database);
  if (!connection) return fail(std::move(connection).error());
  database::Connection& c = connection->connection;

  // Consumed per entitlement of the employee's year (worked out once per row), then what is left of
  // it. Sums that leave the 64-bit range become real numbers in SQLite (or fail SUM): the strict
  // reads below refuse them.
  std::optional<database::Statement> rows;
  try {
    // MAX(0, ...) floors available at zero while consumed is reported in full: 4800 + 960 - 480 -
    // 6000 = -720 shows as 0 available and 6000 consumed.
    rows.emplace(c.prepare(
        "WITH consumed_rows AS MATERIALIZED (SELECT e.leave_type_id, t.name_fr, t.display_order, e.period_year, "
        "e.entitled_minutes, e.carried_over_minutes, e.adjustment_minutes, CASE WHEN t.deducts_balance=1 THEN "
        "COALESCE((SELECT SUM(r.requested_minutes) FROM leave_requests r WHERE r.employee_id=e.employee_id AND "
        "r.leave_type_id=e.leave_type_id AND r.status='APPROVED' AND substr(r.start_date,1,4)=CAST(e.period_year "
        "AS TEXT)), 0) ELSE 0 END AS consumed FROM leave_entitlements e JOIN leave_types t ON "
        "t.id=e.leave_type_id WHERE e.employee_id=?1 AND e.period_year=?2) "
        "SELECT leave_type_id, name_fr, period_year, entitled_minutes, carried_over_minutes, adjustment_minutes, "
        "consumed, MAX(0, entitled_minutes + carried_over_minutes + adjustment_minutes - consumed) FROM "
        "consumed_rows ORDER BY display_order ASC, name_fr ASC"));
    // The employee id binds to ?1 and the year to ?2, in argument order.
    rows->bind_all(employee_id, period_year);
  } catch (const database::SqliteError&) {
    return code(kBalanceQueryFailed);
  }
  // Every balance or none: a row whose figures leave the 64-bit range (or a sum that overflows while
  // stepping) answers the query's error, never a shorter list.
  std::vector<LeaveBalance> balances;
  try {
    while (rows->step()) balances.push_back(read_balance(*rows));
  } catch (const database::SqliteError&) {
    return code(kBalanceQueryFailed);
  }
  // An employee with no entitlement rows for the year gets an empty list, not an error.
  return balances;
}

}  // namespace tavrel::leave
