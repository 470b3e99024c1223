/*
 * Builds the optional AND conditions of a list query. Each filter's text is pushed onto values
 * before the condition names it, so its parameter number is the vector's new size.
 */
#include "database/sql_filters.hpp"

#include <utility>

#include "core/unicode_text.hpp"

namespace tavrel::database {

namespace {

// "?n" for the value just added. Appended piece by piece: GCC 12 at -O2 reports a false overlap
// on `"?" + std::to_string(...)`.
std::string last_parameter(const std::vector<std::string>& values) {
  return std::string("?").append(std::to_string(values.size()));
}

}  // namespace

void SqlFilters::add_equal(std::string_view column, const std::optional<std::string>& value) {
  // An absent or empty value adds neither text nor a parameter, which keeps the parameter
  // numbering dense.
  if (!value || value->empty()) return;
  values.push_back(*value);
  sql.append(" AND ").append(column).append(" = ").append(last_parameter(values));
}

void SqlFilters::add_search(std::initializer_list<std::string_view> columns, const std::optional<std::string>& search) {
  if (!search || columns.size() == 0) return;
  const std::string_view trimmed = core::trim_white_space(*search);
  if (trimmed.empty()) return;
  std::string pattern("%");
  pattern.append(trimmed).append("%");
  values.push_back(std::move(pattern));
  // One parameter serves every column. After one earlier filter, three columns read (a LIKE ?2 OR
  // b LIKE ?2 OR c LIKE ?2).
  const std::string n = last_parameter(values);
  sql.append(" AND (");
  bool first = true;
  for (std::string_view column : columns) {
    if (!first) sql.append(" OR ");
    first = false;
    sql.append(column).append(" LIKE ").append(n);
  }
  sql.append(")");
}

void SqlFilters::bind(Statement& statement) const {
  for (std::size_t i = 0; i < values.size(); ++i) statement.bind(static_cast<int>(i + 1), values[i]);
}

}  // namespace tavrel::database
