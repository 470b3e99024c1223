#pragma once

// The optional conditions of a list query: each given filter appends " AND …" to `sql` with its
// text bound as the next numbered parameter (?1, ?2, … in the order added), so the same filters
// serve the count and the page statement. Column names are the caller's fixed texts, never input.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"

namespace tavrel::database {

struct SqlFilters {
  std::string sql;
  std::vector<std::string> values;

  // "column = ?n" when `value` is given and not empty.
  void add_equal(std::string_view column, const std::optional<std::string>& value);
  // "(c1 LIKE ?n OR c2 LIKE ?n …)" with "%search%", once the search trimmed of white space is not
  // empty. "%" and "_" typed by the user stay wildcards; LIKE folds ASCII letters only.
  void add_search(std::initializer_list<std::string_view> columns, const std::optional<std::string>& search);
  // Binds the values from ?1 on.
  void bind(Statement& statement) const;
};

}  // namespace tavrel::database
