// Commands of leave and absences: decoding of their arguments and the calls into the services.

#include "leave/leave_commands.hpp"

#include "invoke/command_table.hpp"
#include "leave/absences.hpp"
#include "leave/leave_decisions.hpp"
#include "leave/leave_entitlements.hpp"

namespace tavrel::leave {

namespace {

// Leave types, the filing of requests and their queries.
void register_request_commands(commands::CommandTable& table) { (void)table; }

// Decisions on requests, entitlements and balances, absences.
struct UpsertEntitlementCmd {
  std::string employee_id;
  std::string leave_type_id;
  std::int64_t period_year = 0;
  std::int64_t entitled_minutes = 0;
  std::optional<std::int64_t> carried_over_minutes;
  std::optional<std::int64_t> adjustment_minutes;
  std::optional<std::string> notes;

  static constexpr std::string_view kRecordName = "UpsertEntitlementCmd";
  static void describe(commands::RecordFields<UpsertEntitlementCmd>& fields) {
    fields("employeeId", &UpsertEntitlementCmd::employee_id)("leaveTypeId", &UpsertEntitlementCmd::leave_type_id)(
        "periodYear", &UpsertEntitlementCmd::period_year)("entitledMinutes", &UpsertEntitlementCmd::entitled_minutes)(
        "carriedOverMinutes", &UpsertEntitlementCmd::carried_over_minutes)(
        "adjustmentMinutes", &UpsertEntitlementCmd::adjustment_minutes)("notes", &UpsertEntitlementCmd::notes);
  }
};

struct CreateAbsenceCmd {
  std::string employee_id;
  std::string absence_date;
  std::int64_t duration_minutes = 0;
  std::string absence_type;
  std::optional<std::string> reason;
  std::optional<bool> justification_required;
  std::optional<std::string> notes;

  static constexpr std::string_view kRecordName = "CreateAbsenceCmd";
  static void describe(commands::RecordFields<CreateAbsenceCmd>& fields) {
    fields("employeeId", &CreateAbsenceCmd::employee_id)("absenceDate", &CreateAbsenceCmd::absence_date)(
        "durationMinutes", &CreateAbsenceCmd::duration_minutes)("absenceType", &CreateAbsenceCmd::absence_type)(
        "reason", &CreateAbsenceCmd::reason)("justificationRequired", &CreateAbsenceCmd::justification_required)(
        "notes", &CreateAbsenceCmd::notes);
  }
};

struct JustifyAbsenceCmd {
  std::string justification_status;
  std::optional<std::string> notes;

  static constexpr std::string_view kRecordName = "JustifyAbsenceCmd";
  static void describe(commands::RecordFields<JustifyAbsenceCmd>& fields) {
    fields("justificationStatus", &JustifyAbsenceCmd::justification_status)("notes", &JustifyAbsenceCmd::notes);
  }
};

void register_decision_commands(commands::CommandTable& table) {
  using namespace commands;
  table.add_sync("approve_leave_request", params(database(), text("userId"), text("requestId")),
                 [](db::Database& database, std::string user_id, std::string request_id) {
                   return approve_leave_request(database, user_id, request_id);
                 });
  table.add_sync("reject_leave_request",
                 params(database(), text("userId"), text("requestId"), optional_text("comment")),
                 [](db::Database& database, std::string user_id, std::string request_id,
                    std::optional<std::string> comment) {
                   return reject_leave_request(database, user_id, request_id, comment);
                 });
  table.add_sync("cancel_leave_request",
                 params(database(), text("userId"), text("requestId"), optional_text("comment")),
                 [](db::Database& database, std::string user_id, std::string request_id,
                    std::optional<std::string> comment) {
                   return cancel_leave_request(database, user_id, request_id, comment);
                 });

  table.add_sync("upsert_leave_entitlement", params(database(), text("userId"), record<UpsertEntitlementCmd>("input")),
                 [](db::Database& database, std::string user_id, UpsertEntitlementCmd input) {
                   const EntitlementInput entitlement{std::move(input.employee_id),  std::move(input.leave_type_id),
                                                      input.period_year,            input.entitled_minutes,
                                                      input.carried_over_minutes,    input.adjustment_minutes,
                                                      std::move(input.notes)};
                   return upsert_leave_entitlement(database, user_id, entitlement);
                 });
  table.add_sync("get_employee_entitlements",
                 params(database(), text("userId"), text("employeeId"), optional_integer64("periodYear")),
                 [](db::Database& database, std::string user_id, std::string employee_id,
                    std::optional<std::int64_t> period_year) {
                   return get_employee_entitlements(database, user_id, employee_id, period_year);
                 });
  table.add_sync("get_employee_leave_balances",
                 params(database(), text("userId"), text("employeeId"), integer64("periodYear")),
                 [](db::Database& database, std::string user_id, std::string employee_id, std::int64_t period_year) {
                   return get_employee_leave_balances(database, user_id, employee_id, period_year);
                 });

  table.add_sync("create_absence", params(database(), text("userId"), record<CreateAbsenceCmd>("input")),
                 [](db::Database& database, std::string user_id, CreateAbsenceCmd input) {
                   const AbsenceInput absence{std::move(input.employee_id),  std::move(input.absence_date),
                                              input.duration_minutes,        std::move(input.absence_type),
                                              std::move(input.reason),      input.justification_required,
                                              std::move(input.notes)};
                   return create_absence(database, user_id, absence);
                 });
  table.add_sync("list_absences",
                 params(database(), text("userId"), optional_text("employeeId"), optional_text("dateFrom"),
                        optional_text("dateTo"), optional_text("status"), optional_boolean("justificationRequired"),
                        optional_integer64("page"), optional_integer64("pageSize")),
                 [](db::Database& database, std::string user_id, std::optional<std::string> employee_id,
                    std::optional<std::string> date_from, std::optional<std::string> date_to,
                    std::optional<std::string> status, std::optional<bool> justification_required,
                    std::optional<std::int64_t> page, std::optional<std::int64_t> page_size) {
                   const AbsenceFilters filters{std::move(employee_id), std::move(date_from), std::move(date_to),
                                                std::move(status), justification_required};
                   return list_absences(database, user_id, filters, page, page_size);
                 });
  table.add_sync("get_absence", params(database(), text("userId"), text("absenceId")),
                 [](db::Database& database, std::string user_id, std::string absence_id) {
                   return get_absence(database, user_id, absence_id);
                 });
  table.add_sync("justify_absence",
                 params(database(), text("userId"), text("absenceId"), record<JustifyAbsenceCmd>("input")),
                 [](db::Database& database, std::string user_id, std::string absence_id, JustifyAbsenceCmd input) {
                   return justify_absence(database, user_id, absence_id, input.justification_status, input.notes);
                 });
}

}  // namespace

void register_leave_commands(commands::CommandTable& table) {
  register_request_commands(table);
  register_decision_commands(table);
}

}  // namespace tavrel::leave
