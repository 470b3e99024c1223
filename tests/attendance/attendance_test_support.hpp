#pragma once

// The attendance commands as the window calls them, on a fresh data directory with the seeded
// default schedule, and employees inserted directly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/command_harness.hpp"
#include "support/sql.hpp"

namespace tavrel::attendance_testing {

// The work schedule every new installation holds.
inline constexpr const char* kSeedSchedule = "sched_morocco_std_44h";

using test_support::SignedInUser;

class AttendanceCommandsFixture : public test_support::CommandFixture {
 protected:
  AttendanceCommandsFixture()
      : admin_(harness_.sign_in({}, "Administrator")),
        manager_(harness_.sign_in({"attendance.view", "attendance.record", "employees.view"}, "Manager")) {}

  // An employee inserted directly; returns its id.
  std::string add_employee(const std::string& matricule, const std::string& first, const std::string& last,
                           const std::string& status = "active", const std::string& department_id = "") {
    const std::string id = "emp-" + matricule;
    exec("INSERT INTO employees (id, matricule, first_name, last_name, status, department_id) VALUES ('" + id +
         "','" + matricule + "','" + first + "','" + last + "','" + status + "'," +
         (department_id.empty() ? std::string("NULL") : "'" + department_id + "'") + ")");
    return id;
  }

  Json punch_payload(const std::string& employee, const std::string& type, const std::string& date,
                     const std::string& time) {
    return Json{{"employee_id", employee}, {"event_type", type}, {"date_key", date}, {"time_key", time}};
  }
  // Records a punch as the manager; the whole answer.
  Json punch(const std::string& employee, const std::string& type, const std::string& date, const std::string& time) {
    return call(manager_, "record_attendance_event", {{"payload", punch_payload(employee, type, date, time)}});
  }

  // The daily view's row of one employee (null when it is not listed).
  Json day_row(const std::string& date, const std::string& employee) {
    const Json day = value(admin_, "get_daily_attendance", {{"dateKey", date}});
    for (const Json& item : day["items"]) {
      if (item["employee_id"] == employee) return item;
    }
    return Json();
  }

  SignedInUser admin_, manager_;
};

}  // namespace tavrel::attendance_testing
