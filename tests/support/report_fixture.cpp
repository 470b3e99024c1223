/*
 * Seeds a fixed personnel data set into a connection and helps report tests run and read previews.
 * seed_report_fixture writes every row with a fixed id, so assertions can name them.
 * report_request builds a full request for a report code from the catalog's default sort. preview
 * sends that request with a user id through the harness's preview_report command. row_texts and
 * total_texts flatten the preview's JSON into strings for comparison. The connection must already
 * have the schema, because the inserts only add rows.
 */
#include "support/report_fixture.hpp"

#include "reporting/report_definitions.hpp"

namespace tavrel::test_support {

void seed_report_fixture(database::Connection& connection, std::string_view author) {
  // One exec runs all the statements in order: departments and positions first, then the employees
  // that point at them, then the rows that point at employees. The leave rows use leave_type_id
  // values 'lt-annual' and 'lt-sick', which this SQL does not insert.
  connection.exec(R"sql(
INSERT INTO departments(id,name) VALUES('dep-it','Informatique'),('dep-rh','Ressources humaines');
INSERT INTO positions(id,title) VALUES('pos-dev','Développeur'),('pos-rh','Chargé RH');
INSERT INTO employees(id,matricule,first_name,last_name,first_name_ar,last_name_ar,cin,cnss_number,department_id,
                      position_id,hire_date,status) VALUES
 ('emp-1','EMP-00001','Sara','Alaoui','سارة','العلوي','AB123456','1234567','dep-it','pos-dev','2024-01-15','active'),
 ('emp-2','EMP-00002','Hélène','Bennani',NULL,'',NULL,NULL,NULL,NULL,'2025-06-01','inactive'),
 ('emp-3','EMP-00003','Élise','Chraibi',NULL,'الشرايبي','CD789',NULL,'dep-rh','pos-rh',NULL,'suspended');
INSERT INTO contracts(id,reference,employee_id,contract_type,start_date,end_date,status) VALUES
 ('ctr-1','CTR-2024-001','emp-1','CDI','2024-01-15',NULL,'active'),
 ('ctr-2','CTR-2025-002','emp-2','CDD','2025-06-01','2025-11-30','terminated'),
 ('ctr-3','CTR-2025-003','emp-3','STAGE','2025-02-01','2025-07-31','expired');
INSERT INTO attendance_daily_summaries(id,employee_id,date_key,first_check_in,last_check_out,expected_minutes,
                                       worked_minutes,late_minutes,overtime_minutes,status) VALUES
 ('sum-1','emp-1','2025-03-03','08:00:00','17:30:00',480,510,0,30,'PRESENT'),
 ('sum-2','emp-1','2025-03-04','08:20:00','17:00:00',480,460,20,0,'LATE'),
 ('sum-3','emp-1','2025-04-01',NULL,NULL,480,0,0,0,'ABSENT'),
 ('sum-4','emp-2','2025-03-03',NULL,NULL,480,0,0,0,'ON_LEAVE');
INSERT INTO absence_records(id,employee_id,absence_date,duration_minutes,absence_type,reason,status,
                            justification_status) VALUES
 ('abs-1','emp-1','2025-04-01',480,'UNPLANNED',NULL,'RECORDED',NULL),
 ('abs-2','emp-3','2025-03-10',240,'MEDICAL','Rendez-vous','JUSTIFIED','ACCEPTED');
INSERT INTO leave_requests(id,employee_id,leave_type_id,start_date,end_date,requested_minutes,status,approved_at) VALUES
 ('lr-1','emp-1','lt-annual','2026-03-28','2026-04-03',2400,'APPROVED','2026-03-20 10:00:00'),
 ('lr-2','emp-3','lt-annual','2026-05-04','2026-05-05',960,'PENDING',NULL),
 ('lr-3','emp-1','lt-sick','2026-02-02','2026-02-02',480,'APPROVED','2026-02-01 09:00:00');
INSERT INTO leave_entitlements(id,employee_id,leave_type_id,period_year,entitled_minutes,carried_over_minutes,
                               adjustment_minutes) VALUES
 ('ent-1','emp-1','lt-annual',2026,1000,200,-100),
 ('ent-2','emp-1','lt-sick',2026,2400,0,0),
 ('ent-3','emp-3','lt-annual',2026,9600,0,0);
)sql");
  // A prepared statement is used here because created_by must come from the caller. The one
  // parameter ?1 is bound once and serves both rows.
  connection
      .prepare(
          "INSERT INTO overtime_records(id,employee_id,date_key,duration_minutes,reason,status,created_by) VALUES "
          "('ot-1','emp-1','2025-03-03',30,'Clôture mensuelle','APPROVED',?1),"
          "('ot-2','emp-3','2025-03-12',90,'Audit','PENDING',?1)")
      .bind(1, author)
      .run();
}

// The sort defaults to "matricule" when no catalog entry has this code. Example: an unknown code
// "xyz" gets sort "matricule". The loop does not stop at the first match, so if the catalog held
// the code twice, the last match's default_sort would win.
Json report_request(const std::string& code, const Json& filters) {
  std::string sort = "matricule";
  for (const auto& definition : reporting::build_report_catalog()) {
    if (definition.code == code) sort = definition.default_sort;
  }
  // The paging, order and language are fixed here: page 1 of 100 rows, ascending, French. Tests
  // that need other values change the returned Json before calling preview.
  return Json{{"code", code}, {"filters", filters}, {"page", 1},         {"pageSize", 100},
              {"sort", sort}, {"descending", false}, {"language", "fr"}};
}

// The request is passed as it is under "request", next to the userId. The answer is the harness's
// raw answer, so callers check success themselves.
invoke::InvokeAnswer preview(CommandHarness& harness, const std::string& user_id, const Json& request) {
  return harness.invoke("preview_report", Json{{"userId", user_id}, {"request", request}});
}

// Example: a row {"id":"emp-1","cells":["EMP-00001","Sara"]} gives "emp-1: EMP-00001|Sara", and a
// row with no cells gives "emp-1:". at() throws when "rows", "id" or "cells" is missing, and
// get<std::string> throws when a cell is not a JSON string.
std::vector<std::string> row_texts(const Json& preview) {
  std::vector<std::string> out;
  for (const auto& row : preview.at("rows")) {
    std::string text = row.at("id").get<std::string>() + ":";
    bool first = true;
    for (const auto& cell : row.at("cells")) {
      // The first cell gets a space after the colon and later cells get a pipe, so the id and the
      // cells stay easy to tell apart.
      text += first ? " " : "|";
      text += cell.get<std::string>();
      first = false;
    }
    out.push_back(std::move(text));
  }
  return out;
}

// Example: a total {"key":"count","value":"3"} gives "count=3". Totals are kept in the preview's
// order, and each value must be a JSON string.
std::vector<std::string> total_texts(const Json& preview) {
  std::vector<std::string> out;
  for (const auto& total : preview.at("totals")) {
    out.push_back(total.at("key").get<std::string>() + "=" + total.at("value").get<std::string>());
  }
  return out;
}

}  // namespace tavrel::test_support
