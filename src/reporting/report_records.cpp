/*
 * Registers each request record's JSON keys against its members for decoding, and writes a run's
 * result back out as JSON for the screens. The two `describe` functions feed the decoder, while
 * the `to_json` functions build the reply from a `ReportPreview` that the runner has filled.
 * Absent optional values are written as null, so every key is present in every reply.
 */
#include "reporting/report_records.hpp"

namespace tavrel::reporting {

void Filters::describe(invoke::RecordFields<Filters>& f) {
  // Each call pairs one JSON key with its member and returns the same builder, which lets the
  // registrations chain in one expression.
  f("contractType", &Filters::contractType)("dateFrom", &Filters::dateFrom)("dateTo", &Filters::dateTo)(
      "employeeId", &Filters::employeeId)("departmentId", &Filters::departmentId)("positionId", &Filters::positionId)(
      "employeeStatus", &Filters::employeeStatus)("status", &Filters::status)("leaveTypeId", &Filters::leaveTypeId)(
      "periodId", &Filters::periodId)("year", &Filters::year);
}

void Request::describe(invoke::RecordFields<Request>& f) {
  f("code", &Request::code)("filters", &Request::filters)("page", &Request::page)("pageSize", &Request::pageSize)(
      "sort", &Request::sort)("descending", &Request::descending)("language", &Request::language);
}

namespace {

// An absent value becomes an explicit null rather than a missing key, so a reader finds the same
// key set every time.
Json optional_value(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

Json to_json(const Filters& filters) {
  Json out = Json::object();
  out["contractType"] = optional_value(filters.contractType);
  out["dateFrom"] = optional_value(filters.dateFrom);
  out["dateTo"] = optional_value(filters.dateTo);
  out["employeeId"] = optional_value(filters.employeeId);
  out["departmentId"] = optional_value(filters.departmentId);
  out["positionId"] = optional_value(filters.positionId);
  out["employeeStatus"] = optional_value(filters.employeeStatus);
  out["status"] = optional_value(filters.status);
  out["leaveTypeId"] = optional_value(filters.leaveTypeId);
  out["periodId"] = optional_value(filters.periodId);
  // year is the one numeric filter, so it is written as a JSON number and not as text.
  out["year"] = filters.year ? Json(*filters.year) : Json(nullptr);
  return out;
}

Json to_json(const ReportPreview& preview) {
  Json out = Json::object();
  out["definition"] = to_json(preview.definition);
  out["filters"] = to_json(preview.filters);
  out["generatedAt"] = preview.generated_at;
  out["total"] = preview.total;
  Json totals = Json::array();
  // Totals keep the order the runner read them in, one entry per totalled column.
  for (const auto& total : preview.totals) {
    Json entry = Json::object();
    entry["key"] = total.key;
    entry["value"] = total.value;
    totals.push_back(std::move(entry));
  }
  out["totals"] = std::move(totals);
  Json rows = Json::array();
  for (const auto& row : preview.rows) {
    Json entry = Json::object();
    entry["id"] = row.id;
    // Null for rows tied to no employee, such as the per-department counts.
    entry["employeeId"] = optional_value(row.employee_id);
    // Cells stay text, with an SQL NULL already turned into an empty string by the runner.
    entry["cells"] = row.cells;
    rows.push_back(std::move(entry));
  }
  out["rows"] = std::move(rows);
  out["page"] = preview.page;
  out["pageSize"] = preview.page_size;
  return out;
}

}  // namespace tavrel::reporting
