#pragma once

// Leave decisions, entitlements and absences as the window calls them: the attendance fixture's
// harness and users, with leave requests inserted directly in the state a test needs.

#include <string>

#include "attendance/attendance_test_support.hpp"

namespace tavrel::leave_decision_testing {

class LeaveDecisionFixture : public attendance_testing::AttendanceCommandsFixture {
 protected:
  LeaveDecisionFixture() : employee_(add_employee("00001", "Amal", "Idrissi")) {}

  // A leave request inserted as filed (PENDING unless told); returns its id.
  std::string add_request(const std::string& type, const std::string& start, const std::string& end,
                          long minutes, const std::string& status = "PENDING", const std::string& employee = "") {
    const std::string id = "req-" + std::to_string(++requests_);
    exec("INSERT INTO leave_requests (id, employee_id, leave_type_id, start_date, end_date, requested_minutes, "
         "status, created_by) VALUES ('" + id + "','" + (employee.empty() ? employee_ : employee) + "','" + type +
         "','" + start + "','" + end + "'," + std::to_string(minutes) + ",'" + status + "','" + admin_.user_id +
         "')");
    return id;
  }
  void set_entitlement(const std::string& type, int year, long minutes, const std::string& employee = "") {
    exec("INSERT INTO leave_entitlements (id, employee_id, leave_type_id, period_year, entitled_minutes) VALUES "
         "('ent-" + std::to_string(++entitlements_) + "','" + (employee.empty() ? employee_ : employee) + "','" +
         type + "'," + std::to_string(year) + "," + std::to_string(minutes) + ")");
  }

  // The answer of a decision by the administrator: {"ok": null} or {"err": …}.
  Json decide(const std::string& command, const std::string& request, Json extra = Json::object()) {
    extra["requestId"] = request;
    return call(admin_, command, std::move(extra));
  }
  std::string status_of(const std::string& request) {
    return one("SELECT status FROM leave_requests WHERE id='" + request + "'");
  }
  // status|expected|absence of the employee's summary of the day.
  std::string day_summary(const std::string& date) {
    return one("SELECT status||'|'||expected_minutes||'|'||absence_minutes FROM attendance_daily_summaries WHERE "
               "employee_id='" + employee_ + "' AND date_key='" + date + "'");
  }

  static Json ok() { return Json{{"ok", nullptr}}; }
  static Json err(const std::string& text) { return Json{{"err", text}}; }

  std::string employee_;

 private:
  int requests_ = 0;
  int entitlements_ = 0;
};

}  // namespace tavrel::leave_decision_testing
