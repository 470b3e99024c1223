// Commands of leave and absences: decoding of their arguments and the calls into the services.

#include "leave/leave_commands.hpp"

#include "invoke/command_table.hpp"
#include "leave/absences.hpp"
#include "leave/leave_decisions.hpp"
#include "leave/leave_entitlements.hpp"
#include "leave/leave_request_queries.hpp"
#include "leave/leave_requests.hpp"
#include "leave/leave_types.hpp"

namespace tavrel::leave {

namespace {

// ---- leave types, the filing of requests and their queries ------------------------------------

struct CreateLeaveTypeCmd {
  // Members are named after the argument keys. code, nameFr and nameAr are plain strings; every
  // other member is optional and may stay empty, and what an empty one means is left to
  // create_leave_type.
  std::string code;
  std::string nameFr;
  std::string nameAr;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<bool> requiresApproval;
  std::optional<bool> requiresDocument;
  std::optional<bool> deductsBalance;
  std::optional<bool> impactsAttendance;
  std::optional<bool> allowsHalfDay;
  std::optional<bool> allowsHourly;
  std::optional<std::int64_t> displayOrder;

  static constexpr std::string_view kRecordName = "CreateLeaveTypeCmd";
  // Ties each argument key to the member it fills through one chained call per member, so a new
  // member needs its own entry in this chain.
  static void describe(invoke::RecordFields<CreateLeaveTypeCmd>& fields) {
    using C = CreateLeaveTypeCmd;
    fields("code", &C::code)("nameFr", &C::nameFr)("nameAr", &C::nameAr)("description", &C::description)(
        "color", &C::color)("requiresApproval", &C::requiresApproval)("requiresDocument", &C::requiresDocument)(
        "deductsBalance", &C::deductsBalance)("impactsAttendance", &C::impactsAttendance)(
        "allowsHalfDay", &C::allowsHalfDay)("allowsHourly", &C::allowsHourly)("displayOrder", &C::displayOrder);
  }
  // Callable only on an rvalue, as in std::move(input).type(), because the strings are moved out
  // and left in a valid but unspecified state. NewLeaveType is built positionally, so its member
  // order must match this list. Swapping two neighbouring bool flags would still compile and
  // silently exchange their meaning.
  NewLeaveType type() && {
    return NewLeaveType{std::move(code),   std::move(nameFr),  std::move(nameAr),    std::move(description),
                        std::move(color),  requiresApproval,   requiresDocument,     deductsBalance,
                        impactsAttendance, allowsHalfDay,      allowsHourly,         displayOrder};
  }
};

// Unlike creation, every member is optional and there is no code member, so this command cannot
// change a type's code; active exists only here, not at creation.
struct UpdateLeaveTypeCmd {
  std::optional<std::string> nameFr;
  std::optional<std::string> nameAr;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<bool> requiresApproval;
  std::optional<bool> requiresDocument;
  std::optional<bool> deductsBalance;
  std::optional<bool> impactsAttendance;
  std::optional<bool> allowsHalfDay;
  std::optional<bool> allowsHourly;
  std::optional<std::int64_t> displayOrder;
  std::optional<bool> active;

  static constexpr std::string_view kRecordName = "UpdateLeaveTypeCmd";
  static void describe(invoke::RecordFields<UpdateLeaveTypeCmd>& fields) {
    using C = UpdateLeaveTypeCmd;
    fields("nameFr", &C::nameFr)("nameAr", &C::nameAr)("description", &C::description)("color", &C::color)(
        "requiresApproval", &C::requiresApproval)("requiresDocument", &C::requiresDocument)(
        "deductsBalance", &C::deductsBalance)("impactsAttendance", &C::impactsAttendance)(
        "allowsHalfDay", &C::allowsHalfDay)("allowsHourly", &C::allowsHourly)("displayOrder", &C::displayOrder)(
        "active", &C::active);
  }
  // Same rvalue-only move and positional build as type(): LeaveTypeChanges must declare its
  // members in this order, with active last.
  LeaveTypeChanges changes() && {
    return LeaveTypeChanges{std::move(nameFr),  std::move(nameAr), std::move(description), std::move(color),
                            requiresApproval,   requiresDocument,  deductsBalance,         impactsAttendance,
                            allowsHalfDay,      allowsHourly,      displayOrder,           active};
  }
};

// Member names match the argument keys directly. The dates are plain text passed on without any
// check in this file, while the two periods and the reason may be left empty.
struct CreateLeaveInput {
  std::string employeeId;
  std::string leaveTypeId;
  std::string startDate;
  std::string endDate;
  std::optional<std::string> startPeriod;
  std::optional<std::string> endPeriod;
  std::optional<std::string> reason;

  static constexpr std::string_view kRecordName = "CreateLeaveInput";
  static void describe(invoke::RecordFields<CreateLeaveInput>& fields) {
    using C = CreateLeaveInput;
    fields("employeeId", &C::employeeId)("leaveTypeId", &C::leaveTypeId)("startDate", &C::startDate)(
        "endDate", &C::endDate)("startPeriod", &C::startPeriod)("endPeriod", &C::endPeriod)("reason", &C::reason);
  }
  // Moves every member into NewLeaveRequest in declaration order, so it is called as
  // std::move(input).request() and input is not read afterwards.
  NewLeaveRequest request() && {
    return NewLeaveRequest{std::move(employeeId),  std::move(leaveTypeId), std::move(startDate), std::move(endDate),
                           std::move(startPeriod), std::move(endPeriod),   std::move(reason)};
  }
};

// Leave types, the filing of requests and their queries.
void register_request_commands(invoke::CommandTable& table) {
  using namespace invoke;
  // Each lambda takes one parameter per entry of params, in the same order, with
  // invoke::database() supplying the database. list_leave_types receives false for includeInactive
  // unless the caller sends true.
  table.add_sync("list_leave_types", params(invoke::database(), text("userId"), optional_boolean("includeInactive")),
                 [](database::Database& database, std::string user_id, std::optional<bool> include_inactive) {
                   return list_leave_types(database, user_id, include_inactive.value_or(false));
                 });
  table.add_sync("get_leave_type", params(invoke::database(), text("userId"), text("leaveTypeId")),
                 [](database::Database& database, std::string user_id, std::string leave_type_id) {
                   return get_leave_type(database, user_id, leave_type_id);
                 });
  // The input record is decoded through CreateLeaveTypeCmd::describe and converted by type()
  // before create_leave_type sees it.
  table.add_sync("create_leave_type", params(invoke::database(), text("userId"), record<CreateLeaveTypeCmd>("input")),
                 [](database::Database& database, std::string user_id, CreateLeaveTypeCmd input) {
                   return create_leave_type(database, user_id, std::move(input).type());
                 });
  table.add_sync(
      "update_leave_type",
      params(invoke::database(), text("userId"), text("leaveTypeId"), record<UpdateLeaveTypeCmd>("input")),
      [](database::Database& database, std::string user_id, std::string leave_type_id, UpdateLeaveTypeCmd input) {
        // The leave type id travels as a separate argument next to the record, since
        // UpdateLeaveTypeCmd carries no identifier of its own.
        return update_leave_type(database, user_id, leave_type_id, std::move(input).changes());
      });
  table.add_sync("create_leave_request", params(invoke::database(), text("userId"), record<CreateLeaveInput>("input")),
                 [](database::Database& database, std::string user_id, CreateLeaveInput input) {
                   return create_leave_request(database, user_id, std::move(input).request());
                 });
  // page and pageSize are passed on untouched; any bounds on them belong to list_leave_requests.
  table.add_sync("list_leave_requests",
                 params(invoke::database(), text("userId"), optional_text("employeeId"), optional_text("status"),
                        optional_text("leaveTypeId"), optional_text("startDateFrom"), optional_text("startDateTo"),
                        optional_integer64("page"), optional_integer64("pageSize")),
                 [](database::Database& database, std::string user_id, std::optional<std::string> employee_id,
                    std::optional<std::string> status, std::optional<std::string> leave_type_id,
                    std::optional<std::string> start_date_from, std::optional<std::string> start_date_to,
                    std::optional<std::int64_t> page, std::optional<std::int64_t> page_size) {
                   // LeaveRequestFilters is filled positionally: employee, status, leave type,
                   // then the two start-date bounds. This must match its member order, because a
                   // mix-up between two of these optional strings would compile and filter on the
                   // wrong field.
                   const LeaveRequestFilters filters{std::move(employee_id), std::move(status),
                                                     std::move(leave_type_id), std::move(start_date_from),
                                                     std::move(start_date_to)};
                   return list_leave_requests(database, user_id, filters, page, page_size);
                 });
  table.add_sync("get_leave_request", params(invoke::database(), text("userId"), text("requestId")),
                 [](database::Database& database, std::string user_id, std::string request_id) {
                   return get_leave_request(database, user_id, request_id);
                 });
}

// Decisions on requests, entitlements and balances, absences.
struct UpsertEntitlementCmd {
  // Members are snake_case while the keys in describe are camelCase, so the key strings there
  // define the argument names. periodYear and entitledMinutes are plain integers defaulting to 0,
  // while the carried-over and adjustment minutes may be left empty.
  std::string employee_id;
  std::string leave_type_id;
  std::int64_t period_year = 0;
  std::int64_t entitled_minutes = 0;
  std::optional<std::int64_t> carried_over_minutes;
  std::optional<std::int64_t> adjustment_minutes;
  std::optional<std::string> notes;

  static constexpr std::string_view kRecordName = "UpsertEntitlementCmd";
  static void describe(invoke::RecordFields<UpsertEntitlementCmd>& fields) {
    fields("employeeId", &UpsertEntitlementCmd::employee_id)("leaveTypeId", &UpsertEntitlementCmd::leave_type_id)(
        "periodYear", &UpsertEntitlementCmd::period_year)("entitledMinutes", &UpsertEntitlementCmd::entitled_minutes)(
        "carriedOverMinutes", &UpsertEntitlementCmd::carried_over_minutes)(
        "adjustmentMinutes", &UpsertEntitlementCmd::adjustment_minutes)("notes", &UpsertEntitlementCmd::notes);
  }
};

// Mirrors AbsenceInput member for member and in the same order, which the positional build in the
// create_absence command depends on.
struct CreateAbsenceCmd {
  std::string employee_id;
  std::string absence_date;
  std::int64_t duration_minutes = 0;
  std::string absence_type;
  std::optional<std::string> reason;
  // Optional, so the record can tell an unsent flag apart from false.
  std::optional<bool> justification_required;
  std::optional<std::string> notes;

  static constexpr std::string_view kRecordName = "CreateAbsenceCmd";
  static void describe(invoke::RecordFields<CreateAbsenceCmd>& fields) {
    fields("employeeId", &CreateAbsenceCmd::employee_id)("absenceDate", &CreateAbsenceCmd::absence_date)(
        "durationMinutes", &CreateAbsenceCmd::duration_minutes)("absenceType", &CreateAbsenceCmd::absence_type)(
        "reason", &CreateAbsenceCmd::reason)("justificationRequired", &CreateAbsenceCmd::justification_required)(
        "notes", &CreateAbsenceCmd::notes);
  }
};

// justification_status is passed on as sent; nothing in this file restricts its value.
struct JustifyAbsenceCmd {
  std::string justification_status;
  std::optional<std::string> notes;

  static constexpr std::string_view kRecordName = "JustifyAbsenceCmd";
  static void describe(invoke::RecordFields<JustifyAbsenceCmd>& fields) {
    fields("justificationStatus", &JustifyAbsenceCmd::justification_status)("notes", &JustifyAbsenceCmd::notes);
  }
};

// Registers ten commands: three decisions on requests, three on entitlements and balances, and
// four on absences. Each lambda again follows its params list parameter for parameter.
void register_decision_commands(invoke::CommandTable& table) {
  using namespace invoke;
  // Approval takes only the request id, while rejection and cancellation below also accept an
  // optional comment.
  table.add_sync("approve_leave_request", params(invoke::database(), text("userId"), text("requestId")),
                 [](database::Database& database, std::string user_id, std::string request_id) {
                   return approve_leave_request(database, user_id, request_id);
                 });
  // The optional comment is handed to reject_leave_request as is, absence included; cancellation
  // below does the same.
  table.add_sync(
      "reject_leave_request", params(invoke::database(), text("userId"), text("requestId"), optional_text("comment")),
      [](database::Database& database, std::string user_id, std::string request_id,
         std::optional<std::string> comment) { return reject_leave_request(database, user_id, request_id, comment); });
  table.add_sync(
      "cancel_leave_request", params(invoke::database(), text("userId"), text("requestId"), optional_text("comment")),
      [](database::Database& database, std::string user_id, std::string request_id,
         std::optional<std::string> comment) { return cancel_leave_request(database, user_id, request_id, comment); });

  table.add_sync("upsert_leave_entitlement",
                 params(invoke::database(), text("userId"), record<UpsertEntitlementCmd>("input")),
                 [](database::Database& database, std::string user_id, UpsertEntitlementCmd input) {
                   // EntitlementInput is built positionally from the decoded record, moving its
                   // strings out. The optional minutes are copied with their presence, so only
                   // upsert_leave_entitlement decides what an absent carry-over or adjustment
                   // means.
                   const EntitlementInput entitlement{std::move(input.employee_id),  std::move(input.leave_type_id),
                                                      input.period_year,            input.entitled_minutes,
                                                      input.carried_over_minutes,    input.adjustment_minutes,
                                                      std::move(input.notes)};
                   return upsert_leave_entitlement(database, user_id, entitlement);
                 });
  // periodYear is optional here, and its absence reaches get_employee_entitlements unchanged.
  table.add_sync("get_employee_entitlements",
                 params(invoke::database(), text("userId"), text("employeeId"), optional_integer64("periodYear")),
                 [](database::Database& database, std::string user_id, std::string employee_id,
                    std::optional<std::int64_t> period_year) {
                   return get_employee_entitlements(database, user_id, employee_id, period_year);
                 });
  // Unlike the entitlements command, periodYear is required here: it is decoded with integer64
  // rather than optional_integer64, so the lambda takes a plain std::int64_t.
  table.add_sync(
      "get_employee_leave_balances",
      params(invoke::database(), text("userId"), text("employeeId"), integer64("periodYear")),
      [](database::Database& database, std::string user_id, std::string employee_id, std::int64_t period_year) {
        return get_employee_leave_balances(database, user_id, employee_id, period_year);
      });

  table.add_sync("create_absence", params(invoke::database(), text("userId"), record<CreateAbsenceCmd>("input")),
                 [](database::Database& database, std::string user_id, CreateAbsenceCmd input) {
                   // Strings are moved out of the decoded record into AbsenceInput in its member
                   // order; the date gets no check here, only the one made inside create_absence.
                   const AbsenceInput absence{std::move(input.employee_id),  std::move(input.absence_date),
                                              input.duration_minutes,        std::move(input.absence_type),
                                              std::move(input.reason),      input.justification_required,
                                              std::move(input.notes)};
                   return create_absence(database, user_id, absence);
                 });
  // justificationRequired uses optional_boolean, so a listing can leave that filter off entirely;
  // page values are passed on raw for list_absences to bound.
  table.add_sync("list_absences",
                 params(invoke::database(), text("userId"), optional_text("employeeId"), optional_text("dateFrom"),
                        optional_text("dateTo"), optional_text("status"), optional_boolean("justificationRequired"),
                        optional_integer64("page"), optional_integer64("pageSize")),
                 [](database::Database& database, std::string user_id, std::optional<std::string> employee_id,
                    std::optional<std::string> date_from, std::optional<std::string> date_to,
                    std::optional<std::string> status, std::optional<bool> justification_required,
                    std::optional<std::int64_t> page, std::optional<std::int64_t> page_size) {
                   // Filled positionally as employee, the two date bounds, status, then the flag,
                   // matching the member order of AbsenceFilters.
                   const AbsenceFilters filters{std::move(employee_id), std::move(date_from), std::move(date_to),
                                                std::move(status), justification_required};
                   return list_absences(database, user_id, filters, page, page_size);
                 });
  table.add_sync("get_absence", params(invoke::database(), text("userId"), text("absenceId")),
                 [](database::Database& database, std::string user_id, std::string absence_id) {
                   return get_absence(database, user_id, absence_id);
                 });
  table.add_sync(
      "justify_absence",
      params(invoke::database(), text("userId"), text("absenceId"), record<JustifyAbsenceCmd>("input")),
      [](database::Database& database, std::string user_id, std::string absence_id, JustifyAbsenceCmd input) {
        // justification_status binds to a std::string_view parameter that views input, which lives
        // until the lambda returns, so the view stays valid for the whole call.
        return justify_absence(database, user_id, absence_id, input.justification_status, input.notes);
      });
}

}  // namespace

// Registers the seven request commands first, then the ten decision, entitlement and absence
// commands; no command name occurs in both helpers.
void register_leave_commands(invoke::CommandTable& table) {
  register_request_commands(table);
  register_decision_commands(table);
}

}  // namespace tavrel::leave
