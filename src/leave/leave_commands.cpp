// Commands of leave and absences: decoding of their arguments and the calls into the services.

#include "leave/leave_commands.hpp"

#include "invoke/command_table.hpp"
#include "leave/leave_request_queries.hpp"
#include "leave/leave_requests.hpp"
#include "leave/leave_types.hpp"

namespace tavrel::leave {

namespace {

// ---- leave types, the filing of requests and their queries ------------------------------------

struct CreateLeaveTypeCmd {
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
  static void describe(commands::RecordFields<CreateLeaveTypeCmd>& fields) {
    using C = CreateLeaveTypeCmd;
    fields("code", &C::code)("nameFr", &C::nameFr)("nameAr", &C::nameAr)("description", &C::description)(
        "color", &C::color)("requiresApproval", &C::requiresApproval)("requiresDocument", &C::requiresDocument)(
        "deductsBalance", &C::deductsBalance)("impactsAttendance", &C::impactsAttendance)(
        "allowsHalfDay", &C::allowsHalfDay)("allowsHourly", &C::allowsHourly)("displayOrder", &C::displayOrder);
  }
  NewLeaveType type() && {
    return NewLeaveType{std::move(code),   std::move(nameFr),  std::move(nameAr),    std::move(description),
                        std::move(color),  requiresApproval,   requiresDocument,     deductsBalance,
                        impactsAttendance, allowsHalfDay,      allowsHourly,         displayOrder};
  }
};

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
  static void describe(commands::RecordFields<UpdateLeaveTypeCmd>& fields) {
    using C = UpdateLeaveTypeCmd;
    fields("nameFr", &C::nameFr)("nameAr", &C::nameAr)("description", &C::description)("color", &C::color)(
        "requiresApproval", &C::requiresApproval)("requiresDocument", &C::requiresDocument)(
        "deductsBalance", &C::deductsBalance)("impactsAttendance", &C::impactsAttendance)(
        "allowsHalfDay", &C::allowsHalfDay)("allowsHourly", &C::allowsHourly)("displayOrder", &C::displayOrder)(
        "active", &C::active);
  }
  LeaveTypeChanges changes() && {
    return LeaveTypeChanges{std::move(nameFr),  std::move(nameAr), std::move(description), std::move(color),
                            requiresApproval,   requiresDocument,  deductsBalance,         impactsAttendance,
                            allowsHalfDay,      allowsHourly,      displayOrder,           active};
  }
};

struct CreateLeaveInput {
  std::string employeeId;
  std::string leaveTypeId;
  std::string startDate;
  std::string endDate;
  std::optional<std::string> startPeriod;
  std::optional<std::string> endPeriod;
  std::optional<std::string> reason;

  static constexpr std::string_view kRecordName = "CreateLeaveInput";
  static void describe(commands::RecordFields<CreateLeaveInput>& fields) {
    using C = CreateLeaveInput;
    fields("employeeId", &C::employeeId)("leaveTypeId", &C::leaveTypeId)("startDate", &C::startDate)(
        "endDate", &C::endDate)("startPeriod", &C::startPeriod)("endPeriod", &C::endPeriod)("reason", &C::reason);
  }
  NewLeaveRequest request() && {
    return NewLeaveRequest{std::move(employeeId),  std::move(leaveTypeId), std::move(startDate), std::move(endDate),
                           std::move(startPeriod), std::move(endPeriod),   std::move(reason)};
  }
};

// Leave types, the filing of requests and their queries.
void register_request_commands(commands::CommandTable& table) {
  using namespace commands;
  table.add_sync("list_leave_types", params(database(), text("userId"), optional_boolean("includeInactive")),
                 [](db::Database& database, std::string user_id, std::optional<bool> include_inactive) {
                   return list_leave_types(database, user_id, include_inactive.value_or(false));
                 });
  table.add_sync("get_leave_type", params(database(), text("userId"), text("leaveTypeId")),
                 [](db::Database& database, std::string user_id, std::string leave_type_id) {
                   return get_leave_type(database, user_id, leave_type_id);
                 });
  table.add_sync("create_leave_type", params(database(), text("userId"), record<CreateLeaveTypeCmd>("input")),
                 [](db::Database& database, std::string user_id, CreateLeaveTypeCmd input) {
                   return create_leave_type(database, user_id, std::move(input).type());
                 });
  table.add_sync("update_leave_type",
                 params(database(), text("userId"), text("leaveTypeId"), record<UpdateLeaveTypeCmd>("input")),
                 [](db::Database& database, std::string user_id, std::string leave_type_id, UpdateLeaveTypeCmd input) {
                   return update_leave_type(database, user_id, leave_type_id, std::move(input).changes());
                 });
  table.add_sync("create_leave_request", params(database(), text("userId"), record<CreateLeaveInput>("input")),
                 [](db::Database& database, std::string user_id, CreateLeaveInput input) {
                   return create_leave_request(database, user_id, std::move(input).request());
                 });
  table.add_sync("list_leave_requests",
                 params(database(), text("userId"), optional_text("employeeId"), optional_text("status"),
                        optional_text("leaveTypeId"), optional_text("startDateFrom"), optional_text("startDateTo"),
                        optional_integer64("page"), optional_integer64("pageSize")),
                 [](db::Database& database, std::string user_id, std::optional<std::string> employee_id,
                    std::optional<std::string> status, std::optional<std::string> leave_type_id,
                    std::optional<std::string> start_date_from, std::optional<std::string> start_date_to,
                    std::optional<std::int64_t> page, std::optional<std::int64_t> page_size) {
                   const LeaveRequestFilters filters{std::move(employee_id), std::move(status),
                                                     std::move(leave_type_id), std::move(start_date_from),
                                                     std::move(start_date_to)};
                   return list_leave_requests(database, user_id, filters, page, page_size);
                 });
  table.add_sync("get_leave_request", params(database(), text("userId"), text("requestId")),
                 [](db::Database& database, std::string user_id, std::string request_id) {
                   return get_leave_request(database, user_id, request_id);
                 });
}

// Decisions on requests, entitlements and balances, absences.
void register_decision_commands(commands::CommandTable& table) { (void)table; }

}  // namespace

void register_leave_commands(commands::CommandTable& table) {
  register_request_commands(table);
  register_decision_commands(table);
}

}  // namespace tavrel::leave
