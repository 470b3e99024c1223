#pragma once

// Small query helpers for tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"

namespace tavrel::test_support {

// Column 0 of every row, as text ("NULL" for a NULL).
std::vector<std::string> column_texts(database::Connection& connection, std::string_view sql);

// Every row with its columns joined by "|" (NULL written as "NULL").
std::vector<std::string> rows(database::Connection& connection, std::string_view sql);

// The integer in column 0 of the first row.
std::int64_t scalar_int(database::Connection& connection, std::string_view sql);

// Column 0 of the first row as text ("NULL" for a NULL), or "<no row>" when there is none.
std::string first_text(database::Connection& connection, std::string_view sql);
// The integer in column 0 of the first row, or -1 when there is none.
std::int64_t first_number(database::Connection& connection, std::string_view sql);

// Opens a private in-memory database with foreign keys on.
database::Connection open_memory_database();

}  // namespace tavrel::test_support
