#pragma once

// The fixed catalogue of read-only reports: what each report is called in both languages, who may
// run it, which filters and status values it accepts, its columns and its data query.

#include <string>
#include <vector>

#include "core/json.hpp"

namespace tavrel::reporting {

// A text in both languages of the application.
struct LocalizedText {
  std::string fr;
  std::string ar;
};

// How the values of a column are read; drives sorting and display.
enum class ColumnKind { Text, Date, Integer, Minutes, Money };

struct ReportColumn {
  std::string key;  // the name of the data query's output column, a sort key and a total key
  LocalizedText label;
  ColumnKind kind = ColumnKind::Text;
  bool total = false;
};

struct ReportDefinition {
  std::string code;
  std::string category;  // "personnel", "attendance" or "leave"
  std::string title_key;
  std::string description_key;
  LocalizedText title;
  LocalizedText description;
  std::string permission;
  std::vector<std::string> filters;
  std::vector<std::string> formats;
  std::vector<ReportColumn> columns;
  std::string default_sort;
  std::vector<std::string> statuses;
  std::string sql;  // the data query; stays in the backend

  const ReportColumn* find_column(std::string_view key) const;
  bool accepts_filter(std::string_view key) const;
};

// Every report of the catalogue, in catalogue order. Reads nothing and cannot fail.
std::vector<ReportDefinition> build_report_catalog();

// The three columns that open most reports: matricule, employee, department.
std::vector<ReportColumn> common_report_columns();

// "text", "date", "integer", "minutes" or "money".
std::string_view column_kind_name(ColumnKind kind);
// Sorted by numeric value (integer, minutes, money) rather than by text.
bool is_numeric_kind(ColumnKind kind);

// JSON forms, keys in declaration order; a definition's data query is never written.
Json to_json(const LocalizedText& text);
Json to_json(const ReportColumn& column);
Json to_json(const ReportDefinition& definition);

}  // namespace tavrel::reporting
