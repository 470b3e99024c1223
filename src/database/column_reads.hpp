#pragma once

// Reading a row's columns strictly, and stepping through rows leniently.
//
// The strict readers take one storage class only (and NULL for the optional forms): a value of
// another class, or an integer out of the asked range, throws SqliteError (SQLITE_MISMATCH) like a
// failed statement. A sum that left the 64-bit range, which SQLite turns into a real number, is
// therefore never taken for an integer.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "database/sqlite.hpp"

namespace tavrel::database {

std::int64_t read_int64(const Statement& row, int column);
// An integer that also fits 32 bits.
std::int32_t read_int32(const Statement& row, int column);
std::optional<std::int32_t> read_optional_int32(const Statement& row, int column);
// A flag column: true only for the integer 1.
bool read_flag(const Statement& row, int column);
std::string read_text(const Statement& row, int column);
std::optional<std::string> read_optional_text(const Statement& row, int column);

// Steps through `rows`, calling `read(rows)` on each row and handing what it returns to `keep`
// (`keep()` when `read` returns nothing). A row that `read` cannot read (it throws SqliteError, as
// the column reads do) is left out and the next one is read. A failed step throws its SqliteError
// to the caller, which answers its own failure: the rows read before it are never a whole list.
// Anything else `read` throws, and what `keep` throws, goes to the caller as well.
template <typename Read, typename Keep>
void for_each_readable_row(Statement& rows, Read&& read, Keep&& keep) {
  using Value = std::invoke_result_t<Read&, Statement&>;
  while (rows.step()) {
    if constexpr (std::is_void_v<Value>) {
      try {
        read(rows);
      } catch (const SqliteError&) {
        continue;  // left out
      }
      keep();
    } else {
      std::optional<Value> value;
      try {
        value.emplace(read(rows));
      } catch (const SqliteError&) {
        continue;  // left out
      }
      keep(std::move(*value));
    }
  }
}

// Every row `read` can read, in order; a failed step throws (see for_each_readable_row).
template <typename Container, typename Read>
Container read_readable_rows(Statement& rows, Read&& read) {
  Container out;
  for_each_readable_row(rows, read, [&out](auto&& value) { out.push_back(std::forward<decltype(value)>(value)); });
  return out;
}

}  // namespace tavrel::database
