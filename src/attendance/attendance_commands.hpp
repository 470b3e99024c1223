#pragma once

namespace tavrel::invoke {
class CommandTable;
}

namespace tavrel::attendance {

// record_attendance_event, list_employee_attendance_events, get_daily_attendance,
// get_employee_monthly_attendance.
void register_attendance_commands(invoke::CommandTable& table);

}  // namespace tavrel::attendance
