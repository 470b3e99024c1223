#pragma once

// The leave commands as the window calls them, on a fresh data directory with the seeded leave
// types and default work schedule; employees and extra schedules are inserted directly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/command_harness.hpp"
#include "support/sql.hpp"

namespace tavrel::leave_request_testing {

using test_support::SignedInUser;

class LeaveRequestFixture : public test_support::CommandFixture {
 protected:
  LeaveRequestFixture()
      : admin_(harness_.sign_in({}, "Administrator")),
        clerk_(harness_.sign_in({"leave.read", "leave.create", "leave.manage_types"}, "Leave clerk")),
        manager_(harness_.sign_in({"employees.view", "attendance.view"}, "Manager")) {}

  // An employee inserted directly; returns its id.
  std::string add_employee(const std::string& matricule, const std::string& first, const std::string& last) {
    const std::string id = "emp-" + matricule;
    exec("INSERT INTO employees (id, matricule, first_name, last_name, status) VALUES ('" + id + "','" + matricule +
         "','" + first + "','" + last + "','active')");
    return id;
  }

  // A schedule whose Monday runs from `start` to `end` with `break_minutes` (every other day a rest
  // day), assigned to `employee` from 2025-01-01 on.
  void assign_monday_schedule(const std::string& employee, const std::string& start, const std::string& end,
                              int break_minutes) {
    const std::string id = "sched-" + employee;
    exec("INSERT INTO work_schedules (id, name, monday_start, monday_end, monday_break_minutes, monday_is_workday, "
         "tuesday_is_workday, wednesday_is_workday, thursday_is_workday, friday_is_workday, saturday_is_workday) "
         "VALUES ('" + id + "','Lundi','" + start + "','" + end + "'," + std::to_string(break_minutes) +
         ",1,0,0,0,0,0)");
    exec("INSERT INTO employee_schedules (id, employee_id, schedule_id, start_date) VALUES ('as-" + employee + "','" +
         employee + "','" + id + "','2025-01-01')");
  }

  // Files a request as the clerk; the whole answer.
  Json file(const std::string& employee, const std::string& start, const std::string& end,
            Json extra = Json::object()) {
    Json input = {{"employeeId", employee}, {"leaveTypeId", "lt-annual"}, {"startDate", start}, {"endDate", end}};
    for (auto& [key, item] : extra.items()) input[key] = item;
    return call(clerk_, "create_leave_request", {{"input", input}});
  }

  SignedInUser admin_, clerk_, manager_;
};

}  // namespace tavrel::leave_request_testing
