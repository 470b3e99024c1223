#pragma once

namespace tavrel::commands {
class CommandTable;
}

namespace tavrel::attendance {

// record_attendance_event, list_employee_attendance_events, get_daily_attendance,
// get_employee_monthly_attendance.
void register_attendance_commands(commands::CommandTable& table);

}  // namespace tavrel::attendance
